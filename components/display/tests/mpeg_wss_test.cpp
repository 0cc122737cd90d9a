// The composite output's aspect signalling on the MPEG path: the WSS word, the output encoder's
// inserter set-ups in their write order (with the widths the video-processor model logs) and the
// word handed to the landed demux driver.
#include <fcntl.h>

#include "hyxrt/hyx_board.h"
#include "kshim/control.h"
#include "mpeg_fixture.h"
#include "tsfilter.h"

namespace mpegtest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;

VP::Access B(uint32_t low, uint32_t value) { return VP::WriteAbsolute(0x15028000 + low, value, 1); }
VP::Access W(uint32_t low, uint32_t value) { return VP::WriteAbsolute(0x15028000 + low, value, 4); }

// What the logger "DeviceMPEG" prints while `f` runs, at every level.
template <class F>
std::string LogOf(F f) {
  HYX_Logger* log = MpegLog();
  const EHYXLogLevel before = log ? log->GetLevel() : EHYXLogLevel(HYX_LOG_FATAL);
  HYX_LogManager::ChangeLoggerLevel("DeviceMPEG", HYX_LOG_FINEST);
  testing::internal::CaptureStdout();
  f();
  const std::string text = testing::internal::GetCapturedStdout();
  HYX_LogManager::ChangeLoggerLevel("DeviceMPEG", before);
  return text;
}

uint32_t Word(TVeltraPro* device, uint8_t afd, uint8_t aspect, uint8_t panel, uint32_t preset = 0xABCD) {
  device->SetAFDStyle(afd);
  device->SetAspectCode(aspect);
  device->SetPanelType(panel);
  uint32_t word = preset;
  device->MakeWSSInfo(&word);
  return word;
}

TEST_F(Mpeg, TheAspectGroupByAfdAspectAndPanel) {
  struct Case {
    uint8_t afd;
    uint8_t wide[2];    // 16:9 with panel 0, panel 2
    uint8_t narrow[2];  // 4:3 with panel 0, panel 2
  } cases[] = {
      {8, {1, 1}, {0, 14}},   {9, {1, 1}, {1, 0}},   {10, {13, 13}, {0, 14}}, {11, {8, 8}, {0, 14}},
      {13, {7, 7}, {0, 0}},   {14, {13, 13}, {0, 14}}, {15, {13, 13}, {0, 14}},
  };
  MakeDevice(false);
  for (const Case& c : cases) {
    for (int p = 0; p < 2; p++) {
      const uint8_t panel = p ? 2 : 0;
      EXPECT_EQ(c.wide[p], Word(device, c.afd, 3, panel)) << "AFD " << int(c.afd) << " 16:9 panel " << int(panel);
      EXPECT_EQ(c.narrow[p], Word(device, c.afd, 2, panel)) << "AFD " << int(c.afd) << " 4:3 panel " << int(panel);
      EXPECT_EQ(0u, Word(device, c.afd, 1, panel)) << "AFD " << int(c.afd) << " other aspect";
    }
  }
  // The groups carry the odd parity of their fourth bit (EN 300 294 group 1); the table's 0 does
  // not: it is kept as the set sends it.
  for (const Case& c : cases)
    for (uint8_t group : {c.wide[0], c.wide[1], c.narrow[0], c.narrow[1]})
      if (group) {
        EXPECT_EQ(1, __builtin_popcount(group) % 2) << "AFD " << int(c.afd) << " group " << int(group);
      }
  // A panel type other than 2 takes the first column.
  EXPECT_EQ(14u, Word(device, 10, 2, 2));
  EXPECT_EQ(0u, Word(device, 10, 2, 7));
}

TEST_F(Mpeg, AnAfdOutsideTheTableAt25HzKeepsTheWord) {
  MakeDevice(false);
  std::string log = LogOf([&] { EXPECT_EQ(0xABCDu, Word(device, 12, 3, 2)); });
  EXPECT_NE(std::string::npos, log.find("Invalid ucAFD = c")) << log;
  device->MakeWSSInfo(nullptr);  // nothing to write to
}

TEST_F(Mpeg, The525LineWordAt2997Hz) {
  MakeDevice(false);
  device->SetFramerate(4);
  EXPECT_EQ(0x3Du, Word(device, 12, 3, 2));  // any AFD
  EXPECT_EQ(0x3Cu, Word(device, 8, 2, 2));
  EXPECT_EQ(0x3Du, Word(device, 8, 0, 0));
  // The line standard follows the interlaced column: 50p (code 6) signals as 100 Hz, 525 lines.
  device->SetFramerate(6);
  device->SetProgressive(1);
  EXPECT_EQ(0x3Du, Word(device, 8, 3, 2));
  device->SetFramerate(15);  // the default rate: 625 lines
  EXPECT_EQ(1u, Word(device, 8, 3, 2));
}

const Writes k625 = {B(0xC13, 1), W(0xF00, 0x08601405), W(0xF10, 0x94), W(0xF14, 0), B(0xC13, 1), B(0xE00, 7),
                     B(0xE01, 0x16), B(0xE02, 0x92), B(0xE03, 0), B(0xE04, 0xA2), B(0xE05, 0), B(0xE06, 0),
                     B(0xE07, 0x1A), B(0xE08, 0x80), B(0xE09, 0x61), W(0xF00, 0x88601405), B(0xE00, 5),
                     VP::WriteAbsolute(0x1502883E, 0, 1)};
const Writes k525 = {B(0xC13, 0), W(0xF00, 0x08601405), W(0xF10, 0x94), W(0xF14, 0), B(0xC13, 0), B(0xE80, 7),
                     B(0xE81, 0x13), B(0xE82, 0x14), B(0xE83, 0x97), B(0xE84, 0), B(0xE85, 0xA4), B(0xE86, 0),
                     B(0xE87, 0), B(0xE88, 0x1A), B(0xE89, 0x80), B(0xE8A, 0xD9), B(0xE8B, 0xDE), B(0xE8C, 10),
                     B(0xE8D, 1), W(0xF00, 0x88601405), B(0xE80, 7), VP::WriteAbsolute(0x1502883E, 0, 1)};

const char kDemuxArgs[] =
    "tablefeed_phyaddr=0x02000000 tablefeed_size=0x100000 SECOutputL_num=4 SECOutputL_size=0x10000 "
    "SECOutputM_num=8 SECOutputM_size=0x4000 SECOutputS_num=16 SECOutputS_size=0x1000 "
    "SECBlock4KFilter_num=2 SECBlock4KFilter_size=0x8000 SECBlock1KFilter_num=0 SECBlock1KFilter_size=0x1000";

// With the landed demux driver loaded and its device open.
class MpegDemux : public Mpeg {
 protected:
  void SetUp() override {
    Mpeg::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, kshim::Insmod(kshim_module_tsfilter(), kDemuxArgs));
    loaded = true;
    ASSERT_GE(hyxDemuxInit(), 0);
  }
  void TearDown() override {
    hyxDemuxTerm();
    Mpeg::TearDown();
    if (loaded) kshim::Rmmod("tsfilter");
  }
  bool loaded = false;
};

TEST_F(MpegDemux, BothInsertionsInTheirWriteOrderAndTheDriversRefusalLogged) {
  MakeDevice(false);
  uint32_t word = 1;
  std::string log = LogOf([&] { device->SetWSSInfo(&word); });
  EXPECT_EQ(k625, TakeRegisters());
  EXPECT_NE(std::string::npos, log.find("data = 1")) << log;
  // The landed driver does not take the word: its -1 is logged.
  EXPECT_NE(std::string::npos, log.find("the demux driver refused the word 0x1 (-1)")) << log;

  device->SetFramerate(4);
  word = 0x3D;
  log = LogOf([&] { device->SetWSSInfo(&word); });
  EXPECT_EQ(k525, TakeRegisters());
  EXPECT_NE(std::string::npos, log.find("refused the word 0x3d")) << log;

  // The path follows the scan's rate: 50p is 625 lines here.
  device->SetFramerate(6);
  device->SetProgressive(1);
  device->SetWSSInfo(&word);
  EXPECT_EQ(k625, TakeRegisters());
}

TEST_F(MpegDemux, ActivateSendsTheDefaultAspectsWord) {
  MakeDevice(false);
  const std::string log = LogOf([&] { device->Activate(service); });
  EXPECT_EQ(k625, TakeRegisters());
  EXPECT_NE(std::string::npos, log.find("data = 1")) << log;
}

TEST_F(Mpeg, WithoutADemuxDeviceOrAWordNothingIsWritten) {
  MakeDevice(false);
  ASSERT_LT(hyxGetDemuxHandle(), 0);
  uint32_t word = 1;
  std::string log = LogOf([&] { device->SetWSSInfo(&word); });
  EXPECT_NE(std::string::npos, log.find("Error when open DEMUX driver!")) << log;
  log = LogOf([&] { device->SetWSSInfo(nullptr); });
  EXPECT_NE(std::string::npos, log.find("Void data for WSS.")) << log;
  EXPECT_TRUE(TakeRegisters().empty());
}

TEST_F(Mpeg, TheExportedInserters) {
  VexoInitWSS625Out1();
  EXPECT_EQ((Writes{B(0xC13, 1), B(0xE00, 4), B(0xE01, 0x16), B(0xE02, 0x92), B(0xE03, 0), B(0xE04, 0xA2), B(0xE05, 0),
                    B(0xE06, 0), B(0xE07, 0x1A), B(0xE08, 0x80), B(0xE09, 0x61)}),
            TakeRegisters());
  VexoSetWSS625Out1(1);
  VexoSetWSS625Out1(0);
  EXPECT_EQ((Writes{B(0xE00, 5), B(0xE00, 4)}), TakeRegisters());
  VexoInitTTOut1();
  EXPECT_EQ((Writes{B(0xC13, 1), W(0xF00, 0x08601405), W(0xF10, 0x94), W(0xF14, 0)}), TakeRegisters());
  VexoSetTTOut1(1);
  VexoSetTTOut1(0);
  EXPECT_EQ((Writes{W(0xF00, 0x88601405), W(0xF00, 0x08601405)}), TakeRegisters());
}

}  // namespace
}  // namespace mpegtest
