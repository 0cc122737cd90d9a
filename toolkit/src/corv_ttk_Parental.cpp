// The parental control of the current tune: one record, kept in the three objects the tuning end,
// the base-event handler and the channel module's before-tune step all know it by, and reached
// only through the accessors of ttk_internal.h, which take its lock.
#include <mutex>

#include "ttk_internal.h"

extern "C" {
// privateID of the rating last taken or reported (0 none), its source (1 EIT, 2 PMT, 0 none), and
// whether a parental control is in force.
uint32_t gCurentPControlVersion = 0;
uint32_t gPControlSource = 0;
uint8_t gCurHasParentCtrl = 0;
}

namespace {

std::mutex gParentalMutex;

ttk::ParentalState Read() { return {gCurentPControlVersion, gPControlSource, gCurHasParentCtrl}; }

void Write(const ttk::ParentalState& state) {
  gCurentPControlVersion = state.version;
  gPControlSource = state.source;
  gCurHasParentCtrl = state.in_force;
}

}  // namespace

namespace ttk {

ParentalState GetParentalState() {
  std::lock_guard<std::mutex> lock(gParentalMutex);
  return Read();
}

void SetParentalState(const ParentalState& state) {
  std::lock_guard<std::mutex> lock(gParentalMutex);
  Write(state);
}

bool UpdateParentalState(const std::function<bool(ParentalState&)>& change) {
  std::lock_guard<std::mutex> lock(gParentalMutex);
  ParentalState state = Read();
  const bool result = change(state);
  Write(state);
  return result;
}

}  // namespace ttk
