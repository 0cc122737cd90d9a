// Chip identity, capabilities and the register maps of the simulated board.
//
// Chip codes are those of the chip-id register as the drivers print them: the family in the high
// bits, the revision in the low ones. The chip and the register windows are the simulated board's
// (sim/board.h): a Tarq of revision A (0x500) unless the board was powered on with another chip.
#include <mutex>

#include "Utility.h"
#include "sim/board.h"

extern "C" {
uintptr_t REG1b00BASE = 0;
uintptr_t REG1502BASE = 0;
}

namespace {

const int kModule = 0;

struct Name {
  int code;
  const char* name;
};

// Names as the board tools print them.
const Name kNames[] = {
    {0x050, "CORV_VELTRAPRO_MURE_"},      {0x100, "CORV_VELTRAPRO_DIMO_"},
    {0x200, "CORV_VELTRAPRO_GAVO170_"},   {0x300, "CORV_VELTRAPRO_RUSK_REVA"},
    {0x301, "CORV_VELTRAPRO_RUSK_REVB"},  {0x302, "CORV_VELTRAPRO_RUSK_REVC"},
    {0x303, "CORV_VELTRAPRO_RUSK_REVC1"}, {0x310, "CORV_VELTRAPRO_XIRA_REVA"},
    {0x311, "CORV_VELTRAPRO_XIRA_REVB"},  {0x312, "CORV_VELTRAPRO_XIRA_REVC"},
    {0x313, "CORV_VELTRAPRO_XIRA_REVC1"}, {0x320, "CORV_VELTRAPRO_NEXO_REVA"},
    {0x321, "CORV_VELTRAPRO_NEXO_REVB"},  {0x322, "CORV_VELTRAPRO_NEXO_REVC"},
    {0x323, "CORV_VELTRAPRO_NEXO_REVC1"}, {0x400, "CORV_VELTRAPRO_BEXA_REVA"},
    {0x401, "CORV_VELTRAPRO_BEXA_REVB"},  {0x500, "CORV_VELTRAPRO_TARQ_REVA"},
    {0x501, "CORV_VELTRAPRO_TARQ_REVB"},
};

// The series: code ranges, first and last code included.
struct Series {
  int first, last;
};
const Series kMure = {0x050, 0x05F};
const Series kRusk2 = {0x300, 0x30F};
const Series kNexo = {0x320, 0x32F};
const Series kBexa = {0x400, 0x4FF};
const Series kTarq = {0x500, 0x54F};
const Series kUlbo = {0x550, 0x5FF};
const Series kUlbe = {0x600, 0x6FF};
const Series kUlba = {0x700, 0x7FF};

bool In(const Series& s, int id) { return id >= s.first && id <= s.last; }

// Capabilities: which series have each one.
struct Capability {
  int number;
  const Series* series[6];
};
const Capability kCapabilities[] = {
    // 301: the full decoder set of the A/V core (MPEG-2 and H.264 video, every audio format).
    {301, {&kBexa, &kTarq, &kUlbo, &kUlbe, &kUlba, nullptr}},
    // 400 and 401: the two further video decoders of the newest chips.
    {400, {&kUlbe, &kUlba, nullptr}},
    {401, {&kUlba, nullptr}},
};

// A register block of the board, as the register bus's accessors understand its addresses.
uintptr_t MapRegisterBlock(uint32_t physical) { return sim::MapRegisterWindow(physical, CORV_REG_BLOCK_SIZE); }

}  // namespace

extern "C" {

int Corv_Util_ChipID_Detect(void) {
  int code = sim::BoardChipCode();
  if (code < 0) MSG_TRACE(kModule, -1, "unknown chip, chip-id register 0x%04x\n", sim::ReadChipIdRegister());
  return code;
}

const char* Corv_Util_ChipID_GetName(int id) {
  for (const Name& n : kNames)
    if (n.code == id) return n.name;
  return "CORV_VELTRAPRO_UNKNOW";
}

int Corv_Util_ChipID_IsMureSerial(int id) { return In(kMure, id); }
int Corv_Util_ChipID_IsNexoSerial(int id) { return In(kNexo, id); }
int Corv_Util_ChipID_IsRusk2Serial(int id) { return In(kRusk2, id); }
int Corv_Util_ChipID_IsTarqSerial(int id) { return In(kTarq, id); }
int Corv_Util_ChipID_IsUlboSerial(int id) { return In(kUlbo, id); }
int Corv_Util_ChipID_IsUlbeSerial(int id) { return In(kUlbe, id); }
int Corv_Util_ChipID_IsUlbaSerial(int id) { return In(kUlba, id); }
int Corv_Util_ChipID_IsBexaSerial(int id) { return In(kBexa, id); }

int Corv_Util_ChipCap_Check(int capability) {
  int id = Corv_Util_ChipID_Detect();
  if (id < 0) return 0;
  for (const Capability& c : kCapabilities) {
    if (c.number != capability) continue;
    for (const Series* s : c.series)
      if (s && In(*s, id)) return 1;
  }
  return 0;
}

int CorVeltraRegMap(void) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (!REG1b00BASE) REG1b00BASE = MapRegisterBlock(sim::kReg1b00Phys);
  if (!REG1502BASE) REG1502BASE = MapRegisterBlock(sim::kReg1502Phys);
  if (!REG1b00BASE || !REG1502BASE) {
    MSG_TRACE(kModule, -1, "CorVeltraRegMap: cannot map the register blocks\n");
    return -1;
  }
  return 0;
}

}  // extern "C"
