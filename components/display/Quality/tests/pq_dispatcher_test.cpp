// The dispatcher against recording doubles of the algorithms: which algorithm each mask reaches,
// in which order, with which arguments.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pq_algorithms.h"
#include "pq_dispatch.h"

namespace {
// Each double appends one line here and the tests compare the whole list, so a missing call, an
// extra one or a changed order fails alike.
std::vector<std::string> g_calls;
void Call(const std::string& what) { g_calls.push_back(what); }
std::string N(uint64_t v) { return std::to_string(v); }
}  // namespace

// ------------------------------------------------------------------ the doubles
void kdPQDCI4Init() { Call("DCI4Init"); }
void kdPQDCI4SetLevel(uint8_t level) { Call("DCI4SetLevel " + N(level)); }
void kdPQDCI4Modechange(uint32_t signal, uint32_t channel) { Call("DCI4Modechange " + N(signal) + " " + N(channel)); }
void kdPQDCI4SetFacMode(uint32_t id, uintptr_t value, uint32_t length) {
  Call("DCI4SetFacMode " + N(id) + " " + N(value) + " " + N(length));
}
void kdPQDCI4Get(uint32_t id, void*, uint32_t) { Call("DCI4Get " + N(id)); }
void kdPQDCI4Check() { Call("DCI4Check"); }
void kdPQDCI4GetVerInfo(char*, uint8_t length) { Call("DCI4GetVerInfo " + N(length)); }
void kdPQPWM4SetLevel(uint8_t level) { Call("PWM4SetLevel " + N(level)); }
void kdPQSRESInit() { Call("SRESInit"); }
void kdPQSRESSetLevel(uint8_t level) { Call("SRESSetLevel " + N(level)); }
void kdPQSRESModechange(uint32_t signal, uint32_t channel) { Call("SRESModechange " + N(signal) + " " + N(channel)); }
void kdPQSRESSetFacMode(uint32_t id, uintptr_t value, uint32_t) { Call("SRESSetFacMode " + N(id) + " " + N(value)); }
void kdPQSRESGet(uint32_t id, void*, uint32_t) { Call("SRESGet " + N(id)); }
void kdPQSRESCheck() { Call("SRESCheck"); }
void kdPQSRESGetVerInfo(char*, uint8_t) { Call("SRESGetVerInfo"); }
void kdPQMVInit() { Call("MVInit"); }
// Logs the number behind the pointer rather than its address, so the caller must pass a valid
// pointer.
extern "C" uint32_t kdPQMVSetAttr(uint32_t attribute, uint32_t* value) {
  Call("MVSetAttr " + N(attribute) + " " + N(*value));
  return 1;
}
uint32_t kdPQMVGetAttr(uint32_t attribute, void* out, uint32_t length) {
  Call("MVGetAttr " + N(attribute) + " " + N(length));
  const char text[] = "MV version text 1.23!";  // 21 characters and the terminator
  // Copies at most 22 bytes, so only a length of 22 or more brings the terminator along.
  memcpy(out, text, length < sizeof text ? length : sizeof text);
  return 1;
}
void kdPQMVCheck() { Call("MVCheck"); }
void kdVLPFFixInit() { Call("VLPFFixInit"); }
void kdVLPFFixCheck() { Call("VLPFFixCheck"); }
void kdPQBBDInit(uintptr_t param, uint32_t length) { Call("BBDInit " + N(param) + " " + N(length)); }
void kdPQBBDSet(uint32_t id, uintptr_t value, uint32_t length) {
  // Here the value is the address of two 16-bit numbers. An address differs from run to run, so
  // the numbers themselves are logged, as in "1920x1080"; any other id or length logs the value as
  // it came.
  if (id == 1002 && length == 4) {
    const uint16_t* size = reinterpret_cast<const uint16_t*>(value);
    Call("BBDSet 1002 " + N(size[0]) + "x" + N(size[1]));
  } else {
    Call("BBDSet " + N(id) + " " + N(value) + " " + N(length));
  }
}
void kdPQBBDCheck() { Call("BBDCheck"); }
void kdInitDynamicAdjust(uintptr_t param, uint32_t length, uint8_t on) {
  Call("InitDynamicAdjust " + N(param) + " " + N(length) + " " + N(on));
}
void kdPQDCISetLevel(uint8_t level) { Call("DCISetLevel " + N(level)); }
void kdAdjustDCIAPLParameter(uint32_t id, uintptr_t value, uint32_t) { Call("AdjustDCIAPL " + N(id) + " " + N(value)); }
void kdGetDCIAPLParameter(uint32_t id, void*, uint32_t) { Call("GetDCIAPL " + N(id)); }
void kdDynamicAdjust() { Call("DynamicAdjust"); }

namespace {

using Calls = std::vector<std::string>;

class Dispatcher : public testing::Test {
 protected:
  // The journal is global and outlives a test, so lines left by the previous one are dropped
  // first.
  void SetUp() override { g_calls.clear(); }
  Calls Take() {
    Calls c;
    // The swap leaves the journal empty, so each expectation sees only the calls made since the
    // last Take.
    c.swap(g_calls);
    return c;
  }
};

TEST_F(Dispatcher, EveryEntryServesItsBitsInOrder) {
  const uint32_t all = 0xFF;
  kdPQInit(all, 0x1000, 12);
  EXPECT_EQ((Calls{"DCI4Init", "SRESInit", "BBDInit 4096 12", "InitDynamicAdjust 4096 12 1", "MVInit"}), Take());
  // 0x1234 is 4660. The level functions take a byte and log its low part, 0x34 or 52, while motion
  // attribute 2 gets the full number.
  kdPQSetLevel(all, 0x1234);
  EXPECT_EQ((Calls{"DCI4SetLevel 52", "SRESSetLevel 52", "PWM4SetLevel 52", "MVSetAttr 2 4660", "DCISetLevel 52"}),
            Take());
  // The record starts with 0x10014 (65556) and then 0x20003 (131075), but the mode changes take
  // the second one first, so the journal shows them swapped.
  _tagPQSOURCE source = {0x10014, 0x20003, 50, 1920, 1080};
  kdPQModeChange(all, &source);
  EXPECT_EQ((Calls{"DCI4Modechange 131075 65556", "SRESModechange 131075 65556", "VLPFFixInit", "BBDSet 1002 1920x1080"}),
            Take());
  // Only the motion attribute is cut to its low byte, 52; the other algorithms receive 4660 whole.
  kdPQSet(all, 4, 0x1234, 0);
  EXPECT_EQ((Calls{"DCI4SetFacMode 4 4660 0", "SRESSetFacMode 4 4660", "BBDSet 4 4660 0", "MVSetAttr 4 52",
                   "AdjustDCIAPL 4 4660"}),
            Take());
  // A null buffer will do because these doubles never write to it. Motion control and BBD are not
  // asked at all.
  kdPQGet(all, 9, nullptr, 0);
  EXPECT_EQ((Calls{"DCI4Get 9", "SRESGet 9", "GetDCIAPL 9"}), Take());
  // The order differs from that of kdPQInit: here motion control runs before BBD, there after it.
  kdPQCheck(all);
  EXPECT_EQ((Calls{"DCI4Check", "SRESCheck", "VLPFFixCheck", "MVCheck", "BBDCheck", "DynamicAdjust"}), Take());
}

TEST_F(Dispatcher, MotionControlTakesOnlyTheNoiseLevels) {
  // Id 7 reaches neither algorithm of the two bits, whereas id 4 below reaches both.
  kdPQSet(8 + 128, 7, 3, 0);
  EXPECT_EQ(Calls{}, Take());
  kdPQSet(8 + 128, 4, 3, 0);
  EXPECT_EQ((Calls{"MVSetAttr 4 3", "AdjustDCIAPL 4 3"}), Take());
  kdPQSet(8, 5, 0x1234, 0);
  EXPECT_EQ((Calls{"MVSetAttr 5 52"}), Take());
}

TEST_F(Dispatcher, ContrastAndBacklightShareOneCall) {
  // Both bits lead to the same DCI4 function, and setting them together must not call it twice.
  kdPQSet(1 + 2, 1000, 0x2000, 104);
  EXPECT_EQ((Calls{"DCI4SetFacMode 1000 8192 104"}), Take());
  kdPQGet(2, 1201, nullptr, 0);
  EXPECT_EQ((Calls{"DCI4Get 1201"}), Take());
  // Bit 2 alone is enough for a Get but does not run the DCI4 check.
  kdPQCheck(2);
  EXPECT_EQ(Calls{}, Take());
}

TEST_F(Dispatcher, ARecordSetsTheRateANullOneDoesNot) {
  _tagPQSOURCE source = {0, 0, 50, 0, 0};
  // No algorithm is called for this mask, yet the third field, 50, is kept as the refresh rate.
  kdPQModeChange(2, &source);
  EXPECT_EQ(Calls{}, Take());
  EXPECT_EQ(50, kdGetRefreshRate());
  // Without a record even bit 1, which otherwise calls DCI4Modechange, does nothing, and the rate
  // stays at 50.
  kdPQModeChange(1, nullptr);
  EXPECT_EQ(Calls{}, Take());
  EXPECT_EQ(50, kdGetRefreshRate());
}

TEST_F(Dispatcher, TheMemcMaskDoesNothing) {
  _tagPQSOURCE source = {1, 2, 60, 3, 4};
  char text[8] = "keep";
  kdPQInit(32, 1, 1);
  kdPQSetLevel(32, 1);
  kdPQModeChange(32, &source);
  kdPQSet(32, 4, 1, 0);
  kdPQGet(32, 4, nullptr, 0);
  kdPQCheck(32);
  // The buffer already holds "keep", so a stray write by the version query would show.
  kdPQGetVerInfo(32, text, sizeof text);
  EXPECT_EQ(Calls{}, Take());
  EXPECT_STREQ("keep", text);
}

TEST_F(Dispatcher, MotionVersionIsCopiedOnlyWhenShorterThanItsText) {
  char text[32];
  // The dashes reveal exactly which bytes a call has written.
  memset(text, '-', sizeof text);
  // The text is queried, as the journal shows below, but a length equal to its 22 bytes leaves the
  // buffer untouched.
  kdPQGetVerInfo(8, text, 22);
  EXPECT_EQ(std::string(32, '-'), std::string(text, 32));
  // The query still asks for 22 bytes, then 21 are copied without a terminator, which leaves 32 -
  // 21 = 11 dashes.
  kdPQGetVerInfo(8, text, 21);
  EXPECT_EQ("MV version text 1.23!" + std::string(11, '-'), std::string(text, 32));
  EXPECT_EQ((Calls{"MVGetAttr 1 22", "MVGetAttr 1 22"}), Take());
  // The mask is 7: DCI4 and SRES answer once each, and bit 2 adds no further call.
  kdPQGetVerInfo(1 + 4 + 2, text, 10);
  EXPECT_EQ((Calls{"DCI4GetVerInfo 10", "SRESGetVerInfo"}), Take());
}

TEST_F(Dispatcher, TheCallbackPairIsCopied) {
  auto write = [](uint32_t, uint32_t) -> uint8_t { return 1; };
  auto read = [](uint32_t, uint32_t) -> uint8_t { return 0; };
  TPQCallback pair = {write, read};
  kdPQSetPQCallback(&pair);
  // Changing the caller's pair afterwards must not reach the stored one, so the pair may be a
  // local.
  pair.writeModule = nullptr;
  EXPECT_EQ(static_cast<THXDModuleFunc>(write), g_PQFuncCallback.writeModule);
  EXPECT_EQ(static_cast<THXDModuleFunc>(read), g_PQFuncCallback.readModule);
  // A null pointer leaves the stored pair in place instead of clearing it.
  kdPQSetPQCallback(nullptr);
  EXPECT_EQ(static_cast<THXDModuleFunc>(write), g_PQFuncCallback.writeModule);
}

}  // namespace
