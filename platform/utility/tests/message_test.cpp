/*
 * Checks trace output: which levels pass, what the header holds, how pieces from several threads
 * become whole lines, and how repeated lines are limited. A line is built from a module, a level
 * and one or more Message calls up to a newline, and MessageCapture collects the finished lines.
 * The limiter tests put in a manual clock, because the limiter counts in seconds of platform time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "MessageCapture.h"
#include "MessageLimit.h"
#include "Utility.h"
#include "platform/clock.h"

namespace {

TEST(Message, LevelsFollowTraceLevels) {
  utiltest::MessageCapture cap;
  // With the module's level at 2, a line of level 2 passes and one of level 3 is dropped; 0 and -1
  // pass as well.
  trace_levels[5] = 2;
  MSG_TRACE(5, 2, "shown %d\n", 1);
  MSG_TRACE(5, 3, "hidden\n");
  MSG_TRACE(5, -1, "error always\n");
  MSG_TRACE(5, 0, "zero always\n");
  // The level table is shared by the process, so the entry is set to 0 for the tests that follow.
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
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(lines[0].text.rfind("file:", 0), 0u);
  EXPECT_NE(lines[0].text.find("message_test.cpp ["), std::string::npos);
  // TestBody is the name GoogleTest gives the method that holds a test's code.
  EXPECT_NE(lines[0].text.find("func:TestBody\ttext"), std::string::npos);
}

TEST(Message, LinesOfThreadsDoNotMix) {
  utiltest::MessageCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; i++) {
        // Module, level and the unfinished text must be kept per thread: with shared state, one
        // thread's "thread 1 " could be followed by another's, and the line would lack " line ".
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
  // A direct Message call adds no header, and the captured text leaves out the newline.
  EXPECT_EQ(lines[0].text, big);
}

// A bad-input line repeated at will: one line per kind a second, the next one counts those held.
void BadSection(int n) { MSG_TRACE_LIMITED(3, 0, "bad section %d\n", n); }
void BadFrame(int n) { MSG_TRACE_LIMITED(3, 0, "bad frame %d\n", n); }
// Each test has call sites of its own: a site's record lives as long as the process.
void BadPacket(int n) { MSG_TRACE_LIMITED(3, 0, "bad packet %d\n", n); }

class LimitedMessage : public testing::Test {
 protected:
  void SetUp() override { plat::SetClock(&clock_); }
  // Puts the default clock back before clock_ is destroyed, so the platform keeps no pointer to a
  // dead object.
  void TearDown() override { plat::SetClock(nullptr); }
  std::vector<std::string> Texts(utiltest::MessageCapture& cap) {
    std::vector<std::string> out;
    // Drops the file and line number in front of "func:", which change with each edit. A line
    // without "func:" makes substr throw and fails the test.
    for (const auto& l : cap.Lines()) out.push_back(l.text.substr(l.text.find("func:")));
    return out;
  }
  plat::ManualClock clock_;
};

TEST_F(LimitedMessage, OneLineAKindASecondWithTheCountHeldBack) {
  utiltest::MessageCapture cap;
  clock_.AdvanceMs(5000);
  // At 5000 ms section 0 is printed and 1 to 5 are held; at 5999 number 6 is held too. At 6000
  // number 7 is printed with the count of 6, which starts again from zero, so number 8 at 7000
  // shows no count.
  for (int i = 0; i < 6; i++) BadSection(i);
  BadFrame(0);
  clock_.AdvanceMs(999);
  BadSection(6);
  clock_.AdvanceMs(1);
  BadSection(7);
  BadFrame(1);
  clock_.AdvanceMs(1000);
  BadSection(8);
  const std::vector<std::string> want = {
      "func:BadSection  bad section 0",
      "func:BadFrame  bad frame 0",
      "func:BadSection  (6 more held back) bad section 7",
      "func:BadFrame  bad frame 1",
      "func:BadSection  bad section 8",
  };
  EXPECT_EQ(Texts(cap), want);
}

TEST_F(LimitedMessage, ThreadsShareTheCount) {
  utiltest::MessageCapture cap;
  clock_.AdvanceMs(5000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([] {
      for (int i = 0; i < 250; i++) BadPacket(i);
    });
  }
  // Of the 1000 calls made at the same moment one is printed and 999 are held. Which thread wins
  // is open, so the first text is not compared.
  for (auto& th : threads) th.join();
  clock_.AdvanceMs(1000);
  // Held lines are reported by the next call that gets through, so one more call is needed after
  // the second has passed.
  BadPacket(-1);
  const std::vector<std::string> texts = Texts(cap);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "func:BadPacket  (999 more held back) bad packet -1");
}

}  // namespace
