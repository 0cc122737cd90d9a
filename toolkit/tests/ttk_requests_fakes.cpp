// Recording fakes of the neighbours of the selection requests and the ARIB start-up that are not
// built (the data-broadcast host, the base library's caption initialisation).
#include "ttk_requests_fakes.h"

#include <mutex>

#include "ttk_neighbours.h"

namespace ttkreqfake {
namespace {
std::mutex gMutex;
std::vector<std::string> gCalls;
std::map<uint32_t, DldModule*> gTables;
std::map<const void*, uint32_t> gHandles;
}  // namespace

void Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

std::string Words(const char* name, std::initializer_list<uint32_t> values) {
  std::string line = name;
  for (uint32_t v : values) line += " " + std::to_string(v);
  return line;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gTables.clear();
  gHandles.clear();
}

std::map<uint32_t, DldModule*>& ModuleTables() { return gTables; }
std::map<const void*, uint32_t>& Handles() { return gHandles; }

}  // namespace ttkreqfake

using ttkreqfake::Record;

extern "C" {

void Corv_BML_HaltEngine(void) { Record("BMLHalt"); }
void PeerRamInit(void) { Record("PeerRamInit"); }
int Corv_base_CCComInitializeCaption(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5) {
  Record(ttkreqfake::Words("CaptionInit", {p1, p2, p3, p4, p5}));
  return 0;
}

}  // extern "C"

// What the selection manager calls of data broadcasting.
extern "C" {
void AribStartTuneInit(void) { Record("AribStartTuneInit"); }
void Peer_Arib_JudgeBMLstart(void) { Record("Peer_Arib_JudgeBMLstart"); }
void Peer_Arib_ChanEnd(void) { Record("Peer_Arib_ChanEnd"); }
void Peer_Arib_NvInit(void) { Record("Peer_Arib_NvInit"); }
}
