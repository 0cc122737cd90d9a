// The shapes every application data set shares: one count for both faces, the guard of a failing
// constructor, and the palette-picture conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "app_call_args.h"
#include "dapp.h"
#include "data_set_harness.h"
#include "pelo_data/DVariable.h"

namespace {

// Both probes' destructors add one, so a test can tell one delete from none or two; the counter
// outlives a test, so each test that reads it zeroes it first.
int g_destroyed = 0;

// A listening set as the application classes are made.
class ListeningProbe : public peloapp::Listening<DVariable> {
 public:
  explicit ListeningProbe(peloxx::IDataSlot* slot) : Listening(1, slot) {}
  ~ListeningProbe() override { ++g_destroyed; }
  int OnEvent(unsigned int id, int* result) override {
    // For another id the result is left untouched, so a caller may read it only after a 1.
    if (id != 0xf0000001) return 0;
    *result = 7;
    return 1;
  }
};

// A set whose own members fail after its data set attached it to the slot.
class FailingProbe : public peloapp::Listening<DVariable> {
 public:
  // The base attaches this object to the slot before the body runs. A throw here skips this
  // class's own destructor but still destroys guard_, and does so ahead of the base.
  FailingProbe(peloxx::IDataSlot* slot, bool fail) : Listening(1, slot), guard_(this, slot) {
    if (fail) throw std::runtime_error("member failed");
    // Reached only when nothing threw; a set that gets this far stays in the slot.
    guard_.Built();
  }
  ~FailingProbe() override { ++g_destroyed; }
  int OnEvent(unsigned int, int*) override { return 0; }

 private:
  peloapp::SlotGuard guard_;
};

TEST(AppDataSetShape, BothFacesCountOnOneMemberAndTheLastReleaseDeletesOnce) {
  g_destroyed = 0;
  auto* probe = new ListeningProbe(nullptr);
  peloxx::IEventListener* listener = probe;
  peloxx::IDataSet* set = probe;
  EXPECT_EQ(listener->Hold(), 1);
  EXPECT_EQ(set->Hold(), 2);
  EXPECT_EQ(listener->Release(), 1);
  EXPECT_EQ(g_destroyed, 0);
  // The count was raised through both faces, and the release that reaches 0 deletes the object, so
  // only the global counter may be read afterwards.
  EXPECT_EQ(set->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(AppDataSetShape, TheSlotAndAListenerListKeepOneObject) {
  g_destroyed = 0;
  {
    datatest::SlotBench bench("DataVariable");
    auto* probe = new ListeningProbe(&bench.slot());
    EXPECT_EQ(bench.slot().GetDataSet(), static_cast<peloxx::IDataSet*>(probe));
    peloxx::IEventListener* listener = probe;
    EXPECT_EQ(listener->Hold(), 2);  // the slot's and this one
    int result = 0;
    EXPECT_EQ(listener->OnEvent(0xf0000001, &result), 1);
    EXPECT_EQ(result, 7);
    // Only the slot's hold is left now; it ends with the bench at the closing brace, which deletes
    // the probe.
    EXPECT_EQ(listener->Release(), 1);
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST(AppDataSetShape, AConstructorThatFailsLeavesTheSlotEmptyNotDangling) {
  g_destroyed = 0;
  datatest::SlotBench bench("DataVariable");
  new DVariable(1, &bench.slot());  // the set the slot held before
  // When a constructor throws, the new expression frees the memory itself, so a slot still
  // pointing at it would dangle.
  EXPECT_THROW(new FailingProbe(&bench.slot(), true), std::runtime_error);
  // The slot holds nothing freed (the sanitizers see a use or a second free otherwise).
  EXPECT_EQ(bench.slot().GetDataSet(), nullptr);
  EXPECT_EQ(bench.slot().GetInteger(0, 0), 0);  // reaches nothing freed

  auto* built = new FailingProbe(&bench.slot(), false);
  EXPECT_EQ(bench.slot().GetDataSet(), static_cast<peloxx::IDataSet*>(built));
}

TEST(AppCallRecord, WritesNumbersAndNeverATextsContents) {
  int value = 0;
  const char* pin = "1234";
  EXPECT_EQ(peloapp::CallArguments(0, -10, 4294967295u, &value, static_cast<int*>(nullptr)), "0, -10, 4294967295, &, null");
  // The 4 is the length of "1234", so the record shows that a text was passed without showing the
  // text.
  EXPECT_EQ(peloapp::CallArguments(pin, static_cast<const char*>(nullptr)), "<text 4>, null");
  EXPECT_EQ(peloapp::CallArguments(), "");
}

struct PaletteCase {
  const char* what;
  std::vector<unsigned char> indices;
  int count;
  int paletteEntries;
  int mode;
  int outBytes;
  int result;
  int pixelsWritten;
};

TEST(PalettePicture, CopiesEachIndexsFourPaletteBytesUntilAFault) {
  const unsigned char palette[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const PaletteCase cases[] = {
      {"two pixels", {2, 0}, 2, 3, 8, 8, 0, 2},
      {"second index equals the entry count", {1, 3}, 2, 3, 8, 8, -3, 1},
      {"index past a smaller palette", {2}, 1, 2, 8, 4, -3, 0},
      {"output one byte short", {0, 1}, 2, 3, 8, 7, -2, 0},
      {"colour mode 32", {0}, 1, 3, 32, 4, -1, 0},
      {"no pixels", {}, 0, 3, 8, 0, 0, 0},
      {"negative count", {}, -1, 3, 8, 0, 0, 0},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler 0xee occurs nowhere in the palette and the buffer holds four pixels, so a byte
    // written past the expected ones shows up.
    std::vector<unsigned char> out(16, 0xee);
    EXPECT_EQ(Index2TrueClr_(c.indices.data(), c.count, palette, c.paletteEntries, peloxx::ColorMode(c.mode),
                             out.data(), c.outBytes),
              c.result);
    for (int i = 0; i < 4; ++i) {
      for (int b = 0; b < 4; ++b) {
        // For indices {1, 3}, pixel 0 must be 5, 6, 7, 8 and pixel 1 stays 0xee. The condition
        // also keeps indices[i] from being read past its end.
        const unsigned char want = i < c.pixelsWritten ? palette[4 * c.indices[i] + b] : 0xee;
        EXPECT_EQ(out[4 * i + b], want) << "pixel " << i << " byte " << b;
      }
    }
  }
}

}  // namespace
