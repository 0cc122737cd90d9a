// The composite output's aspect signalling while a digital broadcast is shown: the wide-screen
// signalling word of the broadcast's AFD, aspect code and rate, the output encoder's data
// inserters for 625-line and 525-line output, and the exported inserters of 625-line WSS and
// teletext.
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "kshim/devcall.h"
#include "veltra_pro.h"

namespace {

// The output encoder's registers.
const uint32_t kLineStandard = 0x15028C13;  // 1 625-line path, 0 525-line path
const uint32_t kWss625 = 0x15028E00;        // E00 control, E01-E09 set-up
const uint32_t kData525 = 0x15028E80;       // E80 control, E81-E8D set-up
const uint32_t kTeletextControl = 0x15028F00;
const uint32_t kTeletextSetup0 = 0x15028F10;
const uint32_t kTeletextSetup1 = 0x15028F14;
const uint32_t kWssUpdate = 0x1502883E;  // 0 after every update
const uint32_t kTeletextOff = 0x08601405;
const uint32_t kTeletextOn = 0x88601405;  // bit 31 enables

// The demux driver's commands that take the word (with a pointer to it).
const unsigned long kWss625Command = 0xC0045D08;
const unsigned long kWss525Command = 0xC0045D0A;

// The 625-line inserter's set-up bytes E01 to E09.
const uint8_t kWss625Setup[9] = {0x16, 0x92, 0x00, 0xA2, 0x00, 0x00, 0x1A, 0x80, 0x61};
// The 525-line inserter's set-up bytes E81 to E8D.
const uint8_t kData525Setup[13] = {0x13, 0x14, 0x97, 0x00, 0xA4, 0x00, 0x00, 0x1A, 0x80, 0xD9, 0xDE, 0x0A, 0x01};

void WriteBytes(uint32_t first, const uint8_t* values, unsigned count) {
  for (unsigned i = 0; i < count; i++) hyxWriteVelxRegByte(first + i, values[i]);
}

void TeletextSetup(uint8_t lineStandard) {
  hyxWriteVelxRegByte(kLineStandard, lineStandard);
  hyxWriteVelxRegDword(kTeletextControl, kTeletextOff);
  hyxWriteVelxRegDword(kTeletextSetup0, 0x94);
  hyxWriteVelxRegDword(kTeletextSetup1, 0);
}

void InitWSS625Insertion() {
  TeletextSetup(1);
  hyxWriteVelxRegByte(kLineStandard, 1);
  hyxWriteVelxRegByte(kWss625, 7);
  WriteBytes(kWss625 + 1, kWss625Setup, sizeof kWss625Setup);
  hyxWriteVelxRegDword(kTeletextControl, kTeletextOn);
  hyxWriteVelxRegByte(kWss625, 5);
}

void InitWSS525Insertion() {
  TeletextSetup(0);
  hyxWriteVelxRegByte(kLineStandard, 0);
  hyxWriteVelxRegByte(kData525, 7);
  WriteBytes(kData525 + 1, kData525Setup, sizeof kData525Setup);
  hyxWriteVelxRegDword(kTeletextControl, kTeletextOn);
  hyxWriteVelxRegByte(kData525, 7);
}

bool Is625Lines(uint32_t rate) { return rate == 0x30007 || rate == 0x30002; }

struct AfdRow {
  uint8_t afd;
  uint8_t wide[2];    // 16:9: other panel, panel 2
  uint8_t narrow[2];  // 4:3: other panel, panel 2
};
// The aspect group (bits 0-3 of the 625-line word) by AFD, aspect and panel type.
const AfdRow kAfdTable[] = {
    {8, {1, 1}, {0, 14}},  {9, {1, 1}, {1, 0}},   {10, {13, 13}, {0, 14}}, {11, {8, 8}, {0, 14}},
    {13, {7, 7}, {0, 0}},  {14, {13, 13}, {0, 14}}, {15, {13, 13}, {0, 14}},
};

}  // namespace

ZuResult TVeltraPro::MakeWSSInfo(void* out) {
  if (!out) return ZU_OK;
  const uint8_t afd = GetAFDStyle();
  const uint8_t aspect = GetAspectCode();
  const uint32_t rate = InterlacedRate(m_dwFrameRateCode);  // the default 0x30007 from code 15 on
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "!!!!!!!!!!!!!!!!!!FrameRate = %x,AFD = %x, AspectCode = %x\n", unsigned(rate),
          unsigned(afd), unsigned(aspect));
  uint32_t* word = static_cast<uint32_t*>(out);
  if (!Is625Lines(rate)) {
    *word = 0x3C | (aspect != 2 ? 1u : 0u);
    return ZU_OK;
  }
  for (const AfdRow& row : kAfdTable) {
    if (row.afd != afd) continue;
    const unsigned panel = m_ucPanelType == 2 ? 1 : 0;
    *word = aspect == 3 ? row.wide[panel] : aspect == 2 ? row.narrow[panel] : 0;
    return ZU_OK;
  }
  HYX_LOG(MpegLog(), HYX_LOG_FATAL, "Invalid ucAFD = %x\n", unsigned(afd));
  return ZU_OK;
}

ZuResult TVeltraPro::SetWSSInfo(void* in) {
  if (!in) {
    HYX_LOG(MpegLog(), HYX_LOG_FATAL, "Void data for WSS.");
    return ZU_OK;
  }
  const int demux = hyxGetDemuxHandle();
  if (demux < 0) {
    HYX_LOG(MpegLog(), HYX_LOG_FATAL, "Error when open DEMUX driver!");
    return ZU_OK;
  }
  uint32_t word = *static_cast<const uint32_t*>(in);
  const uint32_t rate = GetFramerate();
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "SetWSSInfo************FrameRate = %x", unsigned(rate));
  int result = 0;
  if (Is625Lines(rate)) {
    InitWSS625Insertion();
    HYX_LOG(MpegLog(), HYX_LOG_INFO, "data = %x\n", unsigned(word));
    result = DevIoctl(demux, kWss625Command, &word);
  } else {
    InitWSS525Insertion();
    result = DevIoctl(demux, kWss525Command, &word);
  }
  // The demux driver does not carry the word to the encoder (it refuses both commands); the
  // inserters run with what they hold.
  if (result < 0)
    HYX_LOG(MpegLog(), HYX_LOG_WARNING, "SetWSSInfo: the demux driver refused the word 0x%x (%d)", unsigned(word),
            result);
  hyxWriteVelxRegByte(kWssUpdate, 0);
  return ZU_OK;
}

// ------------------------------------------------------------------ exported inserters

void VexoInitWSS625Out1(void) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "VexoInitWSS625Out1");
  hyxWriteVelxRegByte(kLineStandard, 1);
  hyxWriteVelxRegByte(kWss625, 4);
  WriteBytes(kWss625 + 1, kWss625Setup, sizeof kWss625Setup);
}

void VexoSetWSS625Out1(uint8_t on) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "VexoSetWSS625Out1");
  hyxWriteVelxRegByte(kWss625, on ? 5 : 4);
}

void VexoInitTTOut1(void) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "VexoInitTTOut1");
  TeletextSetup(1);
}

void VexoSetTTOut1(uint8_t on) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "VexoSetTTOut1");
  hyxWriteVelxRegDword(kTeletextControl, on ? kTeletextOn : kTeletextOff);
}
