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
// Connections are read without blocking, each with its own buffer: a connection that sends half a
// request, or nothing, holds up only itself. One that has not given the whole token within 5
// seconds is closed, and at most 8 are served at once (a further one is closed as it comes).
// Listening on an address other than loopback is warned about at start.
//
// Served commands: 0x01 version (03 00); register access 0x02-0x07, 0x10, 0x11 and the register
// script 0x13, all inside the two register windows (A: 64 KiB at 0x15500000, B: 64 KiB at
// 0x15020000; anything else is refused and nothing is accessed); 0x12 byte lanes. Requests and
// replies are bounded by the 16384-byte buffers: a request that announces more, an unknown code,
// or a count that does not fit its payload or the reply is drained and answered with nothing.
//
// I2C: 0x0A-0x0F reach a slave through the I2C bus driver (the node of its own given with
// -addrN/-devN, else the default node), or the video processor's bus interface in window A for the
// slaves given with -bus0/-bus1; 0x1D-0x20 drive the lines of the slave's bus by hand (START and
// address, a byte read, NAK, STOP). Each answers a status byte first (0x00 done, 0xFF failed).
// I2C nodes are only the board's: /dev/i2c-0, -1 and -2.
//
// Serial: with -uart N the server also serves /dev/ttyS N (under the run root): requests are 0xFE,
// tag (u8), code (u16), length (u16), payload; answers 0xFE, the tag, length (u16), bytes. The
// token is asked there too (command 0x00, its answer framed the same way). When the line hangs up
// it is dropped with one message and the network side goes on. 0x14-0x17 open, read,
// write and close the board's serial ports 0-3 (a read answers at most what the reply carries).
//
// Device pass-through (0x18-0x1A) opens only the nodes of a short list and passes only the listed
// requests with plain-data arguments of their exact length; 0x19 and 0x1A serve only descriptors
// 0x18 handed out. 0x1B and 0x1C (the second CPU's registers) are accepted: reads answer zeros,
// writes do nothing.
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

// The command line: each option takes the next argument as its value ("-bus0 30", "-addr0 c0
// -dev0 /dev/i2c-1", "-dev /dev/i2c-0"); an option with no value after it is ignored.
struct Options {
  uint8_t bus_addr[2] = {0, 0};  // 8-bit slave addresses served by bus interface 0 and 1
  uint8_t i2c_addr[2] = {0, 0};  // 8-bit slave addresses with a node of their own ...
  std::string i2c_dev2[2];       // ... and those nodes
  std::string i2c_dev = "/dev/i2c-0";
  bool uart_enabled = false;  // also serve the serial link /dev/ttyS<uart_port> (-uart N, N 0 to 3)
  int uart_port = 0;
  uint32_t uart_baudrate = 115200;  // -baudrate: 9600, 38400, 57600 or 115200 take effect
};
// False with a message when a node is not one of the board's I2C nodes or a value is not a number.
bool ParseOptions(int argc, char** argv, Options* options);

class Server {
 public:
  explicit Server(const Options& options = Options());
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

// Loads the drivers of the nodes the device pass-through serves (the program does at start).
// False with a message when one did not load.
bool LoadPassageDrivers();

// The program: enabled by the board description; 0 when it ended cleanly.
int dbgsrv_main(int argc, char** argv);

}  // namespace dbgsrv
