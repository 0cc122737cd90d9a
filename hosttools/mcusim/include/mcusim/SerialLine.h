// A pseudo-terminal as the microcontroller's serial line. The simulator works the master end; the
// other end is linked at the set's device path (resolved under TV_ROOT) for serialbridge to open.
// The simulator keeps the other end open too, so the line stays up while the bridge comes and goes.
#pragma once

#include <string>

namespace mcusim {

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the pair in raw mode and links `link` (a filesystem path) to its other end. An existing
  // link is replaced; anything else at `link` is left alone and the call fails. False with error().
  bool Open(const std::string& link);
  // Closes both ends and removes the link.
  void Close();

  int master() const { return master_; }
  const std::string& pts() const { return pts_; }
  const std::string& link() const { return link_; }
  const std::string& error() const { return error_; }

  // Lets go of the simulator's own hold on the other end, then waits up to timeout_ms until
  // whoever has it open (the bridge) closed it too. True when nobody holds the other end.
  bool WaitPeerClosed(int timeout_ms);

 private:
  int master_ = -1;
  int held_ = -1;
  std::string pts_;
  std::string link_;
  std::string error_;
};

}  // namespace mcusim
