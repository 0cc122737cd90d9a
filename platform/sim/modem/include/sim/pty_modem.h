// The set's built-in modem for tests: a pseudo-terminal whose far end (the modem's side: AT
// commands in, numeric results and the centre's bytes out) the test holds, linked as the set's
// modem device. The host opens the device path like the real line; the test reads what the host
// wrote and writes what the modem or the centre answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class PtyModem {
 public:
  PtyModem() = default;
  ~PtyModem();
  PtyModem(const PtyModem&) = delete;
  PtyModem& operator=(const PtyModem&) = delete;

  // Opens a pseudo-terminal pair (its line raw) and links `device` (a resolved path, such as
  // plat::Path("/dev/ttyS2")) to its terminal side. False when any step fails.
  bool Open(const std::string& device);
  // Removes the link and closes both ends.
  void Close();

  // Writes bytes to the host as the modem; false on a short write.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // Reads what the host wrote until `end` appears (the text through it is returned and taken off),
  // waiting up to `guard_ms` of real time for it; "" when it did not come.
  std::string ReadUntil(const std::string& end, int guard_ms = 10000);
  // Exactly `size` bytes, or fewer when they did not come within `guard_ms`.
  std::string ReadBytes(size_t size, int guard_ms = 10000);
  // Whatever has arrived and not been taken, without waiting.
  std::string ReadAvailable();

 private:
  bool Fill(int guard_ms);

  int master_ = -1;
  int slave_ = -1;  // kept open so that the line never hangs up under the host
  std::string link_;
  std::string pending_;
};

// The basic procedure's control characters and data frames, as the centre sends and checks them.
namespace basic {
constexpr uint8_t kEnq = 0x05, kAck = 0x06, kEot = 0x04, kNak = 0x15;
constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
// DLE STX, BN, its complement, the data with every DLE doubled, DLE ETX, CRC-16/ARC of the data
// (high byte first).
std::string EncodeFrame(uint8_t block, const std::string& data);
// The data of a well-formed frame (block number and complement, doubling and check code verified);
// false otherwise.
bool DecodeFrame(const std::string& frame, uint8_t* block, std::string* data);
}  // namespace basic

}  // namespace sim
