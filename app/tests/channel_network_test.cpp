// The channel service over the real toolkit, selection manager, base and SI libraries on the
// simulated board, playing the stream generator's shared network: a tune through APP_Chan_TuneChan
// becomes the toolkit's tune request, the selection task (run on the test's thread) tunes the
// front end to the stream of the service and ends in Fin on that service.
#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "APP_channel.h"
#include "app_services_fake.h"
#include "channel_internal.h"
#include "network_play.h"
#include "select_testutil.h"
#include "tvtest/tvtest.h"

namespace {

class ChanNetwork : public seltest::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    appsvc::Reset();
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    ASSERT_GE(terrestrial_.size(), 2u);
    // The list a scan of the first two streams left, and the toolkit's terrestrial table from it.
    std::vector<ServiceListInfo> records;
    for (size_t i = 0; i < 2; ++i)
      for (const tsgen::Service& s : terrestrial_[i]->services) records.push_back(seltest::NetworkRecord(*terrestrial_[i], s));
    seltest::Fill(records);
    ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
    saved_ = std::make_unique<TTK_SysInfo>(sysInfo);
    sysInfo.CurSrcID = 113;  // the main window on terrestrial digital (no input table is loaded here)
    Corv_Ttk_SYS_Set_Arib_Network(0);
  }
  void TearDown() override {
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    NetworkTest::TearDown();
    if (saved_) sysInfo = *saved_;
  }

  TTK_ChanStruct ChannelOf(uint16_t service_id) {
    TTK_ChanStruct c{};
    EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, service_id, &c), 0u) << service_id;
    return c;
  }

  std::unique_ptr<TTK_SysInfo> saved_;

  // Runs the selection task's work until it finished the tune of the service.
  bool Tuned(uint16_t service_id) {
    return tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false)) {
          }
          return gSelMngInfo.fSelState == SEL_STAT_TUNE_FINISH && gSelMngInfo.fCurService &&
                 gSelMngInfo.fCurService->service_id == service_id;
        },
        120000);
  }
};

TEST_F(ChanNetwork, ATuneThroughTheChannelServiceReachesAnotherServiceOfTheNetwork) {
  const tsgen::TransportStream& first = *terrestrial_[0];
  const tsgen::TransportStream& second = *terrestrial_[1];
  ASSERT_GE(second.services.size(), 2u);

  TTK_ChanStruct a = ChannelOf(first.services[0].id);
  ASSERT_EQ(APP_Chan_TuneChan(0, &a), 0);
  ASSERT_TRUE(Tuned(first.services[0].id));
  EXPECT_EQ(seltest::g_tuner.tuned, static_cast<uint32_t>(seltest::PhysicalChannel(first.frequency_khz)));
  EXPECT_EQ(APP_Chan_GetServiceId(), first.services[0].id);

  // To the other stream, then to another service of that stream.
  for (const tsgen::Service* s : {&second.services[0], &second.services[1]}) {
    SCOPED_TRACE(s->label);
    TTK_ChanStruct next = ChannelOf(s->id);
    ASSERT_EQ(APP_Chan_TuneChan(0, &next), 0);
    ASSERT_TRUE(Tuned(s->id));
    EXPECT_EQ(seltest::g_tuner.tuned, static_cast<uint32_t>(seltest::PhysicalChannel(second.frequency_khz)));
    EXPECT_EQ(APP_Chan_GetServiceId(), s->id);
    EXPECT_EQ(APP_Chan_GetCurrentPhyNum(), static_cast<uint32_t>(seltest::PhysicalChannel(second.frequency_khz)));
  }
  EXPECT_EQ(APP_Chan_GetChanNumberByServiceID(0, second.services[1].id), seltest::ThreeDigit(second, second.services[1].id));

  // The channel now current again: the banner only, no request reaches the selection task.
  TTK_ChanStruct again = ChannelOf(second.services[1].id);
  const size_t sets = seltest::g_tuner.sets.size();
  const size_t banners = appsvc::CountNotify(0x200004);
  ASSERT_EQ(APP_Chan_TuneChan(0, &again), 0);
  EXPECT_FALSE(Sel_RunOne(false));
  EXPECT_EQ(seltest::g_tuner.sets.size(), sets);
  EXPECT_EQ(appsvc::CountNotify(0x200004), banners + 1);
}

}  // namespace

// The display layer's reset of its remembered tuner state: the channel service asks for it before
// analog tunes only; the program tunes digital services and links no display layer.
extern "C" VDL_RESULT Tuner_ClearTunerInfo(void) { return VDL_OK; }
