/*
 * Turns decoded timings into test input and builds the simulated board the detector tests run on.
 * One timing goes two ways: SignalOf makes the signal the front-end model is driven with, and the
 * row functions make the mode row that should match it, as text. UseRows compiles that text into a
 * database file and opens it through the services, so it has to follow SetUp and precede Record.
 * Tick then runs a pass, and Take collects what the detector reported to the device.
 */
#include "pc_fixture.h"

#include <stdio.h>

#include <cmath>
#include <sstream>

#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "mvb_text.h"
#include "tvtest/tvtest.h"

namespace pctest {

namespace {
const char kPath[] = "/Misc/database.Mvb";

}  // namespace

sim::SyncFrontEndModel::Signal SignalOf(const Timing& t, bool syncOnGreen) {
  sim::SyncFrontEndModel::Signal s;
  s.present = true;
  s.hHz = t.kHz * 1000.0;
  s.vHz = t.hz;  // edid-decode gives the field rate of an interlaced timing
  // Pixels divided by the pixel clock in MHz give microseconds: 96 pixels at 25.175 MHz are about
  // 3.81.
  s.hSyncUs = t.hSync / t.mHz;
  s.vSyncLines = uint16_t(t.vSync);
  s.hPositive = t.hPositive;
  s.vPositive = t.vPositive;
  s.syncOnGreen = syncOnGreen;
  s.progressive = !t.interlaced;
  return s;
}

PcRow PcRowOf(const Timing& t, uint32_t signal, uint32_t frameRate) {
  PcRow r;
  r.signal = signal;
  r.frameRate = frameRate;
  // 200 MHz undivided front-end clock, over 5: 40 units a microsecond.
  r.hSync = uint16_t(std::lround(t.hSync / t.mHz * 40.0));
  r.vSync = uint16_t(t.vSync);
  r.hPositive = t.hPositive;
  r.vPositive = t.vPositive;
  r.hTotal = uint16_t(t.HTotal());
  r.kHz = t.kHz;
  r.hz = t.hz;
  // The row accepts half a kilohertz and one hertz either way, so a line frequency 490 Hz off
  // still matches and one 530 Hz off does not.
  r.kHzLow = t.kHz - 0.5;
  r.kHzHigh = t.kHz + 0.5;
  r.hzLow = t.hz - 1;
  r.hzHigh = t.hz + 1;
  return r;
}

// The order and widths of the fields are the row's binary layout, 74 bytes in all, so a change
// here must follow the detector's reading of it. Both frequencies appear twice, rounded as u16 and
// exact as f64.
std::string PcRowText(const PcRow& r) {
  char text[512];
  snprintf(text, sizeof text,
           "  state {\n    data u32 0x%08X 0x%08X u16 %u %u %u %u u8 %u %u %u %u u16 %u u8 0 f64 %.6f %.6f u8 %u %u "
           "f64 %.6f %.6f %.6f %.6f u8 %u\n  }\n",
           r.signal, r.frameRate, unsigned(std::lround(r.kHz)), unsigned(std::lround(r.hz)), r.hSync, r.vSync,
           r.syncNotCared, r.polarityNotCared, r.hPositive, r.vPositive, r.hTotal, r.kHz, r.hz, r.sog, r.mac,
           r.kHzLow, r.kHzHigh, r.hzLow, r.hzHigh, r.enabled);
  return text;
}

std::string JournalLine(const char* what, uint32_t value) {
  char text[48];
  snprintf(text, sizeof text, "%s %X", what, unsigned(value));
  return text;
}

YPbPrRow YPbPrRowOf(const Timing& t, uint32_t signal, uint32_t frameRate) {
  YPbPrRow r;
  r.signal = signal;
  r.frameRate = frameRate;
  r.hSync = uint16_t(std::lround(t.hSync / t.mHz * 40.0));
  r.vSync = uint16_t(t.vSync);
  r.hPositive = t.hPositive;
  r.vPositive = t.vPositive;
  // Here `hz` is the line frequency in hertz and `mHz` the frame rate in thousandths of a hertz:
  // 15.734 kHz becomes 15734, and 59.94 Hz becomes 59940.
  r.hz = uint32_t(std::lround(t.kHz * 1000.0));
  r.mHz = uint32_t(std::lround(t.hz * 1000.0));
  return r;
}

// The u16 frequencies are cut off by integer division, not rounded as in PcRowText: 59940 gives
// 59.
std::string YPbPrRowText(const YPbPrRow& r) {
  char text[512];
  snprintf(text, sizeof text,
           "  state {\n    data u32 0x%08X 0x%08X u16 %u %u %u %u u8 0 %u %u %u %u"
           " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 u32 %u %u\n  }\n",
           r.signal, r.frameRate, unsigned(r.hz / 1000), unsigned(r.mHz / 1000), r.hSync, r.vSync, r.syncNotCared,
           r.polarityNotCared, r.hPositive, r.vPositive, unsigned(r.hz), unsigned(r.mHz));
  return text;
}

// The order matters: the front-end model is built on the video processor model, which therefore
// has to exist first.
void Board::SetUp() {
  TComponentCommon::ForgetUniqueModules();
  clock.reset(new plat::JumpingClock);
  plat::SetClock(clock.get());
  vp.reset(new sim::VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  vp->WatchAbsolute(kSeparatorMark, 4);
  front.reset(new sim::SyncFrontEndModel(*vp));
  Services::SetUp();
}

void Board::TearDown() {
  database = nullptr;
  Services::TearDown();
  // Goes before the video processor model it was built on; the clock is likewise uninstalled
  // before it is freed.
  front.reset();
  hyxConnTerm();
  vp.reset();
  TComponentCommon::ForgetUniqueModules();
  plat::SetClock(nullptr);
  clock.reset();
}

// A failed assertion returns from this function only and leaves `database` null after a fresh
// SetUp, so callers check it before going on. The marks 0xA0 to 0xA2 let a test tell from the
// register writes which separator state was applied.
void Board::UseRows(const std::string& rowsText, const std::string& ypbprRowsText) {
  char head[1024];
  snprintf(head, sizeof head,
           "description \"PC and component detection test database\"\n"
           "module 0x%X PCModeDetection {\n  state {\n    data u32 0x%X 0x%X u8 0 1 2\n  }\n}\n"
           "module 0x%X DSSModeDetection {\n"
           "  state {\n    register byte 0x%X 0xA0\n  }\n"
           "  state {\n    register byte 0x%X 0xA1\n  }\n"
           "  state {\n    register byte 0x%X 0xA2\n  }\n}\n",
           unsigned(kRecordModule), unsigned(kSeparatorTable), unsigned(kModeList), unsigned(kSeparatorTable),
           unsigned(kSeparatorMark), unsigned(kSeparatorMark), unsigned(kSeparatorMark));
  // Copies the text out, since `head` is reused below for the component record.
  std::string text = head;
  text += "module 0x301 ModeList {\n" + rowsText + "}\n";
  snprintf(head, sizeof head, "module 0x%X YPbPrModeDetection {\n  state {\n    data u32 0x%X 0x%X u8 0 1\n  }\n}\n",
           unsigned(kYPbPrRecordModule), unsigned(kSeparatorTable), unsigned(kYPbPrModeList));
  text += head;
  text += "module 0x401 YPbPrModeList {\n" + ypbprRowsText + "}\n";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mvb::Compile(text, bytes, &error)) << error;
  tvtest::WriteFile(tvtest::Root() + kPath, bytes.data(), bytes.size());
  service->SetStringValue("MvbFile", kPath);
  database = Get<TIHXDHandler>("hyx.hxdhandler");
  ASSERT_NE(nullptr, database);
}

const uint8_t* Board::Record(uint32_t* length) {
  return static_cast<const uint8_t*>(database->GetModuleData(kRecordModule, 0, length));
}

// Holds the display lock around the event, because the pass releases it while it sleeps and takes
// it back.
ZuResult Board::Tick(TIEventHandler* handler) {
  TTMessage tick(MSG_TIMER);
  hyx_vexo_sem_request();
  const ZuResult r = handler->ProcessEvent(&tick);
  hyx_vexo_sem_release();
  return r;
}

// Swapping empties the journal, so each call returns only what was reported since the last one.
std::vector<std::string> Board::Take() {
  std::vector<std::string> out;
  out.swap(device.journal);
  return out;
}

}  // namespace pctest
