// Edits over the engine's data slot and binding: which keys each character mode takes, the text
// written back to the field, what the text widget shows (plain, masked, padded, by its end), the
// OK a full edit passes to its session, and typing that continues a text changed elsewhere.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/edit.h"
#include "recorders.h"
#include "text_recorders.h"

namespace controltest {
namespace {

// Key codes differ only in their low bits: digits run from 0x10 to 0x19, capitals from 0x20 to
// 0x39, small letters from 0x40 to 0x59. The listener's log prints those low bits in decimal, so
// Digit(1) appears as 17 and Digit(4) as 20.
constexpr ControlCommand Digit(int d) { return 0x80000010u + static_cast<unsigned int>(d); }
constexpr ControlCommand Capital(char c) { return 0x80000020u + static_cast<unsigned int>(c - 'A'); }
constexpr ControlCommand Small(char c) { return 0x80000040u + static_cast<unsigned int>(c - 'a'); }

class Edits : public TextControls {
 protected:
  // The creator takes mask and fill before the options, while Make takes the options second so
  // that most tests can omit the rest. The edit is bound to item 1, field 2. The returned pointer
  // must not be used after held.clear().
  Edit* Make(unsigned int display, unsigned int options, unsigned short mask = 0, unsigned short fill = 0,
             bool bound = true) {
    return Keep<Edit>(peloCreateEdit(nullptr, 1, listener, Binding(bound), 1, 2, nullptr, text, display, mask, fill,
                                     options));
  }
  // Writing through this reference does not tell an existing edit. Set the field before Make, or
  // call slot->UpdateItem(1, 2) afterwards.
  std::u16string& Field() { return data->texts[{1, 2}]; }
};

TEST_F(Edits, CharacterModesTakeTheirKeys) {
  struct Case {
    const char* name;
    // Here 1 is digit mode and 2 letter mode, and 8 lets digits in. So 9 takes digits, 3 | 8 takes
    // both kinds, and 8 alone takes nothing.
    unsigned int options;
    unsigned int display;
    std::u16string start;
    std::vector<ControlCommand> commands;
    // One answer per command. True means the edit claimed the key, not that the text changed:
    // letter mode answers true to Digit(3) and leaves the field empty, so the field is checked
    // separately.
    std::vector<bool> answers;
    std::u16string field;
  } const cases[] = {
      {"digits without the digit option take nothing", 1, 4, u"", {Digit(1), Digit(2), kCommandLeft},
       {false, false, false}, u""},
      {"digits up to the capacity", 9, 4, u"", {Digit(1), Digit(2), Digit(3), Digit(4), Digit(5)},
       {true, true, true, true, false}, u"1234"},
      {"digit mode takes no letters and no directions", 9, 4, u"", {Capital('A'), kCommandDown, kCommandRight},
       {false, false, false}, u""},
      {"left takes back the last digit", 9, 4, u"", {Digit(7), Digit(8), kCommandLeft}, {true, true, true}, u"7"},
      {"left on an empty edit", 9, 4, u"", {kCommandLeft}, {false}, u""},
      {"letters, capital and small", 2, 4, u"", {Capital('B'), Small('b'), Capital('Z'), Small('z')},
       {true, true, true, true}, u"BbZz"},
      {"letter mode claims a direction while there is room", 2, 4, u"", {Capital('B'), kCommandDown},
       {true, true}, u"B"},
      {"letter mode takes no digits", 2, 4, u"", {Digit(3)}, {true}, u""},
      {"a full letter edit lets directions go", 2, 2, u"", {Small('a'), Small('b'), kCommandDown, Small('c')},
       {true, true, false, false}, u"ab"},
      {"letters and digits", 3 | 8, 4, u"", {Digit(5), Capital('Q'), Small('q')}, {true, true, true}, u"5Qq"},
      {"letters and digits without the digit option only delete", 3, 4, u"9", {Digit(5), Capital('Q'), kCommandLeft},
       {false, false, true}, u""},
      {"no character mode answers false to everything", 8, 4, u"12",
       {Digit(1), Capital('A'), kCommandLeft, kCommandOk}, {false, false, false, false}, u"12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field() = c.start;
    Edit* edit = Make(c.display, c.options);
    std::vector<bool> answers;
    // The commands go to one edit in turn, so an answer depends on those before it: with display
    // 4, the fifth digit finds no room and gets false.
    for (ControlCommand command : c.commands) answers.push_back(edit->Command(command));
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(Field(), c.field);
    held.clear();
  }
}

TEST_F(Edits, TheListenerHasEveryCommandFirst) {
  Edit* edit = Make(4, 9);
  // From here the listener claims each command, so the true below is its answer, and the missing
  // data line in the log shows that the edit wrote nothing.
  listener->handles_ = true;
  Take();
  EXPECT_TRUE(edit->Command(Digit(1)));
  EXPECT_EQ(Field(), u"");
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 17"}));
}

TEST_F(Edits, AnUnboundEditTakesNothing) {
  Edit* edit = Make(4, 9, 0, 0, false);
  EXPECT_FALSE(edit->Command(Digit(1)));
  // The count starts with the fixture, so zero also covers the creation of the edit: without a
  // binding it does not even show an empty text.
  EXPECT_EQ(text->sets, 0);
}

TEST_F(Edits, EveryChangeWritesTheWholeTextAsSixteenBitCharacters) {
  Edit* edit = Make(4, 9);
  Take();
  edit->Command(Digit(1));
  edit->Command(Digit(2));
  edit->Command(kCommandLeft);
  // Each key gives a pair of lines: the offer to the listener, then the write of the complete
  // text. Left is 3, and it writes "1" again rather than a deletion.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 17", "data(1,2)=\"1\"", "OnCommand(1) 18", "data(1,2)=\"12\"",
                         "OnCommand(1) 3", "data(1,2)=\"1\""}));
  EXPECT_EQ(text->shown, u"1");
}

TEST_F(Edits, WhatTheWidgetShows) {
  struct Case {
    const char* name;
    unsigned int display, options;
    unsigned short mask, fill;
    std::u16string field;
    std::u16string shown;
  } const cases[] = {
      {"plain", 3, 9, 0, 0, u"12", u"12"},
      {"a long text by its beginning", 3, 9, 0, 0, u"12345", u"123"},
      {"a long text by its end", 3, 9 | 64, 0, 0, u"12345", u"345"},
      {"padded, by its end", 3, 9 | 64, 0, 'F', u"12345", u"345"},
      {"padded, by its beginning", 3, 9, 0, 'F', u"12345", u"123"},
      {"padded to the display length", 3, 9, 0, 'F', u"1", u"1FF"},
      {"padded, empty", 3, 9, 0, 'F', u"", u"FFF"},
      {"masked", 3, 9, 'M', 0, u"1", u"M"},
      {"masked, long", 3, 9, 'M', 0, u"12345", u"MMM"},
      {"the fill character wins over the mask", 3, 9, 'M', 'F', u"1", u"1FF"},
      {"empty", 3, 9, 0, 0, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With option 64 the capacity comes from the field's maximum length. Ten leaves room for all
    // of "12345"; a limit below five would cut the text before its end could be shown.
    data->maxLength = 10;
    Field() = c.field;
    // Nothing is typed: creating the edit is enough to show the field's text.
    Make(c.display, c.options, c.mask, c.fill);
    EXPECT_EQ(text->shown, c.shown);
    // The size is passed in bytes without a terminator: "1FF" is 6.
    EXPECT_EQ(text->lastBytes, c.shown.size() * 2);
    held.clear();
  }
}

TEST_F(Edits, TypingShowsThePaddedOrMaskedText) {
  Edit* padded = Make(4, 9, 0, '_');
  EXPECT_EQ(text->shown, u"____");
  padded->Command(Digit(1));
  padded->Command(Digit(2));
  EXPECT_EQ(text->shown, u"12__");
  held.clear();
  // The first edit left "12" in the field. It is released and the field emptied before the next
  // Make, or the masked edit would start from that text.
  Field().clear();
  Edit* masked = Make(4, 9, '*');
  masked->Command(Digit(9));
  masked->Command(Digit(8));
  EXPECT_EQ(text->shown, u"**");
  // The mask changes only what the widget gets; the field keeps the typed digits.
  EXPECT_EQ(Field(), u"98");
}

TEST_F(Edits, AnEightBitFieldShowsItsBytesWidenedAsSigned) {
  // As a signed char 0xE9 is -23, which widens to 0xFFE9 and not to 0x00E9.
  data->byteTexts[{1, 2}] = std::string("A\xE9", 2);
  Make(4, 9);
  EXPECT_EQ(text->shown, (std::u16string{u'A', char16_t(0xFFE9)}));
}

TEST_F(Edits, AVeryLongDisplayShowsTheFirst1024AndTakesItsWholeLength) {
  Edit* edit = Make(2000, 9);
  EXPECT_EQ(edit->GetDisplayLength(), 1024u);
  EXPECT_EQ(edit->GetCapacity(), 2000u);
  // The last digit typed is 1999 % 10 = 9, checked below at the end of the field. The widget gets
  // only the first 1024 characters, as option 64 is not set.
  for (int i = 0; i < 2000; i++) ASSERT_TRUE(edit->Command(Digit(i % 10))) << i;
  EXPECT_FALSE(edit->Command(Digit(0)));
  ASSERT_EQ(Field().size(), 2000u);
  EXPECT_EQ(Field()[1999], u'9');
  ASSERT_EQ(text->shown.size(), 1024u);
  EXPECT_EQ(text->shown.substr(0, 3), u"012");
}

// The display length comes from a form file: a hostile one does not size the buffer.
TEST_F(Edits, AHostileDisplayLengthTakesAtMostTheLargestCapacity) {
  Edit* edit = Make(0xFFFFFFFFu, 9);
  EXPECT_EQ(edit->GetDisplayLength(), 1024u);
  // Display length and capacity are limited separately: 2000 in the test above stays whole as a
  // capacity, while this value is cut to the maximum.
  EXPECT_EQ(edit->GetCapacity(), kEditMaxCapacity);
  EXPECT_TRUE(edit->Command(Digit(7)));
  EXPECT_EQ(Field(), u"7");
}

TEST_F(Edits, TheLongTextOptionTakesTheFieldsLength) {
  // Set before Make, so that the edit is created with a capacity of 6 although it displays 3. The
  // seventh digit is then refused and the last three of "123456" are shown.
  data->maxLength = 6;
  Edit* edit = Make(3, 9 | 64);
  EXPECT_EQ(edit->GetCapacity(), 6u);
  for (int d = 1; d <= 7; d++) edit->Command(Digit(d));
  EXPECT_EQ(Field(), u"123456");
  EXPECT_EQ(text->shown, u"456");
}

TEST_F(Edits, NoDisplayWithTheLongTextOptionStillHasRoomForItsCapacity) {
  data->maxLength = 3;
  // The capacity of 3 comes from the field, so digits are stored even though no character is
  // visible.
  Edit* edit = Make(0, 9 | 64);
  EXPECT_TRUE(edit->Command(Digit(4)));
  EXPECT_TRUE(edit->Command(Digit(2)));
  EXPECT_EQ(Field(), u"42");
  EXPECT_EQ(text->shown, u"");
}

TEST_F(Edits, NoDisplayTakesNoCharacter) {
  // Without option 64 the capacity follows the display length, so zero leaves no room at all.
  Edit* edit = Make(0, 9);
  EXPECT_FALSE(edit->Command(Digit(4)));
  EXPECT_EQ(Field(), u"");
}

TEST_F(Edits, AFullEditSendsOkBeforeItWritesTheLastCharacter) {
  Edit* edit = Make(4, 0x29);
  // The session adds this text to its log line when the OK arrives, which records what the field
  // held at that moment.
  session->describe = [this] { return "field " + TextDataSet::Narrow(Field()); };
  for (int d = 1; d <= 3; d++) edit->Command(Digit(d));
  Take();
  EXPECT_TRUE(edit->Command(Digit(4)));
  // Whoever reads the field while handling this OK still finds "123"; the fourth digit is written
  // only after the session returns.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 20", "session 5 field 123", "data(1,2)=\"1234\""}));
  EXPECT_EQ(Field(), u"1234");
}

TEST_F(Edits, OtherAdvanceValuesSendNothing) {
  // 0x30 contains the bit 0x20 that sends the OK in the other tests, yet it must send nothing:
  // these bits are one value to compare whole, not separate flags.
  for (unsigned int advance : {0x00u, 0x10u, 0x30u}) {
    SCOPED_TRACE(advance);
    Field().clear();
    Edit* edit = Make(2, 9 | advance);
    edit->Command(Digit(1));
    edit->Command(Digit(2));
    edit->Command(Digit(3));
    // The listener and data lines are expected here, so only lines naming the session count as a
    // failure.
    for (const std::string& line : Take()) EXPECT_EQ(line.find("session"), std::string::npos) << line;
    held.clear();
  }
}

TEST_F(Edits, TheOkOfAFullEditGoesOutOncePerFilling) {
  // A session that hands the OK straight back to the edit, as a form without a script for it does.
  Edit* edit = Make(2, 0x29);
  int backs = 0;
  session->onCommand = [&](ControlCommand command) {
    if (++backs > 10) return false;  // a loop would stop here and fail below
    return edit->Command(command);
  };
  edit->Command(Digit(1));
  // This digit fills the edit, and the session calls back into Command while the digit is still
  // being handled. The edit must already count its OK as sent by then, or the two would call each
  // other until the guard stops them.
  edit->Command(Digit(2));
  EXPECT_EQ(backs, 1);
  // Neither the returned OK nor later commands on the full edit send it again.
  EXPECT_FALSE(edit->Command(kCommandOk));
  EXPECT_FALSE(edit->Command(Digit(3)));
  EXPECT_EQ(backs, 1);
  // Taken back and filled again: one more.
  EXPECT_TRUE(edit->Command(kCommandLeft));
  EXPECT_EQ(backs, 1);
  EXPECT_TRUE(edit->Command(Digit(5)));
  EXPECT_EQ(backs, 2);
  EXPECT_EQ(Field(), u"15");
}

TEST_F(Edits, AFieldFilledElsewhereSendsOkOnce) {
  Edit* edit = Make(2, 0x29);
  Field() = u"77";
  slot->UpdateItem(1, 2);
  Take();
  // The edit became full without a key, so the next command of any kind carries the OK, even a
  // direction it answers false to. The second one finds it already sent.
  EXPECT_FALSE(edit->Command(kCommandDown));
  EXPECT_FALSE(edit->Command(kCommandDown));
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 2", "session 5", "OnCommand(1) 2"}));
}

TEST_F(Edits, TypingContinuesATextChangedElsewhere) {
  Edit* edit = Make(6, 9);
  edit->Command(Digit(1));
  edit->Command(Digit(2));
  Field() = u"987";
  // The update makes the edit reread the field. Without it, the next digit would continue its own
  // "12" instead of "987".
  slot->UpdateItem(1, 2);
  EXPECT_EQ(text->shown, u"987");
  edit->Command(Digit(6));
  EXPECT_EQ(Field(), u"9876");
  // A longer text than the edit takes is kept to its capacity.
  Field() = u"12345678";
  slot->UpdateItem(1, 2);
  EXPECT_EQ(edit->GetLength(), 6u);
  EXPECT_FALSE(edit->Command(Digit(0)));
  EXPECT_TRUE(edit->Command(kCommandLeft));
  // The edit kept "123456" of the longer text, so taking one back writes "12345"; the 7 and 8 are
  // gone from the field too.
  EXPECT_EQ(Field(), u"12345");
}

TEST_F(Edits, WithoutATextWidgetTypingStillContinuesTheField) {
  // Created directly because Make passes the text widget. The edit must reread its field on an
  // update even with nothing to draw on.
  Edit* edit = Keep<Edit>(peloCreateEdit(nullptr, 1, listener, binding, 1, 2, nullptr, nullptr, 6, 0, 0, 9));
  Field() = u"98";
  slot->UpdateItem(1, 2);
  edit->Command(Digit(7));
  EXPECT_EQ(Field(), u"987");
}

TEST_F(Edits, RefreshesOnlyForItsOwnField) {
  Make(4, 9);
  // Creating the edit already set the text, so the count is compared with this value and not with
  // zero.
  const int before = text->sets;
  data->texts[{1, 3}] = u"x";
  slot->UpdateItem(1, 3);
  EXPECT_EQ(text->sets, before);
  Field() = u"5";
  slot->UpdateItem(1, 2);
  EXPECT_EQ(text->shown, u"5");
}

TEST_F(Edits, TheCreatorMakesAFocusableEdit) {
  IControl* control =
      peloCreateEdit(nullptr, 9, nullptr, binding, 1, 2, nullptr, nullptr, 4, 0, 0, 9);
  ASSERT_NE(control, nullptr);
  // The fixture takes over the new control here and releases it with the others.
  held.emplace_back(control);
  EXPECT_EQ(control->GetClassID(), static_cast<unsigned int>(ControlClassEdit));
  EXPECT_FALSE(control->IsStatic());
}

}  // namespace
}  // namespace controltest
