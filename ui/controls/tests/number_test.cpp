// Number controls over the engine's data slot and binding: the value in its places, digits typed
// over placeholders and kept on screen against data changes, commits clamped to the field's signed
// limits, drops, steps, and the right or OK passed to the session.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/number.h"
#include "recorders.h"
#include "text_recorders.h"

namespace controltest {
namespace {

// The log shows a command without its top bit, so digit 5, 0x80000015, is read back as 21.
constexpr ControlCommand Digit(int d) { return 0x80000010u + static_cast<unsigned int>(d); }

// All the tests work on one cell, item 1 field 2: Make binds a number to it, while Set and Value
// reach it directly in the data set.
class Numbers : public TextControls {
 protected:
  // In `options` the low two bits are the input mode, where 2 collects digits; 64 steps on up and
  // down, 128 commits when the focus is lost and 256 fills the places with leading zeros. The
  // result stays in `held` until the test clears it.
  Number* Make(unsigned int digits, unsigned short placeholder, unsigned int options, unsigned short negative = '~',
               bool bound = true) {
    return Keep<Number>(peloCreateNumber(nullptr, 1, listener, Binding(bound), 1, 2, nullptr, text, digits, 0xABCD,
                                         placeholder, negative, options));
  }
  // Writing the map alone would go unnoticed by a bound number; UpdateItem is what reports the
  // change.
  void Set(int value) {
    data->values[{1, 2}] = value;
    slot->UpdateItem(1, 2);
  }
  int Value() { return data->values[{1, 2}]; }
};

// Three places hold 7, then 71, and the third digit makes 715 and commits without an OK.
TEST_F(Numbers, TypedDigitsStayOverPlaceholdersUntilTheLastPlaceCommits) {
  data->values[{1, 2}] = 42;
  Number* number = Make(3, '-', 2 | 16);
  EXPECT_EQ(text->shown, u"42");
  Take();
  EXPECT_TRUE(number->Command(Digit(7)));
  EXPECT_EQ(text->shown, u"7--");
  // The data changes while the user types: the typed digits stay.
  Set(99);
  EXPECT_EQ(text->shown, u"7--");
  EXPECT_TRUE(number->Command(Digit(1)));
  EXPECT_EQ(text->shown, u"71-");
  Take();
  EXPECT_TRUE(number->Command(Digit(5)));
  EXPECT_EQ(Value(), 715);
  EXPECT_EQ(text->shown, u"715");
  // The order matters: the listener sees the digit first, then the value is written, and the
  // session gets its command last, when the data is already up to date.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 21", "data(1,2)=715", "session 4"}));
  EXPECT_EQ(number->GetInputCount(), 0u);
}

// A placeholder of 0 means no filler, so the text grows with the input instead of keeping its
// three places.
TEST_F(Numbers, WithoutPlaceholderOnlyTheTypedPlacesShow) {
  Number* number = Make(3, 0, 2);
  number->Command(Digit(4));
  EXPECT_EQ(text->shown, u"4");
  number->Command(Digit(0));
  EXPECT_EQ(text->shown, u"40");
}

// A value too long for its places keeps its low digits, 12345 giving 345. Zero still shows one
// digit, and a negative value shows the negative character alone, INT32_MIN included, which has no
// positive counterpart to take digits from.
TEST_F(Numbers, TheValueInItsPlaces) {
  struct Case {
    int value;
    unsigned int options;
    std::u16string shown;
  } const cases[] = {
      {42, 2, u"42"},          {0, 2, u"0"},       {12345, 2, u"345"}, {7, 2 | 256, u"007"},
      {12345, 2 | 256, u"345"}, {0, 2 | 256, u"000"}, {-5, 2, u"~"},    {INT32_MIN, 2, u"~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    data->values[{1, 2}] = c.value;
    Make(3, '-', c.options);
    EXPECT_EQ(text->shown, c.shown);
    // Lets the number go before the next case, so that only one is bound to the cell and writes to
    // the shared text.
    held.clear();
  }
}

// With leading zeros a negative value does not bring up the negative character. The 7 comes first
// so that there is a known text to find unchanged.
TEST_F(Numbers, ANegativeValueWithLeadingZerosLeavesTheText) {
  data->values[{1, 2}] = 7;
  Make(3, '-', 2 | 256);
  EXPECT_EQ(text->shown, u"007");
  Set(-1);
  EXPECT_EQ(text->shown, u"007");
}

TEST_F(Numbers, PlacesAreOneToEight) {
  EXPECT_EQ(Make(0, '-', 2)->GetDigits(), 1u);
  EXPECT_EQ(Make(12, '-', 2)->GetDigits(), 8u);
  // Eight nines commit as a whole value.
  data->max = 100000000;
  // The limit was raised above 99999999 first, or the clamp would cut the committed value.
  Number* eight = Make(12, '-', 2);
  for (int i = 0; i < 8; i++) eight->Command(Digit(9));
  EXPECT_EQ(Value(), 99999999);
  // One place commits at the first digit.
  Number* one = Make(0, '-', 2);
  EXPECT_TRUE(one->Command(Digit(6)));
  EXPECT_EQ(Value(), 6);
}

// The third digit commits, and the clamp follows: 042 is 42, below 100, so 100 is stored; 007
// against -50 to -5 gives -5. The limits must be compared as signed, since -50 taken as unsigned
// would be a huge lower limit.
TEST_F(Numbers, CommitsAreClampedToTheSignedLimits) {
  struct Case {
    int min, max;
    std::vector<int> typed;
    int stored;
  } const cases[] = {
      {0, 999, {7, 1, 5}, 715},  {0, 700, {7, 1, 5}, 700},   {100, 999, {0, 4, 2}, 100},
      {-50, -5, {0, 0, 7}, -5},  {-50, 50, {0, 0, 7}, 7},    {-50, 50, {9, 9, 9}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
    data->min = c.min;
    data->max = c.max;
    Number* number = Make(3, '-', 2);
    for (int d : c.typed) number->Command(Digit(d));
    EXPECT_EQ(Value(), c.stored);
    held.clear();
  }
}

// A step stops at the limit it moves towards. From -4 with limits 0 to 10, up gives -3 and is not
// pulled to 0. At INT32_MAX the limit has to be checked before adding, or the sum would overflow.
TEST_F(Numbers, UpAndDownStepWithinTheSignedLimits) {
  struct Case {
    int min, max, value;
    ControlCommand command;
    int stored;
  } const cases[] = {
      {0, 999, 5, kCommandUp, 6},        {0, 999, 999, kCommandUp, 999},   {0, 999, 0, kCommandDown, 0},
      {-10, 10, -3, kCommandUp, -2},     {-10, 10, -3, kCommandDown, -4},  {-10, 10, -10, kCommandDown, -10},
      {-10, 10, 10, kCommandUp, 10},     {0, 10, -4, kCommandUp, -3},      {INT32_MIN, INT32_MAX, INT32_MAX, kCommandUp, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.command == kCommandUp ? " up" : " down"));
    data->min = c.min;
    data->max = c.max;
    data->values[{1, 2}] = c.value;
    Number* number = Make(3, '-', 2 | 64);
    // Empties the log of what creating the number left, so the last entry below comes from the
    // step.
    Take();
    EXPECT_TRUE(number->Command(c.command));
    EXPECT_EQ(Value(), c.stored);
    // The value is written also when it stays.
    EXPECT_EQ(Take().back(), "data(1,2)=" + std::to_string(c.stored));
    held.clear();
  }
}

// The step starts from the stored 42, not from the typed 1, hence 43.
TEST_F(Numbers, UpDropsTheInput) {
  data->values[{1, 2}] = 42;
  Number* number = Make(3, '-', 2 | 64);
  number->Command(Digit(1));
  EXPECT_TRUE(number->Command(kCommandUp));
  EXPECT_EQ(number->GetInputCount(), 0u);
  EXPECT_EQ(Value(), 43);
  EXPECT_EQ(text->shown, u"43");
}

// Left is refused while nothing is typed, so the key stays free for others. After 3, 4 and left,
// the next digits continue from the 3: 8 and 2 complete 382.
TEST_F(Numbers, LeftTakesBackTheLastDigit) {
  Number* number = Make(3, '-', 2);
  EXPECT_FALSE(number->Command(kCommandLeft));
  number->Command(Digit(3));
  number->Command(Digit(4));
  EXPECT_TRUE(number->Command(kCommandLeft));
  EXPECT_EQ(text->shown, u"3--");
  EXPECT_EQ(number->GetInputCount(), 1u);
  number->Command(Digit(8));
  number->Command(Digit(2));
  EXPECT_EQ(Value(), 382);
}

// OK and back are taken only while there is input; before the first digit both return false.
TEST_F(Numbers, OkCommitsAShortInputAndBackDropsIt) {
  data->values[{1, 2}] = 42;
  Number* number = Make(3, '-', 2 | 4 | 8 | 16 | 32);
  EXPECT_FALSE(number->Command(kCommandOk));
  EXPECT_FALSE(number->Command(kCommandBack));
  number->Command(Digit(5));
  Take();
  EXPECT_TRUE(number->Command(kCommandOk));
  // A short input sends OK, not right.
  EXPECT_EQ(Take(), (Log{"OnCommand(1) 5", "data(1,2)=5", "session 5"}));
  number->Command(Digit(6));
  EXPECT_TRUE(number->Command(kCommandBack));
  EXPECT_EQ(text->shown, u"5");
  EXPECT_EQ(Value(), 5);
}

TEST_F(Numbers, OptionsOffLeaveTheirKeys) {
  Number* number = Make(3, '-', 2);
  number->Command(Digit(5));
  EXPECT_FALSE(number->Command(kCommandOk));
  EXPECT_FALSE(number->Command(kCommandBack));
  EXPECT_FALSE(number->Command(kCommandUp));
  EXPECT_FALSE(number->Command(kCommandRight));
  // The refused keys neither committed nor dropped the 5.
  EXPECT_EQ(number->GetInputCount(), 1u);
}

// Modes 1 and 3 swallow a digit without collecting it. Mode 0 refuses it, and turns off up and
// down even with 64 set.
TEST_F(Numbers, InputModes) {
  data->values[{1, 2}] = 42;
  for (unsigned int mode : {1u, 3u}) {
    Number* number = Make(3, '-', mode);
    EXPECT_TRUE(number->Command(Digit(5)));
    EXPECT_EQ(number->GetInputCount(), 0u);
    EXPECT_EQ(text->shown, u"42");
  }
  Number* none = Make(3, '-', 0 | 4 | 64);
  EXPECT_FALSE(none->Command(Digit(5)));
  EXPECT_FALSE(none->Command(kCommandUp));
  EXPECT_EQ(Value(), 42);
}

// Without 128 the typed 5 is dropped and the text returns to the stored 42; with it the 5 is
// committed although two places are still open.
TEST_F(Numbers, LosingTheFocusCommitsOrDrops) {
  data->values[{1, 2}] = 42;
  Number* dropping = Make(3, '-', 2);
  dropping->Focus(true);
  dropping->Command(Digit(5));
  dropping->Focus(false);
  EXPECT_EQ(Value(), 42);
  EXPECT_EQ(text->shown, u"42");
  EXPECT_FALSE(dropping->IsFocused());

  Number* committing = Make(3, '-', 2 | 128);
  committing->Focus(true);
  committing->Command(Digit(5));
  committing->Focus(false);
  EXPECT_EQ(Value(), 5);
  EXPECT_EQ(text->shown, u"5");
}

TEST_F(Numbers, AnUnboundNumberEndsItsInputAtTheLastPlace) {
  // Nothing to commit to: the places still empty out, and typing on stays within them.
  Number* number = Make(2, '-', 2, '~', false);
  // Seven digits in two places: 01, 23 and 45 each fill up and empty out, which leaves the 6 as
  // the only input.
  for (int i = 0; i < 7; i++) EXPECT_TRUE(number->Command(Digit(i)));
  EXPECT_EQ(number->GetInputCount(), 1u);
  EXPECT_EQ(text->shown, u"6-");
}

// A listener that handles the command ends it there: Command returns true, yet no digit is
// collected.
TEST_F(Numbers, TheListenerHasEveryCommandFirst) {
  Number* number = Make(3, '-', 2);
  listener->handles_ = true;
  EXPECT_TRUE(number->Command(Digit(5)));
  EXPECT_EQ(number->GetInputCount(), 0u);
  EXPECT_EQ(number->GetSpare(), 0xABCD);
}

}  // namespace
}  // namespace controltest
