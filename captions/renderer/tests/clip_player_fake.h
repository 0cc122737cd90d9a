// A clip player standing in for the A/V core's in the tests: a started clip is pulled whole into a
// sink on the clip's own thread, then plays until the test ends it (or stops it); a start while
// the clip plays is answered busy. The functions are defined in the test program, where
// libcaptiondraw finds them by name.
#pragma once

#include <cstdint>
#include <vector>

namespace captest {

class FakeClipPlayer {
 public:
  // Forgets earlier clips (a clip still playing is stopped first).
  static void Reset();
  // The bytes pulled by each start that was accepted, in order.
  static std::vector<std::vector<uint8_t>> Played();
  static int Starts();      // accepted starts
  static int BusyAnswers(); // starts answered busy
  static int Stops();       // stop requests
  static bool Playing();
  // Ends the playing clip as the decoder would: the end callback runs on the clip's thread.
  static void EndClip();
  // Blocks (real time, bounded) until `count` starts were accepted and their data pulled.
  static bool WaitForStarts(int count);
  // Blocks until `count` stops were requested and nothing plays.
  static bool WaitForStops(int count);
};

}  // namespace captest
