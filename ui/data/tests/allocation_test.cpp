// The data sets' allocations, counted by this program's own operator new: all at construction, a
// failure at any of them leaves no set, no leak and the slot as it was; none afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "data_set_harness.h"
#include "channel_reception_cases.h"
#include "guide_search_cases.h"
#include "messages_state_cases.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DFactory.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DSetup.h"
#include "pelo_data/DStatus.h"
#include "pelo_data/DString.h"
#include "pelo_data/DPSResult.h"
#include "pelo_data/table_data_set.h"

namespace {

// Counted only while armed (the tests arm it around the code they watch; gtest allocates too).
bool g_armed = false;
long g_allocations = 0;  // while armed
long g_failAt = 0;       // the allocation (1-based, while armed) that fails; 0: none
long g_live = 0;         // blocks allocated and not yet freed, armed or not

// The order of the test matters: while disarmed, && stops before the counter moves, so only
// watched allocations are numbered. With g_failAt 3 the third armed call returns null and is
// counted in g_allocations but not in g_live. With 0 no call matches, as the count is at least 1
// when compared.
void* Allocate(std::size_t size) {
  if (g_armed && ++g_allocations == g_failAt) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) ++g_live;
  return p;
}

// Null is left out of the count because deleting null is legal and matches no allocation. Frees
// count even when disarmed, so a block made while armed and released later still balances.
void Free(void* p) {
  if (!p) return;
  --g_live;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  // The throwing forms turn a null from Allocate into bad_alloc, as the language requires of them.
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms hand the null back. A text that fails this way shows up as capacity 0, which
// TableDataSet turns into bad_alloc itself.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The sized forms are replaced too, so whichever form a delete expression picks, the block goes
// through Free and g_live stays right.
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace datatest {
namespace {

// Resets the count before arming, so each scope numbers its allocations from 1. The destructor
// disarms on every way out of the scope, which keeps gtest's own allocations out of the count and
// clear of the forced failure.
struct Armed {
  explicit Armed(long failAt = 0) {
    g_allocations = 0;
    g_failAt = failAt;
    g_armed = true;
  }
  ~Armed() { g_armed = false; }
};

int g_reportLines = 0;
void CountLines(const char*, void*) { ++g_reportLines; }

TEST(DataSetAllocation, AFailureAtEachAllocationThrowsLeaksNothingAndKeepsTheSlotsSet) {
  SlotBench bench("DataPSResult");
  // One item here against three below, so GetItemCount() also shows that the old set is intact
  // after a failure.
  auto* old = new DPSResult(1, &bench.slot());
  long failAt = 1;
  // Fails the first allocation, then the second, and so on, until a construction needs fewer than
  // failAt allocations and succeeds.
  for (;; ++failAt) {
    const long live = g_live;
    bool threw = false;
    peloxx::IDataSet* made = nullptr;
    {
      Armed armed(failAt);
      try {
        made = new DPSResult(3, &bench.slot());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) {
      ASSERT_EQ(bench.slot().GetDataSet(), made);
      break;
    }
    // Covers the object's own block as well: when a constructor throws, the new expression frees
    // the memory it had obtained.
    EXPECT_EQ(g_live, live) << "failing allocation " << failAt;
    ASSERT_EQ(bench.slot().GetDataSet(), old) << "failing allocation " << failAt;
    ASSERT_EQ(old->GetItemCount(), 1);
  }
  // The object, its integers, its text array and eight texts an item (the slot's release of the
  // old set frees, never allocates).
  EXPECT_EQ(failAt, 3 + 3 * 8 + 1);
}

// Gives each constructor the same function type, so the cases can hold it as a plain pointer.
template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  return new D(itemCount, slot);
}

TEST(DataSetAllocation, ARecordSetFailingAtAnyAllocationLeavesNoSetNoLeakAndTheSlotsSet) {
  // A set with an item record allocates itself, its record array and each item's texts.
  struct Case {
    const char* slot;
    unsigned int items;
    long textsAnItem;
    peloxx::IDataSet* (*make)(unsigned int itemCount, peloxx::IDataSlot* slot);
  };
  const Case cases[] = {
      {"DataBanner", 2, 26, &Make<DBanner>},    {"DataStatus", 2, 10, &Make<DStatus>},
      {"DataFactory", 3, 12, &Make<DFactory>},  {"DataSetup", 2, 8, &Make<DSetup>},
      {"DataMessageBox", 2, 5, &Make<DMessageBox>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SlotBench bench(c.slot);
    peloxx::IDataSet* old = c.make(1, &bench.slot());
    long failAt = 1;
    for (;; ++failAt) {
      const long live = g_live;
      bool threw = false;
      peloxx::IDataSet* made = nullptr;
      {
        Armed armed(failAt);
        try {
          made = c.make(c.items, &bench.slot());
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      if (!threw) {
        ASSERT_EQ(bench.slot().GetDataSet(), made);
        break;
      }
      EXPECT_EQ(g_live, live) << "failing allocation " << failAt;
      ASSERT_EQ(bench.slot().GetDataSet(), old) << "failing allocation " << failAt;
      ASSERT_EQ(old->GetItemCount(), 1);
    }
    // For DataSetup, 2 + 2 * 8 gives 18 allocations, so the loop ends at 19. A changed number of
    // texts in a record shows up here.
    EXPECT_EQ(failAt, 2 + long(c.items) * c.textsAnItem + 1);
  }
}

TEST(DataSetAllocation, AStringListOfNoItemsAllocatesOnlyItself) {
  for (unsigned int items : {0u, 4u}) {
    SlotBench bench("DataString");
    long allocations = 0;
    {
      Armed armed;
      // The pointer is dropped on purpose: the slot has the set by the time the constructor
      // returns.
      new DString(items, &bench.slot());
      allocations = g_allocations;
    }
    // The object; with items, the text array and each item's text.
    EXPECT_EQ(allocations, items ? 2 + long(items) : 1) << items;
  }
}

TEST(DataSetAllocation, NothingIsAllocatedAfterConstructionAndTextsAreAnsweredInPlace) {
  // The bad indices below cause reports; this routes their lines to a counter that allocates
  // nothing.
  peloxx::peloSetDebugOutput(&CountLines, nullptr);
  std::vector<SetCase> cases = GuideAndSearchCases();
  cases.insert(cases.end(), ChannelAndReceptionCases().begin(), ChannelAndReceptionCases().end());
  cases.insert(cases.end(), MessagesAndStateCases().begin(), MessagesAndStateCases().end());
  for (const SetCase& c : cases) {
    SCOPED_TRACE(CaseName(c));
    Subject subject(c);
    peloxx::IDataSet& set = subject.set();
    peloxx::IDataSlot* slot = subject.bench() ? &subject.bench()->slot() : nullptr;
    const int fieldCount = static_cast<int>(c.fields.size());
    const void* firstPlace = nullptr;
    const void* secondPlace = nullptr;
    // Finds the first text field, or -1 for a set without one, which skips the in-place check
    // below.
    const int textField = [&] {
      for (const FieldCase& f : c.fields)
        if (f.type == kString) return f.index;
      return -1;
    }();
    long allocations = 0;
    {
      Armed armed;
      // Takes both edges of the valid range and the values just outside; the field loop likewise
      // runs from -1 to fieldCount inclusive.
      for (int item : {-1, 0, c.itemCount - 1, c.itemCount, INT_MAX}) {
        for (int field = -1; field <= fieldCount; ++field) {
          unsigned int bytes;
          peloxx::TextEncoding e;
          set.SetInteger(item, field, item);
          set.GetInteger(item, field);
          set.SetString(item, field, "0123456789", 10, peloxx::TextEncodingByte);
          set.GetString(item, field, &bytes, &e);
          set.SetChar(item, field, 40, 'x');
          set.GetChar(item, field, 40);
          set.GetMaxValue(item, field);
          set.GetMaxLength(item, field);
          set.GetMinValue(item, field);
          if (slot) {
            slot->SetInteger(item, field, 1);
            slot->SetString(item, field, "ab", 2, peloxx::TextEncodingByte);
            slot->GetString(item, field, &bytes, &e);
          }
        }
      }
      set.GetFieldIndex("NoSuchField");
      set.GetFieldType("NoSuchField");
      if (textField >= 0 && c.itemCount > 0) {
        set.SetString(0, textField, "first", 5, peloxx::TextEncodingByte);
        // Writes two texts of different length to one cell; equal addresses show that the second
        // reused the first one's storage.
        firstPlace = set.GetString(0, textField, nullptr, nullptr);
        set.SetString(0, textField, "second", 6, peloxx::TextEncodingByte);
        secondPlace = set.GetString(0, textField, nullptr, nullptr);
      }
      allocations = g_allocations;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(firstPlace, secondPlace);
    if (secondPlace) {
      EXPECT_EQ(std::memcmp(secondPlace, "second", 6), 0);
    }
  }
  EXPECT_GT(g_reportLines, 0);
  peloxx::peloSetDebugOutput(nullptr, nullptr);
  // The report history outlives this test, and a remembered line prints only at powers of two, so
  // it is cleared for tests that follow.
  pelodata::ForgetReports();
}

}  // namespace
}  // namespace datatest
