#include "network_play.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "arib_text.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace seltest {
namespace {

constexpr uint32_t kUhf13Khz = 473143;
constexpr uint32_t kBs1IfKhz = 1049480;  // BS-1's first IF; the odd BS channels stand 38.36 MHz apart
constexpr uint32_t kBsStepKhz = 38360;

// The first IF of an odd BS channel.
uint32_t BsIfKhz(uint32_t channel) { return kBs1IfKhz + (channel - 1) / 2 * kBsStepKhz; }

const sim::ChannelMap* g_map = nullptr;
basetest::BaseBoard* g_board = nullptr;

// Tuner types 3 terrestrial, 4 and 5 BS.
void Play(uint32_t type, uint32_t channel) {
  const sim::ChannelMapEntry* e = nullptr;
  if (type == 3) e = g_map->Find({sim::DeliverySystem::kTerrestrial}, CentreKhz(channel), 250);
  else if (type == 4 || type == 5) e = g_map->Find({sim::DeliverySystem::kBs}, BsIfKhz(channel), 2000);
  else return;
  sim::TsSource& source = g_board->board().source();
  source.Stop();
  if (!e) return;
  source.SetData(tvtest::ReadFile(e->file));
  // As a broadcast reaches the set: each section is handled by the SI library before the next comes
  // (its table queue is served in order, so a mark passed means every section before it was). The
  // wait gives way to the next tune, which stops the stream, and holds none of the library's locks.
  source.SetSettle({[](uint32_t* mark) { return Corv_Si_Arib_PostTableMark(mark) == SI_OK; },
                    [](uint32_t mark) { return Corv_Si_Arib_TableMarkPassed(mark) == 1; },
                    &Corv_Si_Arib_TableMarkPoint()});
  ASSERT_TRUE(source.Start(sim::TsSource::Pace::kSettled, true));
}

}  // namespace

int PhysicalChannel(uint32_t khz) { return 13 + static_cast<int>((khz + 3000 - kUhf13Khz) / 6000); }
uint32_t CentreKhz(uint32_t channel) { return kUhf13Khz + (channel - 13) * 6000; }

uint16_t ThreeDigit(const tsgen::TransportStream& ts, uint16_t id) {
  return static_cast<uint16_t>((id & 7) + 1 + 200 * ((id >> 7) & 3) + 10 * ts.remote_key);
}

std::vector<uint8_t> Name(const tsgen::Service& s) {
  std::vector<uint8_t> name;
  std::string error;
  EXPECT_TRUE(tsgen::EncodeAribText(s.name, &name, &error)) << error;
  if (name.size() > 20) name.resize(20);
  return name;
}

ServiceListInfo NetworkRecord(const tsgen::TransportStream& ts, const tsgen::Service& s) {
  ServiceListInfo r = Record(static_cast<uint8_t>(PhysicalChannel(ts.frequency_khz)), ts.id, s.id, ThreeDigit(ts, s.id),
                             0, ts.remote_key, ts.network_id);
  r.service_type = s.type;
  const std::vector<uint8_t> name = Name(s);
  std::memcpy(r.service_name, name.data(), name.size());
  r.servicenamelen = static_cast<uint8_t>(name.size());
  return r;
}

NetworkPlay::NetworkPlay(const sim::ChannelMap& map, basetest::BaseBoard* board) {
  for (const sim::ChannelMapEntry& e : map.channels())
    if (e.system == sim::DeliverySystem::kTerrestrial) g_tuner.channels[PhysicalChannel(e.frequency_khz)] = {};
  g_map = &map;
  g_board = board;
  g_tuner.on_tune = Play;
}

NetworkPlay::~NetworkPlay() {
  g_board->board().source().Stop();
  g_board->board().source().SetSettle({});
  g_tuner.on_tune = nullptr;
  g_map = nullptr;
  g_board = nullptr;
}

void NetworkTest::SetUp() {
  SelTest::SetUp();
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &network_, &error)) << error;
  ASSERT_TRUE(map_.Load(TV_TEST_NETWORK_DIR "/channels.map", &error)) << error;
  BeforeBoard();
  StartBoard();
  play_ = std::make_unique<NetworkPlay>(map_, board_.get());
  for (const tsgen::TransportStream& ts : network_.streams)
    if (ts.system == tsgen::System::kTerrestrial) terrestrial_.push_back(&ts);
}

void NetworkTest::TearDown() {
  play_.reset();
  SelTest::TearDown();
  Chan_Arib_RmServicesInFlash();
  Base_TotReset();
  Base_SdtReset();
  ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
}

bool NetworkTest::Tuned(uint16_t service_id) {
  return tvtest::WaitFor(
      [&] {
        while (Sel_RunOne(false)) {
        }
        return gSelMngInfo.fSelState == SEL_STAT_TUNE_FINISH && gSelMngInfo.fCurService &&
               gSelMngInfo.fCurService->service_id == service_id;
      },
      120000);
}

}  // namespace seltest
