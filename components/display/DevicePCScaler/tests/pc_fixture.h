// The PC and component detectors on the simulated board: the video processor with its analog sync
// front end, the real attribute-database handler over a settings database compiled in the test
// (mode lists built from the standard timings edid-decode gives), a device that journals what the
// detector reports, and a clock whose sleeps pass at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/hxd_handler.h"
#include "edid_timing.h"
#include "platform/clock.h"
#include "services_fixture.h"
#include "sim/sync_front_end.h"
#include "sim/video_processor.h"

namespace pctest {

// A timing as edid-decode lists it ("edid-decode --dmt 0x10", "edid-decode --vic 5").
struct Timing : displaytest::EdidTiming {
  unsigned HTotal() const { return hActive + hFront + hSync + hBack + 2 * hBorder; }
};
using displaytest::EdidDecode;
// The front end's signal of a timing.
sim::SyncFrontEndModel::Signal SignalOf(const Timing& t, bool syncOnGreen = false);

// A PC mode-list row as the database text writes it.
struct PcRow {
  uint32_t signal = 0, frameRate = 0x3000B;
  uint16_t hSync = 0, vSync = 0;
  uint8_t syncNotCared = 0, polarityNotCared = 0, hPositive = 0, vPositive = 0;
  uint16_t hTotal = 0;
  double kHz = 0, hz = 0;
  uint8_t sog = 0, mac = 0;
  double kHzLow = 0, kHzHigh = 0, hzLow = 0, hzHigh = 0;
  uint8_t enabled = 1;
};
// The row of a standard timing: the H sync width in the detector's 25 ns units.
PcRow PcRowOf(const Timing& t, uint32_t signal, uint32_t frameRate);
std::string PcRowText(const PcRow& row);

// Every call a detector makes on its device, in order: "rate 3000B", "sog 130001", "cur 3",
// "std 3", "flag 1", "signal 20040" (hexadecimal).
std::string JournalLine(const char* what, uint32_t value);

template <class Interface>
class JournalDevice : public Interface {
 public:
  std::vector<std::string> journal;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  const char* GetDeviceName() override { return "journal"; }
  uint32_t GetDeviceID() override { return 0; }
  ZuResult Enable(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult Disable(EOutputType) override { return ZU_OK; }
  uint32_t GetChannel() override { return 0; }
  uint32_t GetCVBSOutInputChannel() override { return 0; }
  ZuResult SetChannel(uint32_t) override { return ZU_OK; }
  uint32_t GetSignal() override { return 0; }
  ZuResult SetSignal(uint32_t signal) override {
    journal.push_back(JournalLine("signal", signal));
    return ZU_OK;
  }
  ZuResult SetSignalName(uint32_t) override { return ZU_OK; }
  uint32_t GetFramerate() override { return 0; }
  ZuResult SetFramerate(uint32_t rate) override {
    journal.push_back(JournalLine("rate", rate));
    return ZU_OK;
  }
  uint32_t GetStyle(EOutputType) override { return 0; }
  ZuResult SetStyle(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult SetCustomWindowParameter(uint8_t, void*) override { return ZU_OK; }
  ZuResult GetDispHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetSignalTiming(void*, uint8_t) override { return ZU_OK; }
  uint8_t IsProgressiveSignal() override { return 1; }
  ZuResult SetWindow() override { return ZU_OK; }
  uint32_t GetHTotal() override { return 0; }
  uint32_t GetVTotal() override { return 0; }
  uint8_t IsAutoStyle(EOutputType) override { return 0; }
  ZuResult EnableAutoStyle(uint8_t) override { return ZU_OK; }
  uint32_t GetDefaultSignal() override { return 0; }
  uint32_t GetDefaultFrameRate() override { return 0x3000B; }
  void SetImageModeStatus(EOutputType, uint8_t) override {}
  uint8_t GetImageModeStatus(EOutputType) override { return 0; }
  uint8_t GetSignalSyncStatus() override { return 0; }
  uint8_t GetSignalSyncPolarity(EOutputType) override { return 0; }
};

class JournalPCDevice : public JournalDevice<TIDevicePCScaler> {
 public:
  ZuResult EnableAutophase(uint8_t) override { return ZU_OK; }
  ZuResult SetPhase(uint8_t) override { return ZU_OK; }
  uint8_t GetPhase() override { return 0; }
  ZuResult SetPLL(uint32_t) override { return ZU_OK; }
  uint32_t GetPLL() override { return 0; }
  void SetSOG(uint32_t syncType) override { journal.push_back(JournalLine("sog", syncType)); }
  uint32_t GetSOG() override { return 0; }
  void SetCurSyncPolarity(uint8_t polarity) override { journal.push_back(JournalLine("cur", polarity)); }
  uint8_t GetCurSyncPolarity() override { return 0; }
  void SetStdSyncPolarity(uint8_t polarity) override { journal.push_back(JournalLine("std", polarity)); }
  uint8_t GetStdSyncPolarity() override { return 0; }
  uint32_t GetDefaultSOG() override { return 0x130001; }
  void SetStdSignalFlag(uint8_t flag) override { journal.push_back(JournalLine("flag", flag)); }
  uint8_t SaveAutoPosWin(TWindow*) override { return 0; }
  uint8_t SetPCWinAdjust(uint32_t, uint32_t, TPCWinAdjust*) override { return 0; }
  uint8_t GetStdSignalFlag() override { return 0; }
};

class JournalHDDevice : public JournalDevice<TIDeviceHDScaler> {
 public:
  ZuResult SetHDGoParvo(uint8_t) override { return ZU_OK; }
  uint8_t GetHDGoParvo() override { return 0; }
  uint8_t GetPhase() override { return 0; }
  ZuResult SetPhase(uint8_t) override { return ZU_OK; }
  uint16_t GetPLL() override { return 0; }
  ZuResult SetPLL(uint16_t) override { return ZU_OK; }
  TIWSS* GetWSS() override { return nullptr; }
};

// A component mode-list row as the database text writes it.
struct YPbPrRow {
  uint32_t signal = 0, frameRate = 0x3000B;
  uint16_t hSync = 0, vSync = 0;
  uint8_t syncNotCared = 0, polarityNotCared = 0, hPositive = 0, vPositive = 0;
  uint32_t hz = 0;   // line frequency, Hz
  uint32_t mHz = 0;  // field or frame frequency, millihertz
};
YPbPrRow YPbPrRowOf(const Timing& t, uint32_t signal, uint32_t frameRate);
std::string YPbPrRowText(const YPbPrRow& row);

class Board : public systest::Services {
 protected:
  static const uint32_t kRecordModule = 0x300;
  static const uint32_t kModeList = 0x301;
  static const uint32_t kSeparatorTable = 0x310;
  static const uint32_t kYPbPrRecordModule = 0x400;
  static const uint32_t kYPbPrModeList = 0x401;
  // The separator table's states write 0xA0 + state to this chip register.
  static const uint32_t kSeparatorMark = 0x1B000100;

  void SetUp() override;
  void TearDown() override;
  // Compiles the database with these mode-list rows (text of states) and makes the handler.
  void UseRows(const std::string& rowsText, const std::string& ypbprRowsText = "");
  TIHXDHandler* Database() { return database; }
  // The construction record (state 0 of the record module) and its length.
  const uint8_t* Record(uint32_t* length);
  // One timer tick under the display lock, as the timer service delivers it.
  ZuResult Tick(TIEventHandler* handler);
  // The journal since the last call, emptied.
  std::vector<std::string> Take();

  std::unique_ptr<plat::JumpingClock> clock;
  std::unique_ptr<sim::VideoProcessorModel> vp;
  std::unique_ptr<sim::SyncFrontEndModel> front;
  TIHXDHandler* database = nullptr;
  JournalPCDevice device;
  JournalHDDevice hdDevice;
};

}  // namespace pctest
