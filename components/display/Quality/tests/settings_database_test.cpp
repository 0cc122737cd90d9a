// The fixture's settings database: the road the dynamic items take to their parameters (a filter
// of channel and signal, the state it selects, its index, its data block and its 32-bit value),
// with module writes recorded.
#include <gtest/gtest.h>

#include "quality_fixture.h"

namespace qualitytest {
namespace {

using SettingsDatabase = Quality;

const char kText[] = R"(
description "Quality test database"
attribute 0x0001 Channel
attribute 0x0002 Signal
item 0x00010014 HDMI
item 0x00020014 1080i
item 0x00020015 1080p
module 0x40 SRES {
  state {
    select Channel.HDMI Signal.1080i
    data u32 0x00000102 u8 9
  }
  state {
    select Channel.HDMI Signal.1080p
    data u32 0x00000304
  }
}
)";

TEST_F(SettingsDatabase, AFilterSelectsAStateWhoseDataAndValueTheItemsRead) {
  ASSERT_TRUE(handler->LoadDatabase(kText));
  TIHXDHandler* h = handler;
  TIHXDFilter* filter = h->CreateFilter();
  ASSERT_NE(nullptr, filter);
  filter->AddCondition(1, 0x10014);
  filter->AddCondition(2, 0x20015);
  TIHXDModule* module = h->GetModule(0x40);
  ASSERT_NE(nullptr, module);
  TIHXDState* state = module->SelectByFilter(filter);
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(1u, state->GetStateIndex());
  uint32_t length = 0;
  const uint8_t* data = static_cast<const uint8_t*>(h->GetModuleData(0x40, state->GetStateIndex(), &length));
  ASSERT_EQ(4u, length);
  EXPECT_EQ(0x04, data[3]);
  uint32_t value = 0;
  EXPECT_EQ(ZU_OK, module->GetInstance()->GetStateData(0, &value));
  EXPECT_EQ(0x102u, value);
  EXPECT_EQ(nullptr, h->GetModuleData(0x40, 2, &length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(nullptr, h->GetModule(0x41));

  EXPECT_EQ(1, h->WriteModuleFilter(0x40, filter));
  EXPECT_EQ(std::vector<std::string>{"write-filter 64 65556 131093"}, handler->journal);
  filter->Release();
}

}  // namespace
}  // namespace qualitytest
