#include <gtest/gtest.h>

#include <thread>

#include "MessageCapture.h"
#include "Utility.h"

namespace {

TEST(Message, LevelsFollowTraceLevels) {
  utiltest::MessageCapture cap;
  trace_levels[5] = 2;
  MSG_TRACE(5, 2, "shown %d\n", 1);
  MSG_TRACE(5, 3, "hidden\n");
  MSG_TRACE(5, -1, "error always\n");
  MSG_TRACE(5, 0, "zero always\n");
  trace_levels[5] = 0;
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].text.find("shown 1"), std::string::npos);
  EXPECT_EQ(lines[0].module, 5);
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_FALSE(cap.Contains("hidden"));
}

TEST(Message, HeaderCarriesFileLineAndFunction) {
  utiltest::MessageCapture cap;
  MSG_TRACE_TAB(8, -1, "text\n");
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.rfind("file:", 0), 0u);
  EXPECT_NE(lines[0].text.find("message_test.cpp ["), std::string::npos);
  EXPECT_NE(lines[0].text.find("func:TestBody\ttext"), std::string::npos);
}

TEST(Message, LinesOfThreadsDoNotMix) {
  utiltest::MessageCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; i++) {
        MessageModule(1);
        MessageLevelInfo(-1);
        Message("thread %d ", t);
        Message("line %d\n", i);
      }
    });
  }
  for (auto& th : threads) th.join();
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& l : lines) EXPECT_NE(l.text.find(" line "), std::string::npos) << l.text;
}

TEST(Message, LongTextIsKeptWhole) {
  utiltest::MessageCapture cap;
  std::string big(5000, 'x');
  MessageModule(0);
  MessageLevelInfo(-1);
  Message("%s\n", big.c_str());
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, big);
}

}  // namespace
