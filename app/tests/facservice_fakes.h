// Recording fakes of the MAC address and factory services' neighbours that their tests do not link
// (tests/facservice_fakes.cpp): every call in order as "name arguments", and the answers given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace facservice_test {

struct Answers {
  int32_t contrast = 50;
  int32_t brightness = 50;
  int signal_good = 1;
  int analog = 0;
  int digital = 1;
  int32_t language = 0;
  int language_result = 0;
};

std::vector<std::string>& Calls();
Answers& Given();
void ResetFakes();
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace facservice_test
