// Letter controls over the engine's data slot and binding: one character of a bound string stepped
// round its character set or a table string, digits typed in with the session told first, an empty
// position holding the focus, and the text and timeline following the data.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/letter.h"
#include "recorders.h"
#include "text_recorders.h"

namespace controltest {
namespace {

// The low byte carries the digit: Digit(7) is 0x80000017, and its low byte 0x17 appears in the log
// as 23.
constexpr ControlCommand Digit(int d) { return 0x80000010u + static_cast<unsigned int>(d); }

// A string table of fixed strings (ids from 1).
class FixedStringTable : public PELOObject<IStringTable, FixedStringTable> {
 public:
  explicit FixedStringTable(std::vector<std::u16string> strings) : strings_(std::move(strings)) {}
  unsigned short GetStringCount() override { return static_cast<unsigned short>(strings_.size()); }
  // Id 2 reads strings_[1]; id 0 and ids past the count give null. The pointer leads into
  // strings_, which is not changed after construction, so it stays valid while the table lives.
  const unsigned short* GetString(unsigned short id) override {
    if (id == 0 || id > strings_.size()) return nullptr;
    return reinterpret_cast<const unsigned short*>(strings_[id - 1].c_str());
  }

 private:
  std::vector<std::u16string> strings_;
};

// A resource whose current string table (entry 0) is the given one.
class TableResource : public PELOObject<IResource, TableResource> {
 public:
  explicit TableResource(IStringTable* table) : table_(table) {}
  IStringTable* OpenStringTable(unsigned short index) override { return index == 0 ? static_cast<IStringTable*>(table_) : nullptr; }
  IImage* OpenImage(unsigned short) override { return nullptr; }
  IPalette* OpenPalette(unsigned short) override { return nullptr; }
  IFont* OpenFont(unsigned short) override { return nullptr; }
  IBinary* OpenBinary(unsigned short) override { return nullptr; }
  void SetCurrentStringTable(unsigned short) override {}
  void Close(unsigned short) override {}

 private:
  // Held for the resource's whole life, so OpenStringTable can hand out the same table each time
  // and Close has nothing to do.
  PELOObjPtr<IStringTable> table_;
};

class Letters : public TextControls {
 protected:
  // The low three bits of flags choose the character set; 8 enables up and down, 0x10 enables
  // digit keys. The timeline times are 10 for an empty position and 20 for a filled one.
  Letter* Make(unsigned int flags, unsigned short table = 0, bool bound = true) {
    return Keep<Letter>(peloCreateLetter(resource, 1, listener, Binding(bound), 1, 2, 1, nullptr, text,
                                         new RecordingTimeline(&log, "T"), table, 10, 20, flags));
  }
  // The character at index 1 of the field; 0 for none.
  void Put(char16_t ch) { data->texts[{1, 2}] = std::u16string{u'x', ch, u'y'}; }
  // Put must have run first, since index 1 has to exist. An empty position is a NUL inside a
  // string of three characters, not a shorter string.
  char16_t At() { return data->texts[{1, 2}][1]; }

  PELOObjPtr<TableResource> resource{new TableResource(new FixedStringTable({u"unused", u"ABC", u"Z"}))};
};

// In sets 1 to 3 an empty position goes to the last character on up and the first on down. In set
// 4 a character missing from the string counts as its first: Q in ABC steps up to B and down to C.
// Sets 5 to 7 step the code itself in 16 bits, so 0 down gives 0xFFFF, and a is made A (0x41)
// before stepping down to @ (0x40).
TEST_F(Letters, StepsRoundTheirCharacterSets) {
  struct Case {
    unsigned int set;
    unsigned short table;
    char16_t from;
    ControlCommand command;
    char16_t to;
  } const cases[] = {
      // digits
      {1, 0, u'5', kCommandUp, u'6'},   {1, 0, u'9', kCommandUp, u'0'},   {1, 0, u'0', kCommandDown, u'9'},
      {1, 0, 0, kCommandUp, u'9'},      {1, 0, 0, kCommandDown, u'0'},    {1, 0, u'K', kCommandUp, u'0'},
      // capitals, small letters first made capital
      {2, 0, u'A', kCommandDown, u'Z'}, {2, 0, u'Z', kCommandUp, u'A'},   {2, 0, u'b', kCommandUp, u'C'},
      {2, 0, u'b', kCommandDown, u'A'}, {2, 0, 0, kCommandUp, u'Z'},      {2, 0, 0, kCommandDown, u'A'},
      // digits then capitals
      {3, 0, u'9', kCommandUp, u'A'},   {3, 0, u'A', kCommandDown, u'9'}, {3, 0, u'Z', kCommandUp, u'0'},
      {3, 0, u'0', kCommandDown, u'Z'}, {3, 0, 0, kCommandUp, u'Z'},      {3, 0, 0, kCommandDown, u'0'},
      {3, 0, u'z', kCommandUp, u'0'},
      // the table string ABC
      {4, 2, u'B', kCommandUp, u'C'},   {4, 2, u'C', kCommandUp, u'A'},   {4, 2, u'A', kCommandDown, u'C'},
      {4, 2, u'Q', kCommandUp, u'B'},   {4, 2, u'Q', kCommandDown, u'C'}, {4, 2, u'b', kCommandUp, u'C'},
      // a table of one character, no table, a missing string
      {4, 3, u'Z', kCommandUp, u'Z'},   {4, 3, u'Q', kCommandDown, u'Z'}, {4, 0, u'Q', kCommandUp, u'Q'},
      {4, 9, u'Q', kCommandUp, u'Q'},
      // plain codes (small letters made capital first)
      {5, 0, u'x', kCommandUp, u'Y'},   {7, 0, 0, kCommandDown, 0xFFFF},  {6, 0, u'a', kCommandDown, u'@'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("set " + std::to_string(c.set) + " from " + std::to_string(c.from) +
                 (c.command == kCommandUp ? " up" : " down"));
    Put(c.from);
    Letter* letter = Make(c.set | 8, c.table);
    // The key counts as handled even when the character cannot change, as in set 4 with no table,
    // where Q stays Q.
    EXPECT_TRUE(letter->Command(c.command));
    EXPECT_EQ(At(), c.to);
    held.clear();
  }
}

// A refused key must return false and also leave the character as it was. Right is refused here
// because the position is filled; the next test has the same key on an empty one.
TEST_F(Letters, KeysOutsideTheirOptionsAreLeftToTheForm) {
  struct Case {
    const char* name;
    unsigned int flags;
    bool bound;
    ControlCommand command;
  } const cases[] = {
      {"no character set", 0 | 8 | 0x10, true, kCommandUp},
      {"no character set, digit", 0 | 8 | 0x10, true, Digit(1)},
      {"unbound", 1 | 8 | 0x10, false, kCommandUp},
      {"up without the up-down option", 1 | 0x10, true, kCommandUp},
      {"digit without the digit option", 1 | 8, true, Digit(1)},
      {"left", 1 | 8 | 0x10, true, kCommandLeft},
      {"OK", 1 | 8 | 0x10, true, kCommandOk},
      {"right on a filled position", 1 | 8 | 0x10, true, kCommandRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u'5');
    Letter* letter = Make(c.flags, 0, c.bound);
    EXPECT_FALSE(letter->Command(c.command));
    EXPECT_EQ(At(), u'5');
    held.clear();
  }
}

// Returning true keeps the key from the form. The log holds just the listener's line, so the empty
// position is neither written nor replayed on the timeline.
TEST_F(Letters, RightOnAnEmptyPositionIsHeld) {
  Put(0);
  Letter* letter = Make(1 | 8);
  Take();
  EXPECT_TRUE(letter->Command(kCommandRight));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 4"}));
}

// Flag 0x20 sends the session 4 and flag 0x40 sends it 5; with both set, 4 goes first. The digit
// is stored whatever the character set: 7 goes in as 55 (0x37) even with set 2, the capitals, or
// set 4 with no table.
TEST_F(Letters, ADigitKeyTellsTheSessionBeforeItIsStored) {
  struct Case {
    unsigned int flags;
    Log log;
  } const cases[] = {
      {0x10 | 1, {"OnCommand(1) 23", "char(1,2,1)=55", "T.PlayToTime(20)"}},
      {0x10 | 0x20 | 2, {"OnCommand(1) 23", "session 4 at 5", "char(1,2,1)=55", "T.PlayToTime(20)"}},
      {0x10 | 0x40 | 4, {"OnCommand(1) 23", "session 5 at 5", "char(1,2,1)=55", "T.PlayToTime(20)"}},
      {0x10 | 0x60 | 1, {"OnCommand(1) 23", "session 4 at 5", "session 5 at 5", "char(1,2,1)=55", "T.PlayToTime(20)"}},
  };
  // Runs when the session is told, so it records the character at that moment. The expected "at 5"
  // shows that the old 5 is still stored; a store made earlier would give "at 7".
  session->describe = [this] { return "at " + TextDataSet::Narrow(std::u16string(1, At())); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Put(u'5');
    Letter* letter = Make(c.flags);
    Take();
    EXPECT_TRUE(letter->Command(Digit(7)));
    EXPECT_EQ(At(), 0x37);
    EXPECT_EQ(Take(), c.log);
    held.clear();
  }
}

TEST_F(Letters, TheTextAndTimelineFollowTheData) {
  Put(u'Q');
  Make(1 | 8);
  EXPECT_EQ(text->shown, u"Q");
  Take();
  Put(0);
  // Put writes straight to the data set, so this call is what tells the control. The emptied
  // position is shown as a string of one NUL, not as an empty string, and the timeline goes to 10.
  slot->UpdateItem(1, 2);
  EXPECT_EQ(text->shown, std::u16string(1, u'\0'));
  EXPECT_EQ(Take(), (Log{"T.PlayToTime(10)"}));
  Put(u'3');
  // The data already holds 3, but news of field 3 must not make the control read its own field 2
  // again; the update after it does.
  slot->UpdateItem(1, 3);  // another field
  EXPECT_EQ(Take(), Log{});
  slot->UpdateItem(1, 2);
  EXPECT_EQ(text->shown, u"3");
  EXPECT_EQ(Take(), (Log{"T.PlayToTime(20)"}));
}

// With flag 0x80, gaining the focus tells the listener first, then stores 0, then sends the
// timeline to the empty time, 10. Losing the focus must not clear, or a character just entered
// would be lost.
TEST_F(Letters, ClearOnFocusEmptiesThePosition) {
  Put(u'5');
  Letter* letter = Make(1 | 8 | 0x80);
  Take();
  letter->Focus(true);
  EXPECT_EQ(At(), 0);
  EXPECT_EQ(Take(), (Log{"OnFocus(1)", "char(1,2,1)=0", "T.PlayToTime(10)"}));
  // Losing the focus keeps what is there.
  Put(u'6');
  letter->Focus(false);
  EXPECT_EQ(At(), u'6');
  // Without the option the focus leaves the character.
  Letter* keeping = Make(1 | 8);
  keeping->Focus(true);
  EXPECT_EQ(At(), u'6');
}

TEST_F(Letters, TheListenerHasEveryCommandFirst) {
  Put(u'5');
  Letter* letter = Make(1 | 8);
  // From 5 an up key would normally store 6. With the listener handling it, Command still returns
  // true but the step is skipped.
  listener->handles_ = true;
  EXPECT_TRUE(letter->Command(kCommandUp));
  EXPECT_EQ(At(), u'5');
}

}  // namespace
}  // namespace controltest
