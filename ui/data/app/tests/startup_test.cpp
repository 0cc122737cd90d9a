// The UI's start-up on the simulated board: the slots of the description and their data sets.
#include <gtest/gtest.h>

#include "app_fake.h"
#include "pelo_app.h"

namespace {

TEST(Startup, PeriodicEntriesWithoutAUiDoNothing) {
  appfake::Reset();
  Pelo_Update();
  Pelo_UpdateTick();
  Pelo_UpdateEPG();
  EXPECT_EQ(Pelo_CloseOSD(), 0);
  EXPECT_TRUE(appfake::Calls().empty());
}

}  // namespace
