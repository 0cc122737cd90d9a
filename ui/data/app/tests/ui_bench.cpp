/*
 * Brings the UI up for one test and puts the process back afterwards. SetUp must run before Start,
 * since it chooses the work folder that Start writes the description into and then enters. Log
 * lines pass through Sink into log_, and TakeLog and TakeLogWith both drain that one list.
 */
#include "ui_bench.h"

#include <limits.h>

#include "pelo_app.h"
#include "pelo_startup.h"
#include "tvtest/tvtest.h"

#include "ozmo.h"

namespace apptest {

const std::vector<std::string> kSlotNames = {
    "DataChannel", "DataAudio", "DataVideo", "DataTime", "DataScan", "DataArea", "DataVariable", "DataMail",
    "DataBoardInfo", "DataProgramSearchDate", "DataProgramSearch", "DataPSResult", "DataMediaOption", "DataStatus",
    "DataSetup", "DataScreen", "DataSourceMP", "DataBanner", "DataMessageBox",
    // the guide's, after the user-control factory
    "DataCurEvtCont", "DataDEPGCurSrc", "DataEPGDate", "DataEPGCtrlInfo", "DataFacHotKey", "DataEPGHour",
    "DataEPGSerlist", "DataEPGDetail",
    // the factory menu's, after the description's start-up
    "DataFactory", "DataFactoryWB", "DataFactoryValueCurve"};

pelotest::OsdFile Description(const std::vector<std::string>& slots) {
  pelotest::OsdFile osd;
  osd.colourMode = 5;
  osd.slots = slots;
  return osd;
}

void WriteDescription(const std::string& folder, const pelotest::OsdFile& osd) {
  const pelotest::Bytes bytes = pelotest::BuildOsdFile(osd);
  tvtest::WriteFile(folder + "/Res/osd.bin", bytes.data(), bytes.size());
  const pelotest::Bytes index = pelotest::BuildResourceIndex({{"bin", "osd.bin"}});
  tvtest::WriteFile(folder + "/Res/resource.rs", index.data(), index.size());
}

void UiBench::SetUp() {
  static bool engine_started = false;
  if (!engine_started) {
    Pelo_Initialize();  // once a process, as the program does
    engine_started = true;
  }
  appfake::Reset();
  peloapp::SetSlotMakerForTest(nullptr);
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  previous_folder_ = here;
  folder_ = tvtest::Root() + "/work";
  // The level is global to the process, so the old value is kept for TearDown to put back.
  previous_level_ = trace_levels[3];
  trace_levels[3] = 1;
  MessageSetSink(&UiBench::Sink, this);
}

void UiBench::TearDown() {
  // Detached first: the sink holds a pointer to this fixture, which is destroyed after the test,
  // and lines logged by the clean-up below stay out of log_.
  MessageSetSink(nullptr, nullptr);
  trace_levels[3] = previous_level_;
  peloapp::SetSlotMakerForTest(nullptr);
  _OSD = nullptr;  // the root object and every data set on its slots go
  for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
  EXPECT_EQ(chdir(previous_folder_.c_str()), 0);
}

void UiBench::Start(const pelotest::OsdFile& osd) {
  WriteDescription(folder_, osd);
  // A failed assertion leaves only Start, so the start-up is skipped but the calling test carries
  // on.
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Pelo_AppInitialize(0, 0, 960, 540, 8);
}

void UiBench::Sink(int module, int, const char* line, void* context) {
  if (module != 3) return;
  std::string text = line;
  // Drop the "file:%s [%d] func:%s  " header.
  const size_t body = text.find("  ");
  // "file:a.c [12] func:f  ready" becomes "ready": the first double space ends the header. A line
  // without the prefix or without a double space is kept whole.
  if (text.compare(0, 5, "file:") == 0 && body != std::string::npos) text = text.substr(body + 2);
  static_cast<UiBench*>(context)->log_.push_back(text);
}

std::vector<std::string> UiBench::TakeLog() {
  std::vector<std::string> out;
  out.swap(log_);
  return out;
}

std::vector<std::string> UiBench::TakeLogWith(const std::string& part) {
  std::vector<std::string> out;
  // TakeLog empties the list, so lines without `part` are lost to later calls too.
  for (const std::string& line : TakeLog())
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

}  // namespace apptest
