// HYX_Array, HYX_List and HYX_String.
#include <gtest/gtest.h>

#include "hyxrt/hyx_containers.h"

namespace {

// Sized so that the first 128 bytes hold exactly four elements.
struct Big {
  char bytes[32];
};

TEST(HyxArray, GrowthFrom128BytesThenDoubling) {
  HYX_Array<void*> pointers;
  EXPECT_EQ(nullptr, pointers.Begin());
  EXPECT_EQ(nullptr, pointers.End());
  const size_t per128 = 128 / sizeof(void*);
  // Fills the first block exactly, 16 pointers on a 64-bit build, so the next Add is the one that
  // must double the capacity.
  for (size_t i = 0; i < per128; i++) ASSERT_EQ(ZU_OK, pointers.Add(nullptr));
  EXPECT_EQ(per128, pointers.Capacity());
  pointers.Add(nullptr);
  EXPECT_EQ(2 * per128, pointers.Capacity());

  HYX_Array<Big> big;
  big.Add(Big{});
  EXPECT_EQ(4u, big.Capacity());
  for (int i = 0; i < 4; i++) big.Add(Big{});
  EXPECT_EQ(8u, big.Capacity());
}

TEST(HyxArray, InsertAndErase) {
  HYX_Array<int> a;
  // A count of zero is refused, even with a null position.
  EXPECT_EQ(ZU_E_INVALIDARG, a.Insert(nullptr, 1, 0));
  ASSERT_EQ(ZU_OK, a.Insert(nullptr, 7, 3));  // null position: at the end
  ASSERT_EQ(ZU_OK, a.Insert(a.Begin() + 1, 5, 1));
  ASSERT_EQ(ZU_OK, a.Add(9));
  std::vector<int> got(a.Begin(), a.End());
  EXPECT_EQ((std::vector<int>{7, 5, 7, 7, 9}), got);
  EXPECT_EQ(ZU_E_INVALIDARG, a.Insert(a.Begin() + 6, 1, 1));
  EXPECT_EQ(ZU_E_INVALIDARG, a.Erase(a.Begin() + 2, a.Begin() + 1));
  // The second position is inclusive, so with five elements Begin() + 5, which is End(), is
  // already out of range.
  EXPECT_EQ(ZU_E_INVALIDARG, a.Erase(a.Begin(), a.Begin() + 5));
  EXPECT_EQ(ZU_OK, a.Erase(a.Begin() + 1));  // (p, p): exactly one
  // Inclusive again: this removes two elements and turns {7, 7, 7, 9} into {7, 9}.
  EXPECT_EQ(ZU_OK, a.Erase(a.Begin() + 1, a.Begin() + 2));
  got.assign(a.Begin(), a.End());
  EXPECT_EQ((std::vector<int>{7, 9}), got);
  // The cast picks the overload that takes an index. Once index 1 is gone a single element is
  // left, so the same call then fails.
  EXPECT_EQ(ZU_OK, a.Erase(uint32_t(1)));
  EXPECT_EQ(ZU_E_INVALIDARG, a.Erase(uint32_t(1)));
  EXPECT_EQ(1u, a.Size());
}

TEST(HyxArray, ElementsWithOwnStorageSurviveGrowth) {
  HYX_Array<HYX_String> a;
  for (int i = 0; i < 100; i++) a.Add(HYX_String(i));
  // The 40 copies fill indexes 50 to 89 and push the old element 50 to index 90.
  a.Insert(a.Begin() + 50, HYX_String("x"), 40);
  EXPECT_STREQ("49", a[49].C_str());
  EXPECT_STREQ("x", a[89].C_str());
  EXPECT_STREQ("50", a[90].C_str());
  // The argument refers into the array's own storage, so its value must survive if Add moves the
  // elements.
  a.Add(a[0]);  // an element of the array itself
  EXPECT_STREQ("0", a[a.Size() - 1].C_str());
}

TEST(HyxList, LinkingAndDetach) {
  HYX_List<int> list;
  list.Add(1);
  ASSERT_EQ(1u, list.Count());
  HYX_List<int>::ListItem* only = list.Head();
  EXPECT_EQ(ZU_OK, list.Detach(only));
  // Detach only unlinks the item; the caller then owns it and has to delete it.
  delete only;
  EXPECT_EQ(nullptr, list.Head());
  EXPECT_EQ(nullptr, list.Tail());
  EXPECT_TRUE(list.Empty());
  for (int i = 1; i <= 3; i++) list.Add(i);
  auto it = list.Begin();
  ++it;
  EXPECT_EQ(ZU_OK, list.Erase(it));  // the middle one
  std::vector<int> got;
  for (auto i = list.Begin(); i; ++i) got.push_back(*i);
  EXPECT_EQ((std::vector<int>{1, 3}), got);
  EXPECT_EQ(3, list.Tail()->value);
  EXPECT_EQ(list.Head(), list.Tail()->prev);
  // The end iterator points at no item, so there is nothing to erase.
  EXPECT_EQ(ZU_E_FAIL, list.Erase(list.End()));
}

TEST(HyxString, Operations) {
  EXPECT_STREQ("-12", HYX_String(-12).C_str());
  EXPECT_STREQ("bc", HYX_String("abcd").SubString(1, 2).C_str());
  // A start beyond the four characters gives an empty string instead of an error.
  EXPECT_STREQ("", HYX_String("abcd").SubString(5, 2).C_str());
  HYX_String s("abcd");
  // A count that runs past the end is cut to what is there; a start past the end, as in the next
  // case, changes nothing.
  EXPECT_STREQ("a", s.Erase(1, 10).C_str());
  HYX_String t("abcd");
  EXPECT_STREQ("abcd", t.Erase(5, 1).C_str());
  t = t.C_str();  // assigning its own text keeps it
  EXPECT_STREQ("abcd", t.C_str());
  // Source and destination are the same text, so appending must not read from a buffer it has
  // already changed or released.
  t += t;
  EXPECT_STREQ("abcdabcd", t.C_str());
  t.Assign("xyz", 2);
  EXPECT_STREQ("xy", t.C_str());
  EXPECT_EQ(0, t.Compare("xy"));
  EXPECT_EQ(2u, t.Size());
  EXPECT_STREQ("", HYX_String(nullptr).C_str());
}

}  // namespace
