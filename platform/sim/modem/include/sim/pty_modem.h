// The set's built-in modem for tests: a pseudo-terminal whose far end (the modem's side: AT
// commands in, numeric results and the centre's bytes out) the test holds, linked as the set's
// modem device. The host opens the device path like the real line; the test reads what the host
// wrote and writes what the modem or the centre answers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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
  // The modem's end (non-blocking), to wait on; -1 when closed.
  int fd() const { return master_; }

 private:
  bool Fill(int guard_ms);

  int master_ = -1;
  int slave_ = -1;  // kept open so that the line never hangs up under the host
  std::string link_;
  std::string pending_;
};

// A modem of its own on the set's modem line, with a basic-procedure centre behind it, for tests
// that run the procedure end to end. One thread of its own reads what the set writes; Stop() (or
// the destructor) ends and joins it.
//
// What it answers (numeric results, each with a carriage return, as after "atv0"):
// - Command mode, a line to its carriage return. It starts with echo off and numeric results, as
//   the set leaves it, and takes "ate..", "atv..", "atz" and other settings silently: the set
//   writes them back to back and reads nothing before the dial, so an OK would only sit in the
//   line ahead of the dial result. "atd" with "t" or "p" and a number: the answer set for that
//   number by SetAnswer (CONNECT "1" when none is set); on CONNECT (1, 5 or 10) it goes on line,
//   any other answer leaves it in command mode. "ath": hangs up (counted), answers "0". Lines not
//   starting with "at" (such as "+++" sent with a carriage return) are ignored.
// - On line, first the link: the host number up to its carriage return is echoed with CR LF, then
//   the service signal CR LF "COM" CR LF (CR LF "ERR INV" CR LF instead when SetHostNumber named
//   another number; the set then sends its number again, answered by the service signal alone).
// - Then the data phase, the centre receiving: ENQ gets ACK; a frame (DLE STX, block number, its
//   complement, the data with DLE doubled, DLE ETX, CRC-16/ARC high byte first) gets ACK when it
//   decodes and carries the next block number (the first after ENQ sets it), the data kept; the
//   block before again gets ACK and is kept once; anything else gets NAK. EOT gets ACK and ends
//   one text, kept in Texts().
// - "+++" at the start of a line or unit on line goes back to command mode and answers "0".
// HangUp() is the centre cutting the line: "3" (NO CARRIER), back to command mode.
class Modem {
 public:
  // Results by their numeric codes.
  static constexpr int kOk = 0, kConnect = 1, kNoCarrier = 3, kNoDialTone = 6, kBusy = 7;

  Modem() = default;
  ~Modem();
  Modem(const Modem&) = delete;
  Modem& operator=(const Modem&) = delete;

  // Answers settings, before Start.
  void SetAnswer(const std::string& number, int code) { answers_[number] = code; }
  void SetHostNumber(const std::string& number) { host_ = number; }

  // Opens the line at `device` (as PtyModem::Open) and starts answering; false when it could not.
  bool Start(const std::string& device);
  // Ends the thread (joined) and closes the line.
  void Stop();

  // The centre cuts the line.
  void HangUp();

  // What it heard and kept.
  std::vector<std::string> Commands() const;  // AT command lines, without the carriage return
  std::vector<std::string> Dialled() const;   // the numbers dialled
  std::vector<std::string> Texts() const;     // texts ended by EOT
  int Blocks() const;                         // frames taken (a block heard again not counted)
  int HangUps() const;                        // "ath" heard

  // Waits until `n` texts were ended, or `n` hang-ups heard; false when the guard of real time
  // ran out first.
  bool WaitTexts(size_t n, int guard_ms = 10000) const;
  bool WaitHangUps(int n, int guard_ms = 10000) const;

 private:
  enum class Mode { kCommand, kLink, kData };
  void Run();
  void Take(const char* data, size_t size);  // under mutex_
  void CommandLine(std::string line);        // under mutex_
  size_t DataUnit();                         // under mutex_; bytes used, 0 when incomplete
  void Answer(const std::string& bytes);     // under mutex_: queued for the thread to write
  void Wake();

  std::map<std::string, int> answers_;
  std::string host_;
  PtyModem line_;
  int wake_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  Mode mode_ = Mode::kCommand;
  std::string in_, out_;
  std::vector<std::string> commands_, dialled_, texts_;
  std::string text_;
  bool echoed_ = false;  // the host number of this call was echoed
  int next_block_ = -1;  // -1: the first frame after ENQ sets it
  int blocks_ = 0;
  int hang_ups_ = 0;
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
