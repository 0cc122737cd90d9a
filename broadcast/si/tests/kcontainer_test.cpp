#include "k_container.h"
#include <gtest/gtest.h>
TEST(K, Builds) { EXPECT_EQ(k_malloc(0), nullptr); }
