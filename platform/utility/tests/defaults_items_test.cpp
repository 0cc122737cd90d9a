/*
 * Tests the defaults file format from both ends: utility::EncodeDefaults and DecodeDefaults turn a
 * tree of named items into bytes and back, and the Corv_Util_DM calls look items up directly in a
 * registered buffer. Most tests encode the tree from Sample(), register the bytes and walk them by
 * name, one container at a time. Pointers returned by lookups point into the caller's own vector,
 * so it must stay alive and keep its size while it is in use. The remaining tests damage the bytes
 * or the tree and expect a refusal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DefaultsFile.h"
#include "MessageCapture.h"
#include "Utility.h"

namespace {

using utility::DefaultsItem;

DefaultsItem Leaf(const std::string& name, std::vector<uint8_t> data) {
  DefaultsItem item;
  item.name = name;
  item.data = std::move(data);
  return item;
}

DefaultsItem Box(const std::string& name, std::vector<DefaultsItem> items) {
  DefaultsItem item;
  item.name = name;
  item.container = true;
  item.items = std::move(items);
  return item;
}

// A small defaults file: an "Audio" container with a nested "Mode" container and two leaves.
std::vector<DefaultsItem> Sample() {
  return {
      Box("Audio", {Leaf("Volume", {0, 0, 0, 20}), Box("Mode", {Leaf("Bass", {0, 0, 0, 50}), Leaf("Name", {'S', 't', 'd'})}),
                    Leaf("Empty", {})}),
      Leaf("Version", {1, 2, 3}),
  };
}

std::vector<uint8_t> Encode(const std::vector<DefaultsItem>& items) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(utility::EncodeDefaults(items, out, &error)) << error;
  return out;
}

class DefaultsItems : public testing::Test {
 protected:
  void TearDown() override {
    // The vectors are locals of the test body and already destroyed at this point, so the pointers
    // serve as keys here, not as data. One test has unregistered its buffer itself, so a second
    // call for the same address must do no harm.
    for (const void* b : registered_) Corv_Util_DM_Unregister(b);
  }
  void* Register(std::vector<uint8_t>& file) {
    // Registering has to come before a lookup, which answers null for a buffer it does not know.
    // The buffer's start doubles as the handle of the top container.
    EXPECT_EQ(Corv_Util_DM_Register(file.data(), static_cast<unsigned>(file.size())), 0);
    registered_.push_back(file.data());
    return file.data();
  }
  std::vector<const void*> registered_;
};

TEST_F(DefaultsItems, LeavesAndNestedContainersAreFound) {
  std::vector<uint8_t> file = Encode(Sample());
  void* top = Register(file);
  void* audio = Corv_Util_DM_GetItem(top, "Audio");
  ASSERT_NE(audio, nullptr);
  unsigned int size = 0;
  auto* volume = static_cast<uint8_t*>(Corv_Util_DM_GetItemSize(audio, "Volume", &size));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(volume[3], 20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(volume) % 4, reinterpret_cast<uintptr_t>(top) % 4);  // word aligned
  void* mode = Corv_Util_DM_GetItem(audio, "Mode");
  auto* name = static_cast<char*>(Corv_Util_DM_GetItemSize(mode, "Name", &size));
  ASSERT_NE(name, nullptr);
  // Leaf data carries no terminator, so the text can only be taken together with its size, 3 here.
  EXPECT_EQ(std::string(name, size), "Std");
  // An empty item gives a non-null pointer with size 0; null is kept for items that are not there.
  EXPECT_NE(Corv_Util_DM_GetItemSize(audio, "Empty", &size), nullptr);
  EXPECT_EQ(size, 0u);
  auto* version = static_cast<uint8_t*>(Corv_Util_DM_GetItem(top, "Version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[2], 3);
}

TEST_F(DefaultsItems, MissingItemsAndNonContainersGiveNull) {
  std::vector<uint8_t> file = Encode(Sample());
  void* top = Register(file);
  EXPECT_EQ(Corv_Util_DM_GetItem(top, "Bass"), nullptr);  // only in a nested container
  // A shorter and a longer spelling both miss, so names are compared whole and not by prefix.
  EXPECT_EQ(Corv_Util_DM_GetItem(top, "Audi"), nullptr);
  EXPECT_EQ(Corv_Util_DM_GetItem(top, "AudioX"), nullptr);
  EXPECT_EQ(Corv_Util_DM_GetItem(top, ""), nullptr);
  EXPECT_EQ(Corv_Util_DM_GetItem(nullptr, "Audio"), nullptr);
  EXPECT_EQ(Corv_Util_DM_GetItem(top, nullptr), nullptr);
  void* leaf = Corv_Util_DM_GetItem(top, "Version");
  EXPECT_EQ(Corv_Util_DM_GetItem(leaf, "Audio"), nullptr);  // a leaf is no container
  void* audio = Corv_Util_DM_GetItem(top, "Audio");
  // The audio container's start is left out because "Volume" really is found there. The start of
  // the nested "Mode" container is covered too and also gives null, as it has no such item.
  for (size_t at = 1; at < file.size(); at++) {  // nor is any other place in the file
    if (file.data() + at != audio) {
      EXPECT_EQ(Corv_Util_DM_GetItem(file.data() + at, "Volume"), nullptr) << at;
    }
  }
}

TEST_F(DefaultsItems, AnUnregisteredBufferIsNeverRead) {
  utiltest::MessageCapture log;
  std::vector<uint8_t> file = Encode(Sample());
  EXPECT_EQ(Corv_Util_DM_GetItem(file.data(), "Audio"), nullptr);
  EXPECT_TRUE(log.Contains("not in a registered defaults buffer"));
  void* top = Register(file);
  EXPECT_NE(Corv_Util_DM_GetItem(top, "Audio"), nullptr);
  Corv_Util_DM_Unregister(top);
  EXPECT_EQ(Corv_Util_DM_GetItem(top, "Audio"), nullptr);
}

TEST_F(DefaultsItems, LookupsStayInsideTheBufferWhenItIsDamagedAfterRegistering) {
  std::vector<uint8_t> file = Encode(Sample());
  void* top = Register(file);
  void* audio = Corv_Util_DM_GetItem(top, "Audio");
  size_t audio_at = static_cast<uint8_t*>(audio) - file.data();
  // Every length field in reach, set to the largest value: each lookup must answer null or stay
  // inside the buffer (the sanitizers watch the reads).
  for (size_t at = 0; at + 4 <= file.size(); at += 4) {
    // One word is damaged at a time and put back afterwards, so each round tests a single fault.
    // The registration stays in place throughout, which means the check made at registering cannot
    // be what keeps these lookups in bounds.
    std::vector<uint8_t> saved(file.begin() + at, file.begin() + at + 4);
    std::memset(file.data() + at, 0xFF, 4);
    for (void* c : {top, audio})
      for (const char* n : {"Audio", "Volume", "Mode", "Empty", "Version", "none"}) {
        unsigned int size = 0;
        auto* p = static_cast<uint8_t*>(Corv_Util_DM_GetItemSize(c, n, &size));
        // Null is a valid answer here. A non-null one must have its whole range inside the file;
        // ending exactly at the end is allowed.
        if (p) {
          EXPECT_GE(p, file.data());
          EXPECT_LE(p + size, file.data() + file.size()) << "offset " << at << " item " << n;
        }
      }
    std::memcpy(file.data() + at, saved.data(), 4);
  }
  EXPECT_EQ(static_cast<uint8_t*>(Corv_Util_DM_GetItem(top, "Audio")) - file.data(),
            static_cast<ptrdiff_t>(audio_at));
}

TEST_F(DefaultsItems, MalformedFilesAreRefused) {
  const std::vector<uint8_t> good = Encode(Sample());
  // Offsets in the sample: top header 0..11; first item header at 12 (kind 12, name length 13,
  // data length 16..19), its name "Audio" at 20, its data (the nested container) at 28.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"bad magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
      {"format 2", [](std::vector<uint8_t>& f) { f[3] = 2; }},
      {"body longer than the file", [](std::vector<uint8_t>& f) { f[7] += 4; }},
      {"body shorter than the items", [](std::vector<uint8_t>& f) { f[7] -= 4; }},
      {"trailing bytes", [](std::vector<uint8_t>& f) { f.insert(f.end(), {0, 0, 0, 0}); }},
      {"one item too many", [](std::vector<uint8_t>& f) { f[9] += 1; }},
      {"one item too few", [](std::vector<uint8_t>& f) { f[9] -= 1; }},
      {"unknown kind", [](std::vector<uint8_t>& f) { f[12] = 3; }},
      {"empty name", [](std::vector<uint8_t>& f) { f[13] = 0; }},
      {"name past the body", [](std::vector<uint8_t>& f) { f[13] = 255; }},
      {"data length past the body", [](std::vector<uint8_t>& f) { f[16] = 0x7F; }},
      {"name with a space", [](std::vector<uint8_t>& f) { f[22] = ' '; }},
      {"nested container of another size", [](std::vector<uint8_t>& f) { f[28 + 7] -= 4; }},
      {"nested magic", [](std::vector<uint8_t>& f) { f[28] = 0; }},
      {"truncated", [](std::vector<uint8_t>& f) { f.resize(f.size() - 4); }},
      {"header only", [](std::vector<uint8_t>& f) { f.resize(8); }},
  };
  utiltest::MessageCapture log;
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one fault is present. A refused file must
    // also stay unregistered, which the lookup at the end of the round confirms.
    std::vector<uint8_t> file = good;
    c.damage(file);
    std::string error;
    EXPECT_FALSE(utility::DecodeDefaults(file.data(), file.size(), nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(Corv_Util_DM_Register(file.data(), static_cast<unsigned>(file.size())), -1) << c.what;
    EXPECT_EQ(Corv_Util_DM_GetItem(file.data(), "Audio"), nullptr) << c.what;
  }
  EXPECT_TRUE(log.Contains("defaults file refused"));
  std::vector<uint8_t> dup = Encode({Leaf("A", {1})});
  dup.insert(dup.end(), dup.begin() + 12, dup.end());  // the same item twice
  // Each item takes 8 bytes of header, 4 for the padded name and 4 for the padded data, 16 in all.
  // Length and count are both adjusted to two items, so the repeated name is the only fault left.
  dup[7] = 32;  // two 16-byte items
  dup[9] = 2;
  std::string error;
  EXPECT_FALSE(utility::DecodeDefaults(dup.data(), dup.size(), nullptr, &error));
  EXPECT_NE(error.find("duplicate"), std::string::npos) << error;
}

TEST_F(DefaultsItems, DecodingGivesBackWhatWasEncoded) {
  std::vector<uint8_t> file = Encode(Sample());
  std::vector<DefaultsItem> back;
  std::string error;
  ASSERT_TRUE(utility::DecodeDefaults(file.data(), file.size(), &back, &error)) << error;
  // Encoding the decoded tree again and comparing the bytes covers every name, kind, size and the
  // order of the items at once.
  std::vector<uint8_t> again;
  ASSERT_TRUE(utility::EncodeDefaults(back, again, &error));
  EXPECT_EQ(again, file);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].container);
  // The path is "Audio", then "Mode", then "Name".
  EXPECT_EQ(back[0].items[1].items[1].data, (std::vector<uint8_t>{'S', 't', 'd'}));
}

TEST_F(DefaultsItems, EncodingRefusesBadTrees) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(utility::EncodeDefaults({Leaf("", {})}, out, &error));
  EXPECT_FALSE(utility::EncodeDefaults({Leaf(std::string(65, 'a'), {})}, out, &error));
  EXPECT_FALSE(utility::EncodeDefaults({Leaf("two words", {})}, out, &error));
  // Names must be unique within one container, and the error gives the full path of the offender.
  // Sample() shows the limit of nesting on lookups; here the whole tree is checked.
  EXPECT_FALSE(utility::EncodeDefaults({Box("Audio", {Leaf("A", {}), Leaf("A", {})})}, out, &error));
  EXPECT_NE(error.find("Audio/A"), std::string::npos) << error;
  DefaultsItem deep = Leaf("x", {});
  // The loop runs kDefaultsMaxDepth + 1 times, putting one container more around the leaf than the
  // constant's value.
  for (int i = 0; i <= utility::kDefaultsMaxDepth; i++) deep = Box("c", {deep});
  EXPECT_FALSE(utility::EncodeDefaults({deep}, out, &error));
  // After all these refusals the output is still empty, so a failed encode hands back no partial
  // file.
  EXPECT_TRUE(out.empty());
  // 64 characters is the longest name accepted; 65 was refused above.
  EXPECT_TRUE(utility::EncodeDefaults({Leaf(std::string(64, 'a'), {})}, out, &error));
  EXPECT_TRUE(utility::EncodeDefaults({}, out, &error));  // an empty file is a valid one
  // Just the 12-byte header, with no items after it.
  EXPECT_EQ(out.size(), 12u);
}

}  // namespace
