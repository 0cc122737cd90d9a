// A recording fake of what the toolkit report callback calls: the video status handlers, the
// channel, scan, logo and guide services, the message slots and signal error code, the settings,
// time and power calls, the toolkit's PAT reads and the relay check, and (callback_peers_fake.cpp)
// the download handlers and the CS board store. Every call is recorded as "name arguments"; the
// answers come from the state below, which tests set. Tests call cbfake::Reset() first.
//
// callback_fakes_system.cpp holds the three calls the start-up's own fakes also answer (posting a
// code, the digital-source test, the power-on mode): a program that links the start-up's fakes
// leaves it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "APP_callback.h"
#include "corv_ttk_chan.h"

namespace cbfake {

struct State {
  std::vector<std::string> calls;
  std::vector<uint32_t> notifications;  // codes posted through APP_SYS_SendNotify, in order
  // The message service.
  int error_code = 0;
  int raised[9] = {};  // APP_Msg_PutMsg calls per slot
  int lowered[9] = {};
  // The source, the service being watched and the receiver's area.
  uint32_t status = 4;  // the system status word: a tune running
  int dtv = 1;
  int service_mode = 0;
  int service_id = 0x400;
  uint16_t area_code = 0;
  int wide_area_result = -1;  // 0: the area belongs to a wide-area group
  uint16_t wide_area_code = 0;
  // The current event's remaining seconds and the user's age limit.
  int remain_sec = -1;
  int32_t age_limit = 0;
  // Guide collection and indicator.
  int bml_exit_flag = 0;
  int32_t power_on_mode = 0;
  AribDateTime now{};
  int time_result = 0;
  // The toolkit's PAT reads.
  uint32_t new_program_result = 0;
  AribPatNewProgram new_programs{};
  uint32_t temp_service_result = 0;
  AribPatSpecial temp_services{};
  // The last channel records handed to the channel service.
  TTK_ChanStruct book_chan{};
  TTK_ChanStruct bml_chan{};
  // The relay checks the timers ran (on the timer service's thread).
  int relay_checks = 0;
};

void Reset();
State& Given();  // the state, for a test's single thread
std::vector<std::string> Calls();
std::vector<uint32_t> Notifications();
int RelayChecks();
// Blocks until the relay check has run `count` times (the timer service's thread runs it).
void WaitRelayChecks(int count);

// For the fake files.
void Record(const std::string& call);
void PostNotification(uint32_t code);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cbfake
