// dbgsrv: the debug command server engineers use on a running set.
//
// A host tool connects over TCP (port 65528 through the platform port layer, bound to
// TV_BIND_ADDR, loopback by default) and sends numbered commands: code (u16), payload length
// (u16), payload; the answer is length (u16) and that many bytes, or nothing. Multi-byte values
// are little-endian. The server is off unless the board description enables it ("Debug" /
// "DbgServer" = 1 in ./Misc/system.cfg), and a connection is served only after it presented the
// token that the server wrote at start to /tmp/dbgsrv.token under the run root (mode 0600):
// command 0x00 with the token's text, answered with a status byte (0x00 accepted). Any other
// command before that closes the connection.
//
// Served commands: 0x01 version (03 00); register access 0x02-0x07, 0x10, 0x11 and the register
// script 0x13, all inside the two register windows (A: 64 KiB at 0x15500000, B: 64 KiB at
// 0x15020000; anything else is refused and nothing is accessed); 0x12 byte lanes. Requests and
// replies are bounded by the 16384-byte buffers: a request that announces more, an unknown code,
// or a count that does not fit its payload or the reply is drained and answered with nothing.
#pragma once

#include <cstdint>
#include <string>

#define DBGSRV_PORT 65528
#define DBGSRV_BUFFER 16384
#define DBGSRV_TOKEN_PATH "/tmp/dbgsrv.token"
#define DBGSRV_WINDOW_A 0x15500000u
#define DBGSRV_WINDOW_B 0x15020000u
#define DBGSRV_WINDOW_SIZE 0x10000u

namespace dbgsrv {

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Maps the windows, writes the token and starts listening. False with a message on standard
  // error.
  bool Open();
  // Serves until Stop (from another thread) or until no transport is left. 0, or -1.
  int Serve();
  void Stop();
  // The port listened on and the token (after Open).
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  void Close();

  struct State;

 private:
  State* s_;
  int port_ = -1;
  std::string token_;
};

// The program: enabled by the board description; 0 when it ended cleanly.
int dbgsrv_main(int argc, char** argv);

}  // namespace dbgsrv
