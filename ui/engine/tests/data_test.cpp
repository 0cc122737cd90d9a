// The data path: encoded strings, data slots, data bindings, the engine lock and the message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "fakes.h"
#include "pelo/data.h"
#include "pelo/thread.h"
#include "tvtest/tvtest.h"

namespace {

using namespace peloxx;
using fakes::FakeControl;

// Runs encoded strings, slots, bindings, the engine lock and the message queue against fakes and
// compares the results with expected values. In the slot tests a call on a slot or binding goes to
// the attached FakeDataSet, and changes come back to FakeControl objects, which record each update
// as text. The data sets and listeners write to one shared log, so a test can check order as well
// as content. The fixture builds one slot with two bindings; a test that needs the engine lock
// initialises it itself, and TearDown deletes it.
std::vector<uint8_t> BytesOf(const EncodedString& s, size_t n) {
  // The reported byte count is not used: reading n bytes regardless lets a test see the padding
  // behind a short text. n must stay within the string's buffer.
  unsigned int bytes;
  TextEncoding e;
  const uint8_t* p = static_cast<const uint8_t*>(s.Get(&bytes, &e));
  return std::vector<uint8_t>(p, p + n);
}

TEST(EncodedString, SetCutsAndPads) {
  const struct {
    const char* what;
    unsigned int capacity;
    TextEncoding encoding;
    std::vector<uint8_t> data;
    std::vector<uint8_t> buffer;  // the first bytes of the buffer after Set
    // length counts characters and bytes counts the bytes of whole characters. Five bytes of
    // 16-bit text give 5 / 2 = 2 characters and 4 bytes; the odd last byte is dropped and its
    // place is zero. The text with encoding 7 is counted and cut byte by byte.
    unsigned int length, bytes;
  } cases[] = {
      {"cut at capacity", 4, TextEncodingByte, {'A', 'B', 'C', 'D', 'E', 'F'}, {'A', 'B', 'C', 'D'}, 4, 4},
      {"short text padded", 4, TextEncodingByte, {'A', 'B'}, {'A', 'B', 0, 0}, 2, 2},
      {"16-bit, odd byte count", 4, TextEncodingUnicode, {1, 0, 2, 0, 3}, {1, 0, 2, 0, 0, 0, 0, 0}, 2, 4},
      {"16-bit, cut", 2, TextEncodingUnicode, {1, 0, 2, 0, 3, 0}, {1, 0, 2, 0}, 2, 4},
      {"multi-byte passed through", 3, static_cast<TextEncoding>(7), {0xA4, 0xA2, 0xA4, 0xA4}, {0xA4, 0xA2, 0xA4}, 3, 3},
  };
  for (const auto& c : cases) {
    // Made for byte text in every case, so the 16-bit cases also show that Set switches the
    // encoding and that capacity counts characters: capacity 4 then fills 8 bytes.
    EncodedString s(c.capacity, TextEncodingByte);
    s.Set("XXXXXXXX", 8, TextEncodingByte);  // earlier longer content is cleared
    s.Set(c.data.data(), static_cast<unsigned int>(c.data.size()), c.encoding);
    EXPECT_EQ(BytesOf(s, c.buffer.size()), c.buffer) << c.what;
    EXPECT_EQ(s.GetLength(), c.length) << c.what;
    unsigned int bytes = 0;
    TextEncoding e = TextEncodingByte;
    s.Get(&bytes, &e);
    EXPECT_EQ(bytes, c.bytes) << c.what;
    EXPECT_EQ(e, c.encoding) << c.what;
  }
}

TEST(EncodedString, ByteFieldTakesAFull16BitText) {
  // A field made for 4 bytes takes 4 16-bit characters (the edit control writes encoding 1).
  EncodedString s(4, TextEncodingByte);
  const uint16_t text[] = {0x3042, 0x3044, 0x3046, 0x3048, 0x304A};
  // sizeof gives 10 bytes, which is 5 characters; the fifth does not fit, so reading index 4 below
  // gives 0.
  s.Set(text, sizeof(text), TextEncodingUnicode);
  EXPECT_EQ(s.GetLength(), 4u);
  EXPECT_EQ(s.GetChar(3), 0x3048);
  EXPECT_EQ(s.GetChar(4), 0);
  s.SetChar(3, 0x1234);
  EXPECT_EQ(s.GetChar(3), 0x1234);
}

TEST(EncodedString, SetCharPadsTheGapAndGetCharWidensSigned) {
  EncodedString s(4, TextEncodingByte);
  // Writing past the end of an empty string fills indices 0 to 2 with zeros and makes the length
  // 4, the index plus one.
  s.SetChar(3, 'X');
  EXPECT_EQ(BytesOf(s, 4), (std::vector<uint8_t>{0, 0, 0, 'X'}));
  EXPECT_EQ(s.GetLength(), 4u);
  // Index 4 equals the capacity, so the write is ignored and neither the length nor the last
  // character changes.
  s.SetChar(4, 'Y');
  EXPECT_EQ(s.GetLength(), 4u);
  EXPECT_EQ(s.GetChar(3), 'X');
  s.SetChar(1, 0x1FF);  // low 8 bits only
  // The stored byte is 0xFF, which is -1 as a signed char; widened to 16 bits it reads as 0xFFFF.
  // In the same way 0xA4 below reads as 0xFFA4, while 0x41 stays as it is.
  EXPECT_EQ(s.GetChar(1), 0xFFFF);
  EncodedString t(8, TextEncodingByte);
  const uint8_t bytes[] = {0x41, 0xA4};
  t.Set(bytes, 2, TextEncodingByte);
  EXPECT_EQ(t.GetChar(0), 0x41);
  EXPECT_EQ(t.GetChar(1), 0xFFA4);
  EXPECT_EQ(t.GetChar(2), 0);
}

TEST(EncodedString, CapacityZeroHasNoBuffer) {
  EncodedString s(0, TextEncodingByte);
  s.Set("AB", 2, TextEncodingByte);
  // Starts at 9 so that the 0 expected below must have been written by Get, even though there is
  // no buffer to return.
  unsigned int bytes = 9;
  EXPECT_EQ(s.Get(&bytes, nullptr), nullptr);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(s.GetLength(), 0u);
  s.SetChar(0, 'A');
  EXPECT_EQ(s.GetChar(0), 0);
}

// A data set of `items` items with integer field 0 and text field 1, logging Open and Close.
class FakeDataSet : public PELOObject<IDataSet, FakeDataSet> {
 public:
  // The log is borrowed and the destructor still writes to it, so it must outlive the data set.
  FakeDataSet(int items, std::vector<std::string>* log) : items_(items), log_(log) {
    for (int i = 0; i < items; i++) texts_.emplace_back(new EncodedString(8, TextEncodingByte));
  }
  ~FakeDataSet() override { log_->push_back("destroyed"); }
  void Open() override { log_->push_back("Open"); }
  void Close() override { log_->push_back("Close"); }
  int GetItemCount() override { return items_; }
  int GetFieldCount() override { return 2; }
  int GetMinValue(int, int) override { return -5; }
  int GetMaxValue(int, int) override { return 5; }
  int GetMaxLength(int, int) override { return 8; }
  // The value identifies the item: item 3 answers 30. SetInteger only logs its arguments and never
  // changes what is read here.
  int GetInteger(int item, int) override { return item * 10; }
  void SetInteger(int item, int field, int value) override {
    log_->push_back("SetInteger " + std::to_string(item) + " " + std::to_string(field) + " " + std::to_string(value));
  }
  const void* GetString(int item, int, unsigned int* bytes, TextEncoding* encoding) override {
    // Sampled in the middle of the read, so it tells whether the caller holds the engine lock at
    // that moment. The initialized test comes first because the mutex may be tried only while it
    // exists.
    lockedOnRead = PeloxxThread::initialized && OtherThreadBlocked();
    return texts_[item]->Get(bytes, encoding);
  }
  void SetString(int item, int, const void* data, unsigned int bytes, TextEncoding encoding) override {
    texts_[item]->Set(data, bytes, encoding);
  }
  unsigned short GetChar(int item, int, unsigned int index) override { return texts_[item]->GetChar(index); }
  void SetChar(int item, int, unsigned int index, unsigned short ch) override { texts_[item]->SetChar(index, ch); }
  IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, IImage*) override {}
  int GetFieldType(const char*) override { return 0; }
  int GetFieldIndex(const char*) override { return 0; }

  // The attempt has to come from a second thread: the engine lock is recursive, so a try on the
  // thread that holds it would succeed. A lock gained here is given back at once.
  static bool OtherThreadBlocked() {
    bool blocked = false;
    std::thread t([&] {
      blocked = pthread_mutex_trylock(&PeloxxThread::cs) != 0;
      if (!blocked) pthread_mutex_unlock(&PeloxxThread::cs);
    });
    t.join();
    return blocked;
  }
  bool lockedOnRead = false;

 private:
  int items_;
  std::vector<std::string>* log_;
  std::vector<std::unique_ptr<EncodedString>> texts_;
};

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::ResetWorld();
    slot_ = peloCreateDataSlot("DataChannel");
    b0_ = static_cast<DataBinding*>(peloCreateDataBinding("B0", slot_));
    b1_ = static_cast<DataBinding*>(peloCreateDataBinding("B1", slot_));
  }
  void TearDown() override {
    // Controls go first because they refer to bindings, which are destroyed along with the slot.
    controls_.clear();
    // Hold takes the count from 0 to 1, so that Release brings it back to 0 and triggers the
    // destruction.
    slot_->Hold();
    slot_->Release();  // the slot had no holder: this destroys it and its bindings
    // Does nothing in tests that never initialised the lock.
    PeloxxThread::DeletePeloxxCriticalSection();
  }
  // The returned pointer is borrowed: controls_ holds the reference, and the pointer must not be
  // used after RemoveControl or TearDown.
  FakeControl* AddControl(DataBinding* b, int item = 0, int field = 0, bool visible = true) {
    auto* c = new FakeControl("c", 6, static_cast<unsigned int>(controls_.size()), b, nullptr);
    c->dataItem = item;
    c->dataField = field;
    c->visible = visible;
    controls_.emplace_back(c);
    return c;
  }
  // Clears the entry instead of erasing it, so controls_ never shrinks and the number AddControl
  // takes from its size is not given out twice.
  void RemoveControl(FakeControl* c) {
    for (auto& p : controls_)
      if (static_cast<IControl*>(p) == c) p = nullptr;
  }

  IDataSlot* slot_ = nullptr;
  DataBinding* b0_ = nullptr;
  DataBinding* b1_ = nullptr;
  std::vector<PELOObjPtr<IControl>> controls_;
  std::vector<std::string> log_;
};

TEST_F(DataTest, SlotWithoutDataSetAnswersNeutrallyAndStillAnnounces) {
  FakeControl* c = AddControl(b0_);
  FakeControl* hidden = AddControl(b1_, 0, 0, false);
  EXPECT_EQ(slot_->GetItemCount(), 0);
  EXPECT_EQ(slot_->GetImage(0, 0), nullptr);
  unsigned int bytes = 9;
  TextEncoding e = TextEncodingByte;
  const void* text = slot_->GetString(0, 0, &bytes, &e);
  EXPECT_EQ(bytes, 0u);
  // Without a data set the text is an empty 16-bit string and not null, so a caller may read its
  // terminator.
  EXPECT_EQ(e, TextEncodingUnicode);
  EXPECT_EQ(*static_cast<const unsigned short*>(text), 0);
  slot_->SetInteger(3, 1, 7);
  // An update reads as code, item and field, then the item and field the control itself resolves
  // to. The slot announces the change although there was no data set to store the 7.
  EXPECT_EQ(c->updates, std::vector<std::string>{"16 3 1 -> 0,0"});
  EXPECT_TRUE(hidden->updates.empty());
}

TEST_F(DataTest, AccessorsForwardToTheDataSet) {
  slot_->SetDataSet(new FakeDataSet(7, &log_));
  EXPECT_EQ(slot_->GetItemCount(), 7);
  // The maximum is the last index, one less than the count: 7 items give 6, 2 fields give 1.
  EXPECT_EQ(b0_->GetMaximumItem(), 6);
  EXPECT_EQ(b0_->GetMaximumField(), 1);
  EXPECT_EQ(b0_->GetInteger(3, 0), 30);
  EXPECT_EQ(b0_->GetMinValue(0, 0), -5);
  EXPECT_EQ(b0_->GetMaxLength(0, 0), 8);
  b0_->SetString(2, 1, "Hello", 5, TextEncodingByte);
  unsigned int bytes = 0;
  TextEncoding e = TextEncodingUnicode;
  const void* text = b0_->GetString(2, 1, &bytes, &e);
  EXPECT_EQ(std::string(static_cast<const char*>(text), bytes), "Hello");
  EXPECT_EQ(e, TextEncodingByte);
  b0_->SetChar(2, 1, 0, 'J');
  EXPECT_EQ(b0_->GetChar(2, 1, 0), 'J');
  b0_->SetInteger(1, 0, 9);
  // No Open appears because no control is attached, and the text setters of the fake do not log.
  EXPECT_EQ(log_, std::vector<std::string>{"SetInteger 1 0 9"});
}

TEST_F(DataTest, TextAccessorsRunUnderTheEngineLock) {
  PeloxxThread::InitializePeloxxCriticalSection();
  auto* set = new FakeDataSet(1, &log_);
  slot_->SetDataSet(set);
  // Both output pointers may be null. The fake samples the lock during this call.
  slot_->GetString(0, 0, nullptr, nullptr);
  EXPECT_TRUE(set->lockedOnRead);
}

TEST_F(DataTest, RelativeItemRuleAndUpdateModes) {
  // This control follows the current item and field; the next one is placed relative to the start
  // item and field.
  FakeControl* current = AddControl(b0_, kRelativeCurrent, kRelativeCurrent);
  FakeControl* offset = AddControl(b0_, 2, 1);
  b0_->SetCurrentItem(5);
  b0_->SetStartItem(10);
  b0_->SetCurrentField(3);
  b0_->SetStartField(4);
  b0_->SetStartItem(20);
  b0_->Update();
  b0_->UpdateItem(22, 5);
  // One entry for each of the seven calls above, in order. Both controls hear of each change, even
  // one that does not move them. The second resolves to 10 + 2 = 12, then 20 + 2 = 22, and its
  // field goes from 1 to 4 + 1 = 5.
  const std::vector<std::string> currentSeen = {"1 0 0 -> 5,0",  "4 0 0 -> 5,0",  "2 0 0 -> 5,3", "8 0 0 -> 5,3",
                                                "4 0 0 -> 5,3",  "23 0 0 -> 5,3", "16 22 5 -> 5,3"};
  const std::vector<std::string> offsetSeen = {"1 0 0 -> 2,1",   "4 0 0 -> 12,1",  "2 0 0 -> 12,1", "8 0 0 -> 12,5",
                                               "4 0 0 -> 22,5",  "23 0 0 -> 22,5", "16 22 5 -> 22,5"};
  EXPECT_EQ(current->updates, currentSeen);
  EXPECT_EQ(offset->updates, offsetSeen);
  // The same current item again changes nothing; the same start field still refreshes.
  current->updates.clear();
  b0_->SetCurrentItem(5);
  b0_->SetStartField(4);
  EXPECT_EQ(current->updates, std::vector<std::string>{"8 0 0 -> 5,3"});
  EXPECT_EQ(b0_->GetItem(kRelativeCurrent), 5);
  // Other negative values than kRelativeCurrent are ordinary offsets: 20 - 3 = 17.
  EXPECT_EQ(b0_->GetItem(-3), 17);
  b0_->SetStartItem(0x7FFFFFFF);  // offsets wrap, they do not overflow
  EXPECT_EQ(b0_->GetItem(1), static_cast<int>(0x80000000u));
}

class Refuser : public PELOObject<IDataListener, Refuser> {
 public:
  Refuser(bool accept, std::vector<std::string>* log) : accept_(accept), log_(log) {}
  bool OnDataChanging(IDataBinding*, int, int, int) override { return accept_; }
  void OnDataChanged(IDataBinding*, int a, int, int) override { log_->push_back("data " + std::to_string(a)); }
  bool OnCurrentItemChanging(IDataBinding*, unsigned int item) override {
    log_->push_back("item? " + std::to_string(item));
    return accept_;
  }
  void OnCurrentItemChanged(IDataBinding*, unsigned int item) override {
    log_->push_back("item " + std::to_string(item));
  }
  // Field questions leave no log entry, so a refused field move shows only in the unchanged
  // current field.
  bool OnCurrentFieldChanging(IDataBinding*, unsigned int) override { return accept_; }
  void OnCurrentFieldChanged(IDataBinding*, unsigned int field) override {
    log_->push_back("field " + std::to_string(field));
  }

 private:
  bool accept_;
  std::vector<std::string>* log_;
};

TEST_F(DataTest, ListenersMayRefuseACursorMove) {
  FakeControl* c = AddControl(b0_, kRelativeCurrent);
  PELOObjPtr<IDataListener> yes(new Refuser(true, &log_));
  PELOObjPtr<IDataListener> no(new Refuser(false, &log_));
  b0_->AddDataListener(yes);
  b0_->SetCurrentItem(4);
  EXPECT_EQ(log_, (std::vector<std::string>{"item? 4", "item 4"}));
  b0_->AddDataListener(no);
  log_.clear();
  c->updates.clear();
  b0_->SetCurrentItem(6);
  b0_->SetCurrentField(1);
  // Both listeners were asked about item 6; as one refused, no "item 6" follows and the cursor
  // stays at 4.
  EXPECT_EQ(log_, (std::vector<std::string>{"item? 6", "item? 6"}));
  EXPECT_EQ(b0_->GetCurrentItem(), 4);
  EXPECT_EQ(b0_->GetCurrentField(), 0);
  EXPECT_TRUE(c->updates.empty());
  // One refusal is enough, although the other listener accepts.
  EXPECT_FALSE(b0_->OnDataChanging(1, 2, 3));
  b0_->RemoveDataListener(no);
  EXPECT_TRUE(b0_->OnDataChanging(1, 2, 3));
  log_.clear();
  b0_->OnDataChanged(9, 0, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"data 9"});
}

TEST_F(DataTest, SlotBecomesActiveWithTheFirstControlOfAnyBinding) {
  slot_->SetDataSet(new FakeDataSet(1, &log_));
  auto* slot = static_cast<DataSlot*>(slot_);
  slot->Activate();  // no binding has a control yet
  EXPECT_FALSE(slot->IsActive());
  FakeControl* only = AddControl(b1_);  // only the second binding has one
  EXPECT_TRUE(slot->IsActive());
  FakeControl* more = AddControl(b0_);
  EXPECT_EQ(log_, std::vector<std::string>{"Open"});  // once
  RemoveControl(more);
  EXPECT_TRUE(slot->IsActive());
  EXPECT_EQ(log_, std::vector<std::string>{"Open"});
  // Replacing the data set of an active slot opens and closes nothing.
  slot_->SetDataSet(new FakeDataSet(1, &log_));
  // The old set is released without a Close and the new one gets no Open.
  EXPECT_EQ(log_, (std::vector<std::string>{"Open", "destroyed"}));
  RemoveControl(only);
  EXPECT_FALSE(slot->IsActive());
  EXPECT_EQ(log_.back(), "Close");
}

TEST_F(DataTest, AttachingTheSameDataSetAgainKeepsIt) {
  auto* set = new FakeDataSet(3, &log_);
  slot_->SetDataSet(set);
  // The slot is the only holder, so releasing the old set before holding the new one would destroy
  // the very object being attached.
  slot_->SetDataSet(set);
  EXPECT_EQ(slot_->GetItemCount(), 3);
  EXPECT_TRUE(log_.empty());
  slot_->SetDataSet(nullptr);
  EXPECT_EQ(log_, std::vector<std::string>{"destroyed"});
}

TEST_F(DataTest, SlotUpdateRefreshesVisibleControlsOfEveryBinding) {
  FakeControl* a = AddControl(b0_);
  FakeControl* hidden = AddControl(b0_, 0, 0, false);
  FakeControl* b = AddControl(b1_);
  slot_->Update();
  EXPECT_EQ(a->updates, std::vector<std::string>{"23 0 0 -> 0,0"});
  EXPECT_EQ(b->updates, std::vector<std::string>{"23 0 0 -> 0,0"});
  EXPECT_TRUE(hidden->updates.empty());
}

TEST_F(DataTest, SlotUpdateFromAnotherThreadWaitsForTheEngine) {
  PeloxxThread::InitializePeloxxCriticalSection();
  FakeControl* a = AddControl(b0_);
  PeloxxThread::EnterPeloxxCriticalSection();  // an engine step runs on this thread
  std::atomic<bool> done{false};
  std::thread other([&] {
    slot_->Update();
    done = true;
  });
  // The wait is expected to run out, since Update cannot finish while this thread holds the lock.
  EXPECT_FALSE(tvtest::WaitFor([&] { return done.load(); }, 100));
  EXPECT_TRUE(a->updates.empty());
  // Must come before the join; otherwise each thread would wait for the other.
  PeloxxThread::LeavePeloxxCriticalSection();
  other.join();
  EXPECT_EQ(a->updates.size(), 1u);
}

TEST(CriticalSection, RecursiveAndNoOpOutsideItsLifetime) {
  // Before initialisation: no-ops that do not block.
  PeloxxThread::EnterPeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
  PeloxxThread::InitializePeloxxCriticalSection();
  PeloxxThread::InitializePeloxxCriticalSection();  // second call does nothing
  PeloxxThread::EnterPeloxxCriticalSection();
  PeloxxThread::EnterPeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
  bool free = false;
  std::thread t([&] {
    free = pthread_mutex_trylock(&PeloxxThread::cs) == 0;
    if (free) pthread_mutex_unlock(&PeloxxThread::cs);
  });
  t.join();
  EXPECT_TRUE(free);
  PeloxxThread::DeletePeloxxCriticalSection();
  EXPECT_FALSE(PeloxxThread::initialized);
  PeloxxThread::EnterPeloxxCriticalSection();
  PeloxxThread::LeavePeloxxCriticalSection();
  PeloxxThread::DeletePeloxxCriticalSection();
}

TEST(CriticalSection, StartThreadRunsTheRoutine) {
  // Static, so that the lambda can reach it without a capture and still convert to a plain
  // function pointer.
  static std::atomic<int> ran{0};
  EXPECT_EQ(PeloxxThread::StartThread([](void*) -> void* {
              ran = 1;
              return nullptr;
            }),
            0);
  // StartThread returning 0 does not mean the routine has run yet, hence the wait.
  EXPECT_TRUE(tvtest::WaitFor([] { return ran.load() == 1; }));
  peloSetVSyncRange(3, 9);
  int lo = 0, hi = 0;
  peloGetVSyncRange(&lo, &hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 9);
}

TEST(MessageQueue, KeepsOrderAndWraps) {
  MessageQueue q;
  ControlCommand c = 0;
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_FALSE(q.GetMessage(&c));
  EXPECT_EQ(c, 0u);
  for (ControlCommand v : {0x80000001u, 0x80000002u, 0x80000005u}) EXPECT_TRUE(q.PostMessage(v));
  for (ControlCommand v : {0x80000001u, 0x80000002u, 0x80000005u}) {
    ASSERT_TRUE(q.GetMessage(&c));
    EXPECT_EQ(c, v);
  }
  EXPECT_FALSE(q.GetMessage(&c));
  for (ControlCommand v = 100; v < 125; v++) {  // 25 posts, one taken after each: both indices wrap
    ASSERT_TRUE(q.PostMessage(v));
    ASSERT_TRUE(q.GetMessage(&c));
    EXPECT_EQ(c, v);
  }
  EXPECT_TRUE(q.IsEmpty());
}

TEST(MessageQueue, FullRingRefusesAndKeepsWhatItHolds) {
  MessageQueue q;
  fakes::DebugCapture capture;
  // The ring holds 19 commands; the twentieth is the first to be refused.
  for (ControlCommand v = 1; v <= 19; v++) ASSERT_TRUE(q.PostMessage(v));
  EXPECT_FALSE(q.PostMessage(20));
  EXPECT_FALSE(q.PostMessage(21));
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: control message queue full, command 20 refused"), std::string::npos);
  EXPECT_FALSE(q.IsEmpty());
  ControlCommand c = 0;
  // Reading back exactly 1 to 19 shows that the refused 20 and 21 overwrote nothing and were not
  // queued.
  for (ControlCommand v = 1; v <= 19; v++) {
    ASSERT_TRUE(q.GetMessage(&c));
    EXPECT_EQ(c, v);
  }
  EXPECT_FALSE(q.GetMessage(&c));
  EXPECT_TRUE(q.PostMessage(22));  // room again
}

}  // namespace
