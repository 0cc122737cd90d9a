// Configuration of the audio block, its paged register access, the component's locks and the
// records of the channels.
#include <stdio.h>
#include <string.h>

#include "audio_driver.h"
#include "display/hxd_handler.h"
#include "hyxrt/hyxrt.h"

namespace {

constexpr uint32_t kAudioRegBase = 0x15021600;
// Marks a table that no configuration key has named.
constexpr uint32_t kNoTable = 0xFFFF;

// A page is reached through two byte registers: index selects the register within the page, data
// carries its value. Both are offsets from kAudioRegBase.
struct PageIndexData {
  uint8_t page;
  uint8_t index;
  uint8_t data;
};
const PageIndexData s_AudioPageIndexData[] = {
    {47, 0xA6, 0xA7}, {54, 0xA0, 0xA1}, {55, 0xA2, 0xA3}, {56, 0xA6, 0xA7},
    {57, 0xA8, 0xA9}, {58, 0xAA, 0xAB}, {59, 0xAC, 0xAD}, {60, 0xAE, 0xAF},
};

// Returns null for a page without a row; callers must test for that before using the offsets.
const PageIndexData* FindAudioIndexDataReg(uint8_t page) {
  for (const PageIndexData& row : s_AudioPageIndexData)
    if (row.page == page) return &row;
  return nullptr;
}

// Serves both the static initialisation and kdAudioResetConfigRecords, so a reset gives the same
// values as loading the library.
AudioConfig InitialConfig() {
  AudioConfig c;
  c.dwBaseID = c.dwI2SInID = c.dwI2SOutID = c.dwSPDIFOutID = kNoTable;
  for (uint32_t& id : c.dwInputID) id = kNoTable;
  for (uint32_t& id : c.dwExtraID) id = kNoTable;
  for (uint32_t& id : c.dwInputPlusID) id = kNoTable;
  for (uint32_t& id : c.dwDACMuxID) id = kNoTable;
  c.dwClkID = c.dwLypsMemAlloc = kNoTable;
  const uint8_t options[6] = {2, 1, 0, 0, 0xFF, 0xFF};
  // Copies six bytes, so ucOption must have room for at least six.
  memcpy(c.ucOption, options, sizeof options);
  return c;
}

// The record is zeroed first, and just the fields with another default are set. A channel starts
// muted and without input.
AudioStruct InitialChannel() {
  AudioStruct a = {};
  a.ucInput = AUD_INPUT_NONE;
  a.ucVolume = 50;
  a.bMute = 1;
  a.ucBalance = 50;
  a.dwSampleRate = 48000;
  a.dwOutRate = 48000;
  return a;
}

AudioCommon InitialCommon() {
  AudioCommon c = {};
  c.ucDataWidth = 16;
  c.ucChannelCount = 3;
  // Converters count as locked at first, so a first check that finds one unlocked is seen as a
  // lost lock and restarts its channels.
  c.bSRCLock[0] = c.bSRCLock[1] = c.bSRCLock[2] = 1;
  c.ucSRCCount = 2;
  c.bMuteDelay = 1;
  return c;
}

// The local static is initialised once, on first use, and C++ makes that safe between threads.
HYX_Logger* LipLog() {
  static HYX_Logger* log = HYX_LogManager::GetLogger("DeviceAudio Aud_lip");
  return log;
}
HYX_Logger* AudioLog() {
  static HYX_Logger* log = HYX_LogManager::GetLogger("DeviceAudio");
  return log;
}

// The component's locks live as long as the library.
HYX_Mutex s_AudioMutex(1);
// One lock for each channel, so work on one channel's lip sync need not hold up another's.
HYX_Mutex s_LipMutex[AUDIO_CHANNEL_MAX] = {HYX_Mutex(1), HYX_Mutex(1), HYX_Mutex(1), HYX_Mutex(1)};

}  // namespace

AudioConfig s_AudioConfig = InitialConfig();
AudioStruct s_AudioStructArray[AUDIO_CHANNEL_MAX] = {InitialChannel(), InitialChannel(), InitialChannel(),
                                                     InitialChannel()};
AudioCommon s_AudioCommon = InitialCommon();
AudioService s_AudioService = {nullptr, nullptr, nullptr};

// Also drops the service pointers, so table writes are refused until the component is activated
// again. The locks are not touched.
void kdAudioResetConfigRecords() {
  s_AudioConfig = InitialConfig();
  for (AudioStruct& a : s_AudioStructArray) a = InitialChannel();
  s_AudioCommon = InitialCommon();
  s_AudioService = {nullptr, nullptr, nullptr};
}

void kdAudioResetRecords() {
  kdAudioResetLinkRecords();
  kdAudioResetLipRecords();
  kdAudioResetSPDIFRecords();
  kdAudioResetEQRecords();
  kdAudioResetConfigRecords();
  kdAudioResetDriverRecords();
}

// Without a module service the configuration stays as it was. Keys exist for the inputs of
// channels 0 to 2 and for two DAC multiplexers.
void kdAudioReadConfig(TIModuleService* svc) {
  if (!svc) {
    HYX_LOG(LipLog(), HYX_LOG_INFO, "************Audio driver init failed, don't get res pointer************\n");
    return;
  }
  AudioConfig& c = s_AudioConfig;
  // Unread keys keep their field as it was.
  svc->GetDwordValue("AUDULBI_BASE_ID", &c.dwBaseID);
  svc->GetDwordValue("AUDULBI_I2SIN_ID", &c.dwI2SInID);
  svc->GetDwordValue("AUDULBI_I2SOUT_ID", &c.dwI2SOutID);
  svc->GetDwordValue("AUDULBI_SPDIFOUT_ID", &c.dwSPDIFOutID);
  svc->GetDwordValue("AUDULBI_INPUT_CH0_ID", &c.dwInputID[0]);
  svc->GetDwordValue("AUDULBI_INPUT_CH1_ID", &c.dwInputID[1]);
  svc->GetDwordValue("AUDULBI_INPUT_CH2_ID", &c.dwInputID[2]);
  svc->GetDwordValue("AUDULBI_INPUT_CH0_PLUS_ID", &c.dwInputPlusID[0]);
  svc->GetDwordValue("AUDULBI_INPUT_CH1_PLUS_ID", &c.dwInputPlusID[1]);
  svc->GetDwordValue("AUDULBI_INPUT_CH2_PLUS_ID", &c.dwInputPlusID[2]);
  svc->GetDwordValue("AUDULBI_DAC0_MUX_ID", &c.dwDACMuxID[0]);
  svc->GetDwordValue("AUDULBI_DAC1_MUX_ID", &c.dwDACMuxID[1]);
  svc->GetDwordValue("AUDULBI_CLK_ID", &c.dwClkID);
  svc->GetDwordValue("dwLypsMemAlloc", &c.dwLypsMemAlloc);

  struct Line {
    const char* format;
    uint32_t value;
  };
  // The list also shows fields that no key above fills, such as dwInputID[3]; it prints 65535, its
  // initial value, unless something else has set it.
  const Line lines[] = {
      {"AUDTARP_BASE_ID:%d\n", c.dwBaseID},
      {"AUDTARP_I2SIN_ID:%d\n", c.dwI2SInID},
      {"AUDTARP_I2SOUT_ID:%d\n", c.dwI2SOutID},
      {"AUDTARP_SPDIFOUT_ID:%d\n", c.dwSPDIFOutID},
      {"AUDTARP_INPUT_CH0_ID:%d\n", c.dwInputID[0]},
      {"AUDTARP_INPUT_CH1_ID:%d\n", c.dwInputID[1]},
      {"AUDTARP_INPUT_CH2_ID:%d\n", c.dwInputID[2]},
      {"AUDTARP_INPUT_CH3_ID:%d\n", c.dwInputID[3]},
      {"AUDTARP_INPUT_CH0_PLUS_ID:%d\n", c.dwInputPlusID[0]},
      {"AUDTARP_INPUT_CH1_PLUS_ID:%d\n", c.dwInputPlusID[1]},
      {"AUDTARP_INPUT_CH2_PLUS_ID:%d\n", c.dwInputPlusID[2]},
      {"AUDTARP_INPUT_CH3_PLUS_ID:%d\n", c.dwInputPlusID[3]},
      {"AUDTARP_DAC0_MUX_ID:%d\n", c.dwDACMuxID[0]},
      {"AUDTARP_DAC1_MUX_ID:%d\n", c.dwDACMuxID[1]},
      {"AUDTARP_DAC2_MUX_ID:%d\n", c.dwDACMuxID[2]},
      {"AUDTARP_CLK_ID:%d\n", c.dwClkID},
      {"dwLypsMemAlloc:%d\n", c.dwLypsMemAlloc},
  };
  HYX_Logger* log = LipLog();
  // The lines go out at information level, so a logger set to warnings or above would drop them,
  // and the loop is skipped.
  if (!log || log->GetLevel() >= HYX_LOG_WARNING) return;
  for (const Line& l : lines) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format comes from the table, not from a literal. Each entry must hold exactly one %d,
    // and the cast to int matches it.
    log->Log(HYX_LOG_INFO, __FILE__, __LINE__, l.format, int(l.value));
#pragma GCC diagnostic pop
  }
}

// Selects the register, then writes the value: for page 55 and register 46, 46 goes to 0x150216A2
// and the value to 0x150216A3. Another access to the same pair between the two steps would send
// the value to the wrong register, so callers must be serialised.
void kdAudioWriteReg(uint8_t page, uint8_t reg, uint8_t value) {
  const PageIndexData* row = FindAudioIndexDataReg(page);
  if (!row) {
    HYX_LOG(AudioLog(), HYX_LOG_FATAL, "Audio write wrong audio page %d", page);
    return;
  }
  hyxWriteVelxRegByte(kAudioRegBase + row->index, reg);
  hyxWriteVelxRegByte(kAudioRegBase + row->data, value);
}

// An unknown page gives 0, which a caller cannot tell from a register that holds 0. The index
// write makes reading a two-step access too, with the same need for serialised callers.
uint8_t kdAudioReadReg(uint8_t page, uint8_t reg) {
  const PageIndexData* row = FindAudioIndexDataReg(page);
  if (!row) {
    HYX_LOG(AudioLog(), HYX_LOG_FATAL, "Audio Read wrong audio page %d", page);
    return 0;
  }
  hyxWriteVelxRegByte(kAudioRegBase + row->index, reg);
  return hyxReadVelxRegByte(kAudioRegBase + row->data);
}

// Changes just the bits in mask; bits of value outside it are dropped. With old 0xF3, mask 0x18
// and value 0x08, the register gets 0xE3 | 0x08 = 0xEB. The read and the write are separate, so a
// change made between them would be lost.
void kdAudioWriteMask(uint8_t page, uint8_t reg, uint8_t mask, uint8_t value) {
  const uint8_t old = kdAudioReadReg(page, reg);
  kdAudioWriteReg(page, reg, uint8_t((old & ~mask) | (value & mask)));
}

// Returns 0 when there is no handler, otherwise the handler's own result.
uint8_t kdAUDWriteRegTable(uint32_t id, uint8_t index) {
  // Before the component's activation there is no handler to write through.
  if (!s_AudioService.hxdHandler) {
    HYX_LOG(AudioLog(), HYX_LOG_SEVERE, "Audio register table %u: no attribute database", id);
    return 0;
  }
  return s_AudioService.hxdHandler->WriteModule(id, index);
}

// The count passed on is half the byte count, rounded down: 512 bytes give 256, and 7 bytes give
// 3, leaving the last byte unread.
int kdAUDReadFB(uint8_t* buffer, uint16_t bytes, uint32_t address) {
  return hyxReadFB(address, uint32_t(bytes >> 1), buffer);
}

void kdVexoAudMutexRequest(void) { s_AudioMutex.Lock(); }
void kdVexoAudMutexRelease(void) { s_AudioMutex.Unlock(); }

// On -1 no lock was taken, so the caller must neither enter the protected section nor release the
// lock.
int kdToLipMutexRequest(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) {
    HYX_LOG(AudioLog(), HYX_LOG_SEVERE, "Lip mutex of channel %d refused", ch);
    return -1;
  }
  s_LipMutex[ch].Lock();
  return 0;
}

// Must be given the channel that was locked; a refused channel number unlocks nothing.
int kdToLipMutexRelease(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) {
    HYX_LOG(AudioLog(), HYX_LOG_SEVERE, "Lip mutex of channel %d refused", ch);
    return -1;
  }
  s_LipMutex[ch].Unlock();
  return 0;
}
