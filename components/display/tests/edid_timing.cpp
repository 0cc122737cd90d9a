/*
 * Runs edid-decode through a pipe, collects its whole output, then reads the size and rates from
 * the first line and the horizontal and vertical porches from the next two.
 */
#include "edid_timing.h"

#include <cstdio>
#include <sstream>

namespace displaytest {

// Fields are filled while parsing, so after a false result *t may be partly overwritten.
bool EdidDecode(const std::string& args, EdidTiming* t) {
  FILE* pipe = popen(("edid-decode " + args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pclose(pipe) != 0) return false;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line)) return false;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  std::istringstream head(line.substr(colon + 1));
  std::string size, unit, aspect;
  head >> size >> t->hz >> unit >> aspect >> t->kHz >> unit >> t->mHz >> unit;
  if (sscanf(size.c_str(), "%ux%u", &t->hActive, &t->vActive) != 2) return false;
  t->interlaced = size.back() == 'i';
  for (int axis = 0; axis < 2; axis++) {
    if (!std::getline(lines, line)) return false;
    std::istringstream words(line);
    std::string w[10];
    for (auto& word : w) words >> word;
    unsigned* values[2][3] = {{&t->hFront, &t->hSync, &t->hBack}, {&t->vFront, &t->vSync, &t->vBack}};
    // Labels and numbers alternate, so the values for front, sync and back are words 1, 3 and 5.
    for (int i = 0; i < 3; i++) *values[axis][i] = unsigned(std::stoul(w[1 + 2 * i]));
    (axis == 0 ? t->hPositive : t->vPositive) = w[7] == "P";
    if (axis == 0 && w[8] == "Hborder") t->hBorder = unsigned(std::stoul(w[9]));
  }
  return true;
}

}  // namespace displaytest
