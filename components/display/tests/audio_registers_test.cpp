// The audio block's paged registers, the configuration read from the named values, and the
// component's locks.
#include <atomic>
#include <thread>

#include "audio_component_fixture.h"
#include "audio_fixture.h"
#include "display/hxd_handler.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;

// Registers no driver on the audio node, as these tests need only the registers, the configuration
// and the locks.
class AudioRegisters : public AudioLayer {};

TEST_F(AudioRegisters, WriteGoesThroughThePagesIndexThenDataRegister) {
  kdAudioWriteReg(56, 0x10, 0x80);
  // The index register 0x150216A6 gets the register number, then the data register 0x150216A7 the
  // value; the model names the pair by page 47, which shares it.
  const std::vector<VP::Access> expected = {{VP::Kind::kSelect, 47, 0xA6, 0x10, false}, VP::WriteIndexed(47, 0x10, 0x80)};
  // Log() holds selections as well as writes, so this comparison fixes the order, index before
  // data, and rules out any further access. Writes() would hide the selection.
  EXPECT_EQ(expected, vp->Log());
  EXPECT_EQ(0x80, vp->Get(56, 0x10));

  vp->ClearLog();
  // Page 47 leaves the same kind of log as page 56 did, which shows that both go through one
  // register pair.
  kdAudioWriteReg(47, 0x70, 0x02);
  const std::vector<VP::Access> same = {{VP::Kind::kSelect, 47, 0xA6, 0x70, false}, VP::WriteIndexed(47, 0x70, 0x02)};
  EXPECT_EQ(same, vp->Log());
}

TEST_F(AudioRegisters, EachPageReachesItsOwnPair) {
  struct Case {
    uint8_t page;
    uint8_t modelPage;  // the model's name of the pair
  };
  // The model's names for pages 54 to 57 are 9 lower, while 58 to 60 keep their numbers. Page 47
  // is left out because it reaches the same pair as 56.
  const Case cases[] = {{54, 45}, {55, 46}, {56, 47}, {57, 48}, {58, 58}, {59, 59}, {60, 60}};
  for (const Case& c : cases) {
    vp->ClearLog();
    kdAudioWriteReg(c.page, 0x21, c.page);
    EXPECT_EQ(std::vector<VP::Access>{VP::WriteIndexed(c.modelPage, 0x21, c.page)}, vp->Writes()) << int(c.page);
    // The page number is part of the value, for example 0x80 | 56 = 0xB8, so a read that went
    // through another page's pair would return a different byte.
    vp->Set(c.page, 0x22, uint8_t(0x80 | c.page));
    EXPECT_EQ(0x80 | c.page, kdAudioReadReg(c.page, 0x22)) << int(c.page);
  }
}

TEST_F(AudioRegisters, UnknownPageIsRefusedWithAFatalLine) {
  // A nonzero byte at the same register of a valid page: a read of page 61 that fell through to
  // page 58 would give 0x33, not the expected 0.
  vp->Set(58, 0x05, 0x33);
  testing::internal::CaptureStdout();
  const uint8_t value = kdAudioReadReg(61, 0x05);
  kdAudioWriteReg(61, 0x05, 0x44);
  const std::string log = testing::internal::GetCapturedStdout();
  // Captured separately, because the plain read and write above log the same two lines. A masked
  // write reads first and then writes, so the bad page is reported by both halves.
  testing::internal::CaptureStdout();
  kdAudioWriteMask(61, 0x05, 0x0F, 0x01);
  const std::string masked = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, masked.find("Audio Read wrong audio page 61")) << masked;
  EXPECT_NE(std::string::npos, masked.find("Audio write wrong audio page 61")) << masked;
  EXPECT_EQ(0, value);
  EXPECT_NE(std::string::npos, log.find("Audio Read wrong audio page 61")) << log;
  EXPECT_NE(std::string::npos, log.find("Audio write wrong audio page 61")) << log;
  EXPECT_TRUE(vp->Log().empty()) << VP::Describe(vp->Log());
}

TEST_F(AudioRegisters, WriteMaskKeepsTheBitsOutsideTheMask) {
  vp->Set(55, 83, 0xA4);
  // 0xA4 with its two low bits replaced by 0x03 gives 0xA7.
  kdAudioWriteMask(55, 83, 0x03, 0x03);
  EXPECT_EQ(0xA7, vp->Get(55, 83));
  // The low half 0x07 of 0xA7 stays and the high half comes from 0x5F, which gives 0x57; the
  // value's low bits 0x0F are dropped.
  kdAudioWriteMask(55, 83, 0xF0, 0x5F);  // value bits outside the mask are not taken
  EXPECT_EQ(0x57, vp->Get(55, 83));
}

// A module service that answers the audio keys from a table and records what it was asked.
struct KeyService : TIModuleService {
  std::map<std::string, uint32_t> values;
  std::vector<std::string> asked;
  ZuResult QueryInterface(uint32_t, void**) override { return ZU_E_FAIL; }
  // The counts are constant because the test owns the service on its stack, so releasing a
  // reference must not destroy it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  ZuResult GetModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }
  ZuResult SetStringValue(const char*, const char*) override { return ZU_E_FAIL; }
  ZuResult GetStringValue(const char*, const char**) override { return ZU_E_FAIL; }
  ZuResult SetDwordValue(const char*, uint32_t) override { return ZU_E_FAIL; }
  ZuResult GetDwordValue(const char* name, uint32_t* value) override {
    // Noted before the lookup, so a key without a value still appears in the order of requests.
    asked.push_back(name);
    auto it = values.find(name);
    // Leaves *value untouched on failure, so what the field holds afterwards is up to the caller.
    if (it == values.end()) return ZU_E_FAIL;
    *value = it->second;
    return ZU_OK;
  }
  uint32_t GetSerial() override { return 1; }
};

TEST_F(AudioRegisters, ConfigurationReadsTheKeysInOrderIntoTheirFields) {
  KeyService svc;
  const char* keys[] = {"AUDULBI_BASE_ID",           "AUDULBI_I2SIN_ID",          "AUDULBI_I2SOUT_ID",
                        "AUDULBI_SPDIFOUT_ID",       "AUDULBI_INPUT_CH0_ID",      "AUDULBI_INPUT_CH1_ID",
                        "AUDULBI_INPUT_CH2_ID",      "AUDULBI_INPUT_CH0_PLUS_ID", "AUDULBI_INPUT_CH1_PLUS_ID",
                        "AUDULBI_INPUT_CH2_PLUS_ID", "AUDULBI_DAC0_MUX_ID",       "AUDULBI_DAC1_MUX_ID",
                        "AUDULBI_CLK_ID",            "dwLypsMemAlloc"};
  // Consecutive ids make every value different, so two keys stored in each other's fields would
  // show up.
  uint32_t id = 100;
  for (const char* k : keys) svc.values[k] = id++;
  // This is the thirteenth key and would have had 112. It is still asked for, its field stays
  // 0xFFFF, and the key after it still receives 113, so one failure does not end the reading.
  svc.values.erase("AUDULBI_CLK_ID");  // a key without a value leaves its field

  kdAudioReadConfig(&svc);

  EXPECT_EQ(std::vector<std::string>(std::begin(keys), std::end(keys)), svc.asked);
  const AudioConfig& c = s_AudioConfig;
  // Listed in the order of the keys, so got[i] is the field that keys[i] fills. A new key needs an
  // entry in the same place in all three arrays.
  const uint32_t got[] = {c.dwBaseID,        c.dwI2SInID,       c.dwI2SOutID,       c.dwSPDIFOutID,  c.dwInputID[0],
                          c.dwInputID[1],    c.dwInputID[2],    c.dwInputPlusID[0], c.dwInputPlusID[1],
                          c.dwInputPlusID[2], c.dwDACMuxID[0],  c.dwDACMuxID[1],    c.dwClkID,       c.dwLypsMemAlloc};
  const uint32_t want[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 0xFFFF, 113};
  EXPECT_EQ(std::vector<uint32_t>(std::begin(want), std::end(want)), std::vector<uint32_t>(std::begin(got), std::end(got)));
  // The slots no key fills keep naming no table; the driver's options keep theirs.
  EXPECT_EQ(0xFFFFu, c.dwInputID[3]);
  EXPECT_EQ(0xFFFFu, c.dwInputPlusID[3]);
  EXPECT_EQ(0xFFFFu, c.dwDACMuxID[2]);
  EXPECT_EQ(0xFFFFu, c.dwExtraID[0]);
  EXPECT_EQ(0xFFFFu, c.dwExtraID[1]);
  const uint8_t options[6] = {2, 1, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(options, c.ucOption, 6));
}

TEST_F(AudioRegisters, NoModuleServiceLeavesEveryTableUnnamed) {
  testing::internal::CaptureStdout();
  kdAudioReadConfig(nullptr);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("Audio driver init failed, don't get res pointer")) << log;
  // Walks everything before ucOption as one run of uint32_t. A field of another size added there
  // would break this loop.
  const uint32_t* ids = &s_AudioConfig.dwBaseID;
  for (size_t i = 0; i < offsetof(AudioConfig, ucOption) / sizeof(uint32_t); i++) EXPECT_EQ(0xFFFFu, ids[i]) << i;
}

TEST_F(AudioRegisters, RegisterTableGoesThroughTheAttributeDatabase) {
  EXPECT_EQ(0, kdAUDWriteRegTable(5, 1));  // before activation there is none
  TableJournal* handler = TableJournal::Make();
  // The journal is shared, so entries from before this point are dropped to leave only the table
  // calls.
  Journal().clear();
  s_AudioService.hxdHandler = handler;
  EXPECT_EQ(1, kdAUDWriteRegTable(0x2A, 3));
  EXPECT_EQ(1, kdAUDWriteRegTable(0xFFFF, 0));  // no table: the handler's to answer
  // The handler's result is handed back as it is: the same kind of call that gave 1 now gives 0,
  // and it still reaches the journal.
  handler->result = 0;
  EXPECT_EQ(0, kdAUDWriteRegTable(0x2B, 255));
  EXPECT_EQ((std::vector<std::string>{"table 0x2A 3", "table 0xFFFF 0", "table 0x2B 255"}), Journal());
  EXPECT_TRUE(vp->Log().empty());
  // Taken out of the service before the release below, so that no later call goes through a
  // handler that may be gone.
  s_AudioService.hxdHandler = nullptr;
  Journal().clear();
  static_cast<TIHXDHandler*>(handler)->Release();
}

TEST_F(AudioRegisters, AudioMutexIsRecursiveAndExcludesOtherThreads) {
  kdVexoAudMutexRequest();
  // Returns at once only if the mutex is recursive; otherwise the test would hang here.
  kdVexoAudMutexRequest();
  std::atomic<int> stage{0};
  std::thread other([&] {
    stage = 1;
    kdVexoAudMutexRequest();  // blocks until both levels are released
    stage = 2;
    kdVexoAudMutexRelease();
  });
  while (stage.load() == 0) std::this_thread::yield();
  // Stage 1 says only that the thread is about to ask for the mutex. Blocked already or not, it
  // cannot get to 2 while one level is held, so the next check does not depend on timing.
  kdVexoAudMutexRelease();
  EXPECT_EQ(1, stage.load());  // one level still held
  kdVexoAudMutexRelease();
  // Joining first makes sure that the thread got the mutex and set stage 2 before the last check
  // reads it.
  other.join();
  EXPECT_EQ(2, stage.load());
}

TEST_F(AudioRegisters, LipMutexOfAChannelBeyondThreeIsRefused) {
  // Channel 3 is the last valid one. Both requests are matched by releases, so the mutex is free
  // again for later tests.
  EXPECT_EQ(0, kdToLipMutexRequest(3));
  EXPECT_EQ(0, kdToLipMutexRequest(3));  // recursive
  EXPECT_EQ(0, kdToLipMutexRelease(3));
  EXPECT_EQ(0, kdToLipMutexRelease(3));
  // 4 is the first channel refused and 255 the largest a byte can hold. A refused request takes no
  // lock, so it needs no release.
  EXPECT_EQ(-1, kdToLipMutexRequest(4));
  EXPECT_EQ(-1, kdToLipMutexRelease(4));
  EXPECT_EQ(-1, kdToLipMutexRequest(255));
}

}  // namespace
}  // namespace audiotest
