// Memos over the engine's data slot and binding with a text widget that reports its lines: paging
// and line scrolling, the numbers a linked scroll bar is given, the first line shown again on
// every focus change, and the text's automatic scrolling always or while focused.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/memo.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// A text widget that records what the memo does to it and reports the lines it is told to.
class FakeText : public PELOObject<pelotest::TextStandIn, FakeText> {
 public:
  explicit FakeText(Log* log) : log_(log) {}
  void SetText(const void* data, unsigned int bytes, TextEncoding encoding, ITextFormater* formatter) override {
    const auto* units = static_cast<const char16_t*>(data);
    std::string text;
    for (unsigned int i = 0; encoding == TextEncodingUnicode && i < bytes / 2; i++)
      text += static_cast<char>(units[i]);
    log_->push_back("T.text(" + text + (formatter ? ",formatter)" : ")"));
  }
  void SetStartLine(int line) override {
    start = line;
    log_->push_back("T.start(" + std::to_string(line) + ")");
  }
  void SetScrollEnable(bool on) override { log_->push_back(on ? "T.scroll on" : "T.scroll off"); }
  void SetScrollInterval(int a, int b) override {
    log_->push_back("T.interval(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void SetScrollSpeed(int a, int b) override {
    log_->push_back("T.speed(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void SetScrollWait(unsigned int w) override { log_->push_back("T.wait(" + std::to_string(w) + ")"); }
  unsigned int GetTotalLines() override { return total; }
  unsigned int GetPageLines() override { return page; }

  unsigned int total = 12;
  unsigned int page = 5;
  int start = 0;

 private:
  Log* log_;
};

// A data set whose item 1, field 2 is a text.
class TextDataSet : public LimitedDataSet {
 public:
  explicit TextDataSet(Log* log) : LimitedDataSet(log) {}
  const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) override {
    const std::u16string& s = item == 1 && field == 2 ? text : empty;
    if (bytes) *bytes = static_cast<unsigned int>(s.size() * 2);
    if (encoding) *encoding = TextEncodingUnicode;
    return s.c_str();
  }
  std::u16string text = u"twelve lines";
  std::u16string empty;
};

class Memos : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  Memo* Make(unsigned int flags, bool withText = true, IControlListener* to = nullptr) {
    text = withText ? new FakeText(&log) : nullptr;
    memo = static_cast<Memo*>(peloCreateMemo(nullptr, 5, to, binding, 1, 2, new ScrollAnimation(&log), text, 3, 4,
                                             -1, -2, 700, flags));
    held = memo;
    return memo;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }

  Log log;
  PELOObjPtr<TextDataSet> data{new TextDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  PELOObjPtr<FakeText> text;
  PELOObjPtr<IControl> held;
  Memo* memo = nullptr;
};

struct Step {
  ControlCommand command;
  bool moves;
  int line;
};

TEST_F(Memos, ScrollingByPagesAndByLines) {
  struct Case {
    const char* name;
    unsigned int flags;
    unsigned int total, page;
    int from;
    std::vector<Step> steps;
  } cases[] = {
      {"pages",
       0x4,
       12,
       5,
       0,
       {{kCommandDown, true, 5},
        {kCommandDown, true, 10},
        {kCommandDown, false, 10},
        {kCommandUp, true, 5},
        {kCommandUp, true, 0},
        {kCommandUp, false, 0}}},
      {"pages 0x6", 0x6, 12, 5, 0, {{kCommandDown, true, 5}, {kCommandDown, true, 10}, {kCommandDown, false, 10}}},
      // Down at the end goes back to the start of the last page.
      {"lines", 0x2, 12, 5, 9, {{kCommandDown, true, 10}, {kCommandDown, true, 11}, {kCommandDown, true, 10}}},
      {"lines up", 0x2, 12, 5, 1, {{kCommandUp, true, 0}, {kCommandUp, false, 0}}},
      // A text of exactly two pages never pages on to an empty third.
      {"whole pages", 0x4, 10, 5, 0, {{kCommandDown, true, 5}, {kCommandDown, false, 5}}},
      // No lines per page: pages stay put; lines stop at the last line.
      {"no page", 0x4, 12, 0, 0, {{kCommandDown, false, 0}, {kCommandUp, false, 0}}},
      {"no page, lines", 0x2, 3, 0, 1, {{kCommandDown, true, 2}, {kCommandDown, false, 2}}},
      {"empty", 0x4, 0, 5, 0, {{kCommandDown, false, 0}}},
      {"no keys", 0x1, 12, 5, 0, {{kCommandDown, false, 0}}},
      {"other keys", 0x4, 12, 5, 0, {{kCommandLeft, false, 0}, {kCommandOk, false, 0}}},
  };
  for (const Case& c : cases) {
    Make(c.flags);
    text->total = c.total;
    text->page = c.page;
    // The cases that start further down scroll by lines, and walk there.
    for (int line = 0; line < c.from; line++) ASSERT_TRUE(memo->Command(kCommandDown)) << c.name;
    for (const Step& step : c.steps) {
      EXPECT_EQ(memo->Command(step.command), step.moves) << c.name << " " << (step.command & 0xF);
      EXPECT_EQ(memo->GetStartLine(), step.line) << c.name;
      EXPECT_EQ(text->start, step.line) << c.name;
    }
  }
}

// The entries of the log that begin with one of the prefixes.
Log Only(const Log& log, std::initializer_list<const char*> prefixes) {
  Log kept;
  for (const std::string& entry : log)
    for (const char* prefix : prefixes)
      if (entry.rfind(prefix, 0) == 0) {
        kept.push_back(entry);
        break;
      }
  return kept;
}

TEST_F(Memos, TheScrollBarIsGivenTheLinesShown) {
  Make(0x4);
  PELOObjPtr<IControl> bar(peloCreateScrollBar(nullptr, 7, nullptr, nullptr, 0, 0, nullptr,
                                               new PositionTimeline(&log, "pos"), new PositionTimeline(&log, "size"),
                                               0));
  memo->Link(kLinkScrollBar, bar);
  Take();
  memo->Install(nullptr);
  // Installed: the text is read and the bar told 0, 11, 5 and line 0.
  EXPECT_EQ(Only(Take(), {"T.", "pos.", "size."}),
            (Log{"T.text(twelve lines)", "pos.JumpTo(0,11)", "size.JumpTo(4,11)"}));
  EXPECT_TRUE(memo->Command(kCommandDown));
  EXPECT_TRUE(memo->Command(kCommandDown));
  // The thumb stops where the last full page begins (line 7 of 11).
  EXPECT_EQ(Take(), (Log{"T.start(5)", "pos.JumpTo(5,11)", "size.JumpTo(4,11)", "T.start(10)", "pos.JumpTo(7,11)",
                         "size.JumpTo(4,11)"}));
  // A refresh replaces the text and keeps the line.
  data->text = u"other";
  slot->Update();
  EXPECT_EQ(Only(Take(), {"T.", "pos.", "size."}), (Log{"T.text(other)", "pos.JumpTo(7,11)", "size.JumpTo(4,11)"}));
  EXPECT_EQ(memo->GetStartLine(), 10);
  // Focusing shows the first line again, and the bar follows; blurring at line 0 tells it nothing new.
  memo->Focus(true);
  EXPECT_EQ(Only(Take(), {"T.", "pos.", "size."}), (Log{"T.start(0)", "pos.JumpTo(0,11)", "size.JumpTo(4,11)"}));
  memo->Focus(false);
  EXPECT_EQ(Only(Take(), {"T.", "pos.", "size."}), (Log{"T.start(0)"}));
}

TEST_F(Memos, RefreshesOnlyForItsOwnValue) {
  Make(0x4);
  memo->Install(nullptr);
  struct Case {
    int item, field;
    bool refreshes;
  } cases[] = {{1, 2, true}, {0, 2, false}, {1, 0, false}};
  for (const Case& c : cases) {
    Take();
    slot->UpdateItem(c.item, c.field);
    EXPECT_EQ(Only(Take(), {"T.text"}).size(), c.refreshes ? 1u : 0u) << c.item << "," << c.field;
  }
}

TEST_F(Memos, AutomaticScrolling) {
  struct Case {
    unsigned int flags;
    bool withText;
    Log made, focused, blurred;
  } cases[] = {
      {0x8, true, {"T.interval(3,4)", "T.speed(-1,-2)", "T.wait(700)"}, {"T.scroll on"}, {"T.scroll off"}},
      {0x10, true, {"T.scroll on", "T.interval(3,4)", "T.speed(-1,-2)", "T.wait(700)"}, {}, {}},
      {0x18, true, {"T.interval(3,4)", "T.speed(-1,-2)", "T.wait(700)"}, {}, {}},
      {0, true, {"T.interval(3,4)", "T.speed(-1,-2)", "T.wait(700)"}, {}, {}},
      // Without a text widget the settings go to the memo's layer.
      {0x8, false, {"L.interval(3,4)", "L.speed(-1,-2)", "L.wait(700)"}, {"L.scroll on"}, {"L.scroll off"}},
      {0x10, false, {"L.scroll on", "L.interval(3,4)", "L.speed(-1,-2)", "L.wait(700)"}, {}, {}},
  };
  const auto scrolling = {"T.scroll", "T.interval", "T.speed", "T.wait", "L.scroll", "L.interval", "L.speed",
                          "L.wait"};
  for (const Case& c : cases) {
    Take();
    Make(c.flags | 0x1, c.withText);
    EXPECT_EQ(Only(Take(), scrolling), c.made) << std::hex << c.flags;
    memo->Focus(true);
    EXPECT_EQ(Only(Take(), scrolling), c.focused) << std::hex << c.flags;
    memo->Focus(false);
    EXPECT_EQ(Only(Take(), scrolling), c.blurred) << std::hex << c.flags;
  }
}

TEST_F(Memos, TheListenerComesFirstAndATextlessMemoAnswersNoKeys) {
  PELOObjPtr<RecordingListener> listener(new RecordingListener(&log));
  listener->handles_ = true;
  Make(0x4, true, listener);
  Take();
  EXPECT_TRUE(memo->Command(kCommandDown));
  EXPECT_EQ(Take(), Log{"OnCommand(5) 2"});
  EXPECT_EQ(memo->GetStartLine(), 0);
  listener->handles_ = false;
  EXPECT_TRUE(memo->Command(kCommandDown));
  EXPECT_EQ(memo->GetStartLine(), 5);

  Make(0x4, false);
  memo->Install(nullptr);
  EXPECT_FALSE(memo->Command(kCommandDown));
  EXPECT_TRUE(memo->IsStatic());
  Make(0x1, false);
  EXPECT_FALSE(memo->IsStatic());
  EXPECT_EQ(memo->GetClassID(), static_cast<unsigned int>(ControlClassMemo));
}

}  // namespace
}  // namespace controltest
