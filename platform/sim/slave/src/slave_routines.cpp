// The firmware model's built-in routines: every routine of the firmware's table answers "done";
// the decoder, input and PES-filter routines also keep what they were told.
#include <map>
#include <string>

#include "sim/slave_names.h"
#include "slave_internal.h"

namespace sim {

namespace {

// Result layout shared by the routines: results[0] is the number of words that follow, and
// results[1] is the status, 1 for success.
void Done(uint32_t* results, uint32_t words = 1) {
  results[0] = words;
  results[1] = 1;
}

// args[0] is the parameter count and the parameters start at index 1. One that was not passed
// reads as 0: with args {1, 0x55}, Arg 1 is 0x55 and Arg 2 is 0.
uint32_t Arg(const uint32_t* args, uint32_t i) { return i <= args[0] ? args[i] : 0; }

}  // namespace

// The copy is taken under the lock the stateful routines hold, so it never shows a half-finished
// update, and later calls do not change it.
SlaveState BuiltinRoutines::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// The stateful entries capture this object, so it must outlive the returned table and every copy
// of those entries.
std::vector<SlaveRoutineEntry> BuiltinRoutines::Table() {
  // Routines with state, by name; every other firmware routine answers done.
  using Fn = void (*)(SlaveState&, const uint32_t*, uint32_t*);
  // These lambdas capture nothing and so convert to plain function pointers. That lets one static
  // map serve every BuiltinRoutines object, with the state passed in on each call.
  static const std::map<std::string, Fn> kStateful = {
      {"Streamhub_SetShareBuf",
       [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         s.share_buf = Arg(a, 1);
         s.share_length = Arg(a, 2);
         Done(r);
       }},
      {"Streamhub_SetSlaveTraceLevel", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         s.trace_level = Arg(a, 1);
         Done(r);
       }},
      {"Streamhub_SetTSInput", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         s.ts_input = Arg(a, 1);
         s.ts_format = Arg(a, 2);
         Done(r);
       }},
      {"Streamhub_StartVideo", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         // Replaces the whole record, while the stop routine below clears only the running flag
         // and leaves the last parameters readable in the state.
         s.video = {true, Arg(a, 1), Arg(a, 2)};
         Done(r);
       }},
      {"Streamhub_StopVideo", [](SlaveState& s, const uint32_t*, uint32_t* r) {
         s.video.running = false;
         Done(r);
       }},
      {"Streamhub_StartAudio", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         // Success is written first and the status is overwritten with 0 if the path is not 0 to
         // 7, so the refusal still carries one word. An omitted third parameter selects path 0.
         Done(r);
         if (Arg(a, 3) < 8) s.audio[Arg(a, 3)] = {true, Arg(a, 1), Arg(a, 2)};
         else r[1] = 0;
       }},
      {"Streamhub_StopAudio", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         Done(r);
         if (Arg(a, 1) < 8) s.audio[Arg(a, 1)].running = false;
         else r[1] = 0;
       }},
      {"Streamhub_StartPCR", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         s.pcr = {true, 0, Arg(a, 1)};
         Done(r);
       }},
      {"Streamhub_StopPCR", [](SlaveState& s, const uint32_t*, uint32_t* r) {
         s.pcr.running = false;
         Done(r);
       }},
      {"Streamhub_SetVideoMode", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         // All nine words are replaced on each call; parameters that were not passed become 0
         // instead of keeping their old value.
         for (uint32_t i = 0; i < 9; i++) s.video_mode[i] = Arg(a, i + 1);
         Done(r);
       }},
      {"Demux_GetFreePESFilterId", [](SlaveState& s, const uint32_t*, uint32_t* r) {
         // The word count is set before the search. With all eight filters taken, nothing else is
         // written, so status and id stay as the caller's buffer held them.
         r[0] = 2;
         for (uint32_t id = 0; id < 8; id++) {
           if (s.pes[id].allocated) continue;
           // Marked as allocated before the id is returned, under the lock of the entry that calls
           // this, so two callers cannot get the same filter. The lowest free id wins.
           s.pes[id] = {true, false, 0};
           r[1] = 1;
           r[2] = id;
           return;
         }
       }},
      {"Demux_GetPESFltAddr", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         const uint32_t id = Arg(a, 1);
         r[0] = 3;
         if (id >= 8 || !s.pes[id].allocated) return;
         r[1] = 1;
         // Each id owns a fixed ring of kPesRingSize bytes, laid end to end from kPesRingBase. The
         // third word is the address of the ring's last byte, not one past it.
         r[2] = SlaveCpu::kPesRingBase + id * SlaveCpu::kPesRingSize;
         r[3] = r[2] + SlaveCpu::kPesRingSize - 1;
       }},
      {"Demux_StartPESFilter", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         const uint32_t id = Arg(a, 1);
         r[0] = 1;
         if (id >= 8 || !s.pes[id].allocated) return;
         s.pes[id].running = true;
         s.pes[id].pid_word = Arg(a, 2);
         r[1] = 1;
       }},
      {"Demux_StopPESFilter", [](SlaveState& s, const uint32_t* a, uint32_t* r) {
         const uint32_t id = Arg(a, 1);
         r[0] = 1;
         if (id >= 8 || !s.pes[id].allocated) return;
         // Clears the allocation along with the running flag, so the id is free again and must be
         // obtained anew before it can be started.
         s.pes[id] = {};
         r[1] = 1;
       }},
  };
  std::vector<SlaveRoutineEntry> table;
  for (const SlaveName& n : FirmwareNames()) {
    if (n.kind != SlaveNameKind::kFirmwareRoutine) continue;
    auto it = kStateful.find(n.name);
    if (it == kStateful.end()) {
      table.push_back({n.name, [](const uint32_t*, uint32_t* r) { Done(r); }});
      continue;
    }
    Fn fn = it->second;
    table.push_back({n.name, [this, fn](const uint32_t* a, uint32_t* r) {
                       // Held for the whole routine, because the functions in kStateful take no
                       // lock of their own.
                       std::lock_guard<std::mutex> lock(mutex_);
                       fn(state_, a, r);
                     }});
  }
  return table;
}

}  // namespace sim
