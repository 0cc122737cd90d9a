// Key handling: filters, remaps and the dispatch of keys and notifications.
#include <gtest/gtest.h>

#include "app_fake.h"
#include "pelo_app.h"

namespace {

TEST(Keys, WithoutAUiEveryEventIsConsumedQuietly) {
  appfake::Reset();
  EXPECT_EQ(Pelo_HandleEvent(0x100016), 1);
}

}  // namespace
