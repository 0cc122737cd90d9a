// Object model, lists, error reports and the tick counter.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fakes.h"
#include "pelo/object.h"
#include "platform/clock.h"

namespace {

using namespace peloxx;
using fakes::DebugCapture;

// A minimal interface for the reference counting tests. Id lets a test tell which object a pointer
// leads to.
class ICounted : public IPELOObject {
 public:
  virtual int Id() = 0;
};

// Counts destructor runs. Tests that read it set it to 0 first, because it lives on between tests.
int g_destroyed = 0;

// Gets Hold, Release and the counter from PELOObject, and makes the counter readable so tests can
// check it after each step.
class Counted : public PELOObject<ICounted, Counted> {
 public:
  explicit Counted(int id) : id_(id) {}
  ~Counted() override { g_destroyed++; }
  int Id() override { return id_; }
  unsigned int Count() const { return count_; }

 private:
  int id_;
};

// A new object belongs to nobody until the first Hold. After the Release that returns 0 the
// pointer is dead, so only the global counter is read from then on.
TEST(ObjectModel, CountStartsAtZeroAndLastReleaseDestroys) {
  g_destroyed = 0;
  Counted* c = new Counted(1);
  EXPECT_EQ(c->Count(), 0u);
  EXPECT_EQ(c->Hold(), 1);
  EXPECT_EQ(c->Hold(), 2);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

// Each step is an operation on one smart pointer over objects a and b; the counts after it.
TEST(ObjectModel, SmartPointerAssignmentTable) {
  struct Step {
    const char* what;
    int op;  // 0 assign a, 1 assign b, 2 assign null, 3 assign itself (copy), 4 assign its own pointer
    unsigned int countA, countB;
  };
  // The steps act on one pointer in turn, so the expected counts of a row depend on the rows
  // before it. Inserting or moving a row means working out the later ones again.
  const Step steps[] = {
      {"assign a", 0, 1, 0},      {"assign a again", 0, 1, 0},      {"self copy-assign", 3, 1, 0},
      {"assign own pointer", 4, 1, 0}, {"assign b", 1, 0, 1},        {"assign null", 2, 0, 0},
      {"assign null again", 2, 0, 0},  {"assign b again", 1, 0, 1},
  };
  g_destroyed = 0;
  Counted* a = new Counted(1);
  Counted* b = new Counted(2);
  a->Hold();  // the test's own references keep both alive to read their counts
  b->Hold();
  {
    PELOObjPtr<ICounted> p;
    for (const Step& s : steps) {
      switch (s.op) {
        // The assignment yields the raw pointer just stored, which is what the comparison checks.
        case 0: EXPECT_EQ(p = a, a) << s.what; break;
        case 1: p = b; break;
        case 2: p = nullptr; break;
        // Assigns one smart pointer to another, here itself. Case 4 converts to a raw pointer
        // first and so tests assignment from a raw pointer; both must leave the count at 1.
        case 3: {
          PELOObjPtr<ICounted>& same = p;
          p = same;
          break;
        }
        case 4: p = static_cast<ICounted*>(p); break;
      }
      EXPECT_EQ(a->Count() - 1, s.countA) << s.what;
      EXPECT_EQ(b->Count() - 1, s.countB) << s.what;
    }
    // The table ends with p on b, so three references exist: the test's own, p and copy. When the
    // scope closes, only the test's remains.
    PELOObjPtr<ICounted> copy(p);
    EXPECT_EQ(b->Count(), 3u);
    EXPECT_EQ(copy->Id(), 2);
  }
  EXPECT_EQ(b->Count(), 1u);
  EXPECT_EQ(g_destroyed, 0);
  // A pointer holding the only reference: reassigning the same object keeps it alive.
  {
    PELOObjPtr<ICounted> only(new Counted(3));
    // If the old reference were released before the new one was taken, the count would fall from 1
    // to 0 and destroy the object in the middle of the assignment.
    only = static_cast<ICounted*>(only);
    EXPECT_EQ(only->Id(), 3);
    EXPECT_EQ(g_destroyed, 0);
  }
  EXPECT_EQ(g_destroyed, 1);
  a->Release();
  b->Release();
  EXPECT_EQ(g_destroyed, 3);
}

// Release at count 0 must return 0 and leave both counter and object alone; an unsigned 0 - 1
// would give 4294967295. The Hold and Release that follow show that the object still works and is
// destroyed just once.
TEST(ObjectModel, ReleaseOfAnUnheldObjectDoesNotWrap) {
  g_destroyed = 0;
  Counted* c = new Counted(1);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(c->Count(), 0u);
  EXPECT_EQ(c->Hold(), 1);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(ObjectModel, ListHoldsElementsAndRemovesFirstOccurrence) {
  Counted* a = new Counted(1);
  Counted* b = new Counted(2);
  a->Hold();
  b->Hold();
  {
    PELOList<ICounted, true> list;
    list.AddElement(a);
    list.AddElement(b);
    list.AddElement(a);
    list.AddElement(nullptr);
    // One reference belongs to the test and two to the list, since adding the same object twice
    // holds it twice.
    EXPECT_EQ(a->Count(), 3u);
    PELOObjPtr<ICounted> other(new Counted(9));
    EXPECT_EQ(list.RemoveElement(other), 0);  // not in the list: nothing changes
    EXPECT_EQ(list.RemoveElement(a), 1);               // only the first node goes
    EXPECT_EQ(a->Count(), 2u);
    auto it = list.GetIterator();
    EXPECT_EQ(it.GetNextElement(), b);
    EXPECT_EQ(it.GetNextElement(), a);
    EXPECT_EQ(it.GetNextElement(), nullptr);
    EXPECT_EQ(list.RemoveElement(nullptr), 0);
  }
  // The list gave back its remaining references when its scope ended, leaving those the test took
  // itself.
  EXPECT_EQ(a->Count(), 1u);
  EXPECT_EQ(b->Count(), 1u);
  a->Release();
  b->Release();
}

// Non-owning intrusive collection elements.
struct Node;
// The links live in the elements, so a node can be in only one such list at a time. Each template
// needs the other type's name, hence the forward declaration of Node.
struct NodeList : PELOCollection<NodeList, Node, false> {};
struct Node : PELOElement<NodeList, Node> {
  explicit Node(int v) : value(v) {}
  // The nodes are local variables that no count may delete, so both functions just return a
  // constant.
  int Hold() { return 1; }
  int Release() { return 1; }
  int value;
};

// Joins the values in list order without separators, which is unambiguous only while each value
// has one digit.
std::string Walk(const NodeList& list) {
  std::string s;
  for (Node* n = list.GetFirstElement(); n; n = n->GetNextElement()) s += std::to_string(n->value);
  return s;
}

TEST(ObjectModel, CollectionMovesElementsAndElementsLeaveWhenDestroyed) {
  NodeList first, second;
  // Declared after the lists and so destroyed before them, which lets each node leave a list that
  // still exists.
  Node n1(1), n2(2), n3(3);
  first.AddElement(&n1);
  first.AddElement(&n2);
  first.AddElement(&n3);
  second.AddElement(&n2);  // moving it unlinks it from the first
  EXPECT_EQ(Walk(first), "13");
  EXPECT_EQ(Walk(second), "2");
  EXPECT_EQ(n2.GetCollection(), &second);
  // n2 now belongs to the second list, so the first refuses to remove it and returns 0.
  EXPECT_EQ(first.RemoveElement(&n2), 0);
  {
    Node n4(4);
    first.AddElement(&n4);
    EXPECT_EQ(Walk(first), "134");
  }
  EXPECT_EQ(Walk(first), "13");
  first.ReleaseElements();
  EXPECT_EQ(n1.GetCollection(), nullptr);
  EXPECT_EQ(n1.GetNextElement(), nullptr);
  EXPECT_EQ(Walk(first), "");
}

TEST(ErrorReport, LineHasTheExactText) {
  DebugCapture capture;
  // The numbers passed are the version found; the expected 2.11.9 comes from the library. A report
  // ends with the place and a newline, which the texts of peloError in EveryErrorText do not have.
  peloReportError(EUnexpectedVersion(2, 11, 8), "src/main/osd", 123);
  EXPECT_EQ(capture.Text(), "Pelo++ ERROR: unexpected Pelo++ version: expected 2.11.9 got 2.11.8 at src/main/osd:123\n");
}

TEST(ErrorReport, EveryErrorText) {
  struct Case {
    std::function<void()> print;
    const char* text;
  };
  // The row with error type 0, which matches none of the named types, expects the message to stop
  // after the code. 4294967295 must print as an unsigned number, while -5 and -3 keep their sign.
  const Case cases[] = {
      {[] { peloError(EScriptFailure("oops")); }, "script error: oops"},
      {[] { peloError(EFileFailure("/Res/a.img")); }, "failed to open file: /Res/a.img"},
      {[] { peloError(EOutOfMemory()); }, "out of memory"},
      {[] { peloError(EGraphicFailure(-1, EGraphicFailure::kAllocateResource)); },
       "graphic engine returned error code -1 when allocating resource"},
      {[] { peloError(EGraphicFailure(7, EGraphicFailure::kCreateFont)); },
       "graphic engine returned error code 7 when creating font"},
      {[] { peloError(EGraphicFailure(7, EGraphicFailure::kGetFont)); },
       "graphic engine returned error code 7 when getting font"},
      {[] { peloError(EGraphicFailure(-3, static_cast<EGraphicFailure::ErrorType>(0))); },
       "graphic engine returned error code -3"},
      {[] { peloError(EResourceFailure(-5)); }, "failed to load resource object with index -5"},
      {[] { peloError(EUnexpectedVersion(4294967295u, 0, 1)); },
       "unexpected Pelo++ version: expected 2.11.9 got 4294967295.0.1"},
  };
  for (const Case& c : cases) {
    DebugCapture capture;
    c.print();
    EXPECT_EQ(capture.Text(), c.text);
  }
}

TEST(Library, VersionAndDesignMode) {
  unsigned int major = 0, minor = 0, patch = 0;
  peloGetVersion(&major, &minor, &patch);
  EXPECT_EQ(major, 2u);
  EXPECT_EQ(minor, 11u);
  EXPECT_EQ(patch, 9u);
  EXPECT_FALSE(peloIsDesignMode());
  DebugCapture capture;
  // Printed as a signed number this would read -1. The messages follow each other with nothing
  // added between them.
  peloDebugMessage(4294967295u);
  peloDebugMessage(-7);
  peloDebugMessage("x");
  EXPECT_EQ(capture.Text(), "4294967295-7x");
}

TEST(Library, InitializeStartsTheGraphicsEngineAndTheTick) {
  // Installed before peloInitialize, so the tick's starting point comes from the manual clock and
  // 100 ms later the count is exactly 100.
  plat::ScopedManualClock clock;
  fakes::ResetWorld();
  EXPECT_EQ(peloInitialize(), 1);
  EXPECT_EQ(fakes::GetOzmo().calls, std::vector<std::string>{"Init"});
  clock->AdvanceMs(100);
  EXPECT_EQ(peloGetTickCount(), 100u);
  peloUninitialize();
  EXPECT_EQ(fakes::GetOzmo().calls.back(), "Destroy");
}

TEST(TickCounter, CountsMillisecondsAndRestartsAfterABackwardStep) {
  plat::ScopedManualClock clock;
  clock->SetMonotonicNs(50ull * 1000000000ull);
  peloInitialize();
  EXPECT_EQ(peloGetTickCount(), 0u);
  clock->AdvanceNs(999999);  // below one millisecond
  EXPECT_EQ(peloGetTickCount(), 0u);
  // The 999999 ns from before are still in the elapsed time, making 1500.999999 ms, which is
  // rounded down to 1500.
  clock->AdvanceMs(1500);
  EXPECT_EQ(peloGetTickCount(), 1500u);
  // The clock steps back 300 ms before the start: one 0, then counting from the new start.
  clock->SetMonotonicNs(50ull * 1000000000ull - 300ull * 1000000ull);
  EXPECT_EQ(peloGetTickCount(), 0u);
  // Counts from the stepped-back time: had the old start been kept, the clock would still be 260
  // ms before it.
  clock->AdvanceMs(40);
  EXPECT_EQ(peloGetTickCount(), 40u);
  // A step back of more than a second.
  clock->SetMonotonicNs(10ull * 1000000000ull);
  EXPECT_EQ(peloGetTickCount(), 0u);
  clock->AdvanceMs(2);
  EXPECT_EQ(peloGetTickCount(), 2u);
  // The longest span that 32-bit milliseconds hold, and one past it.
  clock->AdvanceNs(4294966ull * 1000000000ull);
  // 2 ms from before plus 4294966000 ms. The 64-bit literals above matter, as the span in
  // nanoseconds is far beyond 32 bits.
  EXPECT_EQ(peloGetTickCount(), 4294966002u);
  // The elapsed time is now 4294967002 ms, 293 short of the 32-bit maximum 4294967295, and the
  // count already starts again at 0.
  clock->AdvanceMs(1000);
  EXPECT_EQ(peloGetTickCount(), 0u);
  peloUninitialize();
}

}  // namespace
