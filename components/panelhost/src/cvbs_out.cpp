// The analog composite output: its source and signal through the source manager, mute through
// the video processor's registers, the WSS and teletext inserters, and the SCART status inputs.
#include "client.h"

namespace {

// Mute registers of logical page 0x20: output 0 {mode, level}, any other output {mode, level}.
struct MuteRegisters {
  uint8_t mode;
  uint8_t level;
};
MuteRegisters MuteOf(uint32_t output) { return uint8_t(output) == 0 ? MuteRegisters{0xA3, 0xA2} : MuteRegisters{0xA1, 0xA0}; }

// Unmute levels by the input item the output shows.
struct Unmute {
  uint32_t item;
  bool writeLevel;
  uint8_t level;  // masked with 0xFE
  uint8_t modeMask;
  uint8_t modeValue;
};
const Unmute kUnmute[] = {
    {0x10005, true, 0x90, 0x03, 0x01},
    {0x10004, true, 0x9C, 0x03, 0x01},
    {0x10008, true, 0x96, 0x03, 0x03},
    {0x10011, false, 0, 0x73, 0x72},
};

const uint32_t kDataInsertion = 0x15028C13;  // the output encoder's data insertion on
const uint32_t kWSSInserter = 0x15028E00;
const uint32_t kTTInserter = 0x15028F00;
const uint32_t kTTInserterOff = 0x08601405;  // bit 31 switches the insertion

}  // namespace

void VexoSetCVBSOutSource(int, uint32_t output, uint32_t source) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetCVBSOutSource");
  TVexoSemAutoLock lock;
  const uint32_t input = CVBSOutInputChannelMapToHXD(source);
  const uint32_t channel = CVBSOutOutputChannelMapToHXD(output);
  if (TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager")) {
    sourceManager->SetCVBSOutOutputChannel(channel);
    sourceManager->SetCVBSOutInputChannel(input);
    sourceManager->SetOutputDevice(OUTPUT_CVBSOUT, input);
  }
  CLIENT_CATCH("VexoSetCVBSOutSource")
}

void VexoSetCVBSOutSignal(int, uint32_t signal) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetCVBSOutSignal");
  TVexoSemAutoLock lock;
  if (TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager"))
    sourceManager->SetCVBSOutOutputSignal(CVBSOutSignalMapToHXD(signal));
  CLIENT_CATCH("VexoSetCVBSOutSignal")
}

void VexoSetCVBSOutMuteOn(uint32_t output) {
  CVEXOInOut trace("VexoSetCVBSOutMuteOn");
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(0x20);
  kdWriteMask(MuteOf(output).mode, 0x03, 0x00);
}

void VexoSetCVBSOutMuteOff(uint32_t output, uint32_t channel) {
  CVEXOInOut trace("VexoSetCVBSOutMuteOff");
  TVexoSemAutoLock lock;
  const uint32_t item = ChannelMapToHXD(channel);
  const MuteRegisters registers = MuteOf(output);
  kdSetVyroLogicalPage(0x20);
  for (const Unmute& row : kUnmute) {
    if (row.item != item) continue;
    if (row.writeLevel) kdWriteMask(registers.level, 0xFE, row.level);  // the level before the mode
    kdWriteMask(registers.mode, row.modeMask, row.modeValue);
    break;
  }
}

void VexoInitWSS625Out(void) {
  static const uint8_t kInserter[10] = {0x04, 0x16, 0x92, 0x00, 0xA2, 0x00, 0x00, 0x1A, 0x80, 0x61};
  hyxWriteVelxRegByte(kDataInsertion, 0x01);
  for (uint32_t i = 0; i < sizeof kInserter; i++) hyxWriteVelxRegByte(kWSSInserter + i, kInserter[i]);
}

void VexoSetWSS625Out(uint32_t on) { hyxWriteVelxRegByte(kWSSInserter, uint8_t(on) ? 0x05 : 0x04); }

void VexoInitTTOut(void) {
  hyxWriteVelxRegByte(kDataInsertion, 0x01);
  hyxWriteVelxRegDword(kTTInserter, kTTInserterOff);
  hyxWriteVelxRegDword(kTTInserter + 0x10, 0x00000094);
  hyxWriteVelxRegDword(kTTInserter + 0x14, 0);
}

void VexoSetTTOut(uint32_t on) {
  hyxWriteVelxRegDword(kTTInserter, uint8_t(on) ? (kTTInserterOff | 0x80000000u) : kTTInserterOff);
}

uint8_t VexoGetScartChannelStatus(void) {
  CVEXOInOut trace("VexoGetScartChannelStatus");
  TVexoSemAutoLock lock;
  uint8_t status = 0;
  kdSetVyroLogicalPage(0x20);
  kdWriteMask(0x65, 0x08, 0x08);  // a pulse of the sampling bit
  hyxSleep(1);
  kdWriteMask(0x65, 0x08, 0x00);
  const uint8_t first = kdReadReg(0xD2);
  if ((first >> 4) > 4) status |= 0x01;
  const uint8_t second = kdReadReg(0xD1);
  if ((second & 0x0F) > 4) status |= 0x10;
  if ((second >> 4) > 4) status |= 0x40;
  return status;
}
