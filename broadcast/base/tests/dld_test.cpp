// Receiver software download: the DII's compatibility check and module assignment, the placing of
// DDB blocks, and the download thread with its filters, time-out and cancel over the demux path,
// ending with a real carousel.
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "base_testutil.h"
#include "platform/crc.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// ------------------------------------------------------------------ carousel sections

void Put16(Bytes& b, uint16_t v) {
  b.push_back(v >> 8);
  b.push_back(v & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// A DSM-CC section: the message header (protocol 0x11, type 0x03, message id, transaction id,
// adaptation header), then the message.
Bytes Dsmcc(uint8_t table_id, uint16_t extension, uint8_t version, uint16_t message_id, uint32_t transaction,
            const Bytes& message, const Bytes& adaptation = {}) {
  Bytes b = {0x11, 0x03};
  Put16(b, message_id);
  Put32(b, transaction);
  b.push_back(0xFF);
  b.push_back(adaptation.size());
  Put16(b, adaptation.size() + message.size());
  b.insert(b.end(), adaptation.begin(), adaptation.end());
  b.insert(b.end(), message.begin(), message.end());
  return tvtest::LongSection(table_id, extension, version, 0, 0, b);
}

struct Compat {
  uint8_t maker = 0x12, model = 0x34, group = 0x5;
  uint16_t version_low = 0x001;
  uint8_t specifier_type = 0xFF;
  Bytes specifier = {0x81, 0x92, 0x82};
};
// The compatibility descriptor with its length: a count and the descriptors.
Bytes CompatDescriptor(const std::vector<Compat>& descriptors) {
  Bytes d;
  Put16(d, descriptors.size());
  for (const Compat& c : descriptors) {
    Bytes one = {c.specifier_type};
    one.insert(one.end(), c.specifier.begin(), c.specifier.end());
    Put16(one, (c.maker << 8) | c.model);
    Put16(one, (c.group << 12) | c.version_low);
    one.push_back(0);  // no sub-descriptors
    d.push_back(0x01);
    d.push_back(one.size());
    d.insert(d.end(), one.begin(), one.end());
  }
  Bytes out;
  Put16(out, d.size());
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

struct DiiModuleSpec {
  uint16_t id;
  uint32_t size;
  uint8_t version;
};
Bytes Dii(uint32_t download_id, uint16_t block_size, const Bytes& compat, const std::vector<DiiModuleSpec>& modules) {
  Bytes m;
  Put32(m, download_id);
  Put16(m, block_size);
  m.insert(m.end(), 10, 0);
  m.insert(m.end(), compat.begin(), compat.end());
  Put16(m, modules.size());
  for (const DiiModuleSpec& x : modules) {
    Put16(m, x.id);
    Put32(m, x.size);
    m.push_back(x.version);
    m.push_back(2);
    m.insert(m.end(), {0xAA, 0xBB});  // module info, stepped over
  }
  Put16(m, 0);  // private data
  return Dsmcc(0x3B, download_id & 0xFFFF, 0, 0x1002, download_id, m);
}

Bytes Ddb(uint16_t module_id, uint8_t version, uint16_t block, const Bytes& data, const Bytes& adaptation = {}) {
  Bytes m;
  Put16(m, module_id);
  m.push_back(version);
  m.push_back(0xFF);
  Put16(m, block);
  m.insert(m.end(), data.begin(), data.end());
  return Dsmcc(0x3C, module_id, version & 0x1F, 0x1003, 0x0000000A, m, adaptation);
}

// The blocks of a module's content.
std::vector<Bytes> Blocks(const Bytes& content, size_t block_size) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < content.size(); at += block_size)
    out.emplace_back(content.begin() + at, content.begin() + std::min(content.size(), at + block_size));
  return out;
}

// A wanted module with its buffer.
struct Wanted {
  Bytes buffer;
  DldModule module = {};
  explicit Wanted(size_t size, uint16_t module_id = 1, uint8_t flag = 1) : buffer(size, 0xEE) {
    module.maker_id = 0x12;
    module.model_id = 0x34;
    module.group_id = 0x5;
    module.download_id = 0x0000000A;
    module.download_flag = flag;
    module.module_id = module_id;
    module.buffer_size = size;
    module.buffer = buffer.data();
  }
};

// The download state goes back to none before and after each test.
class DownloadSteps : public ::testing::Test {
 protected:
  DownloadSteps() { Base_DsmccReset(); }
  ~DownloadSteps() override { Base_DsmccReset(); }
  void Load(std::vector<DldModule>& modules) {
    request_ = DldParam{static_cast<uint8_t>(modules.size()), 30, 0x40, modules.data()};
    Base_DsmccLoad(&request_);
  }
  static int DiiOf(const Bytes& s) { return Base_DsmccAnalyzeDii(s.data(), s.size()); }
  static int DdbOf(const Bytes& s) { return Base_DsmccAnalyzeDdb(s.data(), s.size()); }
  DldParam request_ = {};
};

TEST_F(DownloadSteps, AModuleOfThreeBlocksCompletesInEveryOrderOfArrival) {
  const Bytes content = tvtest::CountingBytes(10000, 7);
  const std::vector<Bytes> blocks = Blocks(content, 4066);
  ASSERT_EQ(blocks[2].size(), 1868u);
  std::vector<int> order = {0, 1, 2};
  do {
    Wanted w(10000);
    std::vector<DldModule> modules = {w.module};
    Load(modules);
    ASSERT_EQ(DiiOf(Dii(0x0A, 4066, CompatDescriptor({Compat{}}), {{1, 10000, 3}})), 1);
    // Blocks as they come on air: every DDB section carries a whole block of 4066 bytes, the last
    // one padded.
    EXPECT_EQ(DdbOf(Ddb(1, 3, order[0], blocks[order[0]])), 0);
    EXPECT_EQ(DdbOf(Ddb(1, 3, order[1], blocks[order[1]])), 0);
    EXPECT_EQ(DdbOf(Ddb(1, 3, order[0], blocks[order[0]])), 0) << "a repeated block counts once";
    EXPECT_EQ(DdbOf(Ddb(1, 3, order[2], blocks[order[2]])), 1);
    EXPECT_EQ(Bytes(modules[0].buffer, modules[0].buffer + 10000), content);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(DownloadSteps, TheCompatibilityDescriptorDecides) {
  Compat other_group, other_version, other_maker, other_model, other_specifier, other_type;
  other_group.group = 6;
  other_version.version_low = 0xABC;
  other_maker.maker = 0x13;
  other_model.model = 0x35;
  other_specifier.specifier = {0x81, 0x92, 0x83};
  other_type.specifier_type = 0x01;
  Bytes short_descriptor = CompatDescriptor({Compat{}});
  short_descriptor[1] = 12;  // its length below 13
  short_descriptor.resize(14);
  const struct {
    const char* what;
    Bytes compat;
    uint32_t download_id;
    int matched;
  } cases[] = {
      {"right maker, model and group", CompatDescriptor({Compat{}}), 0x0A, 1},
      {"another software version", CompatDescriptor({other_version}), 0x0A, 1},
      {"another group", CompatDescriptor({other_group}), 0x0A, 0},
      {"another maker", CompatDescriptor({other_maker}), 0x0A, 0},
      {"another model", CompatDescriptor({other_model}), 0x0A, 0},
      {"another specifier", CompatDescriptor({other_specifier}), 0x0A, 0},
      {"another specifier type", CompatDescriptor({other_type}), 0x0A, 0},
      {"the second descriptor matches", CompatDescriptor({other_group, Compat{}}), 0x0A, 1},
      {"no descriptor", CompatDescriptor({}), 0x0A, 0},
      {"a descriptor too short", short_descriptor, 0x0A, 0},
      {"no compatibility descriptor", Bytes{0, 0}, 0x0A, 0},
      {"another download id", CompatDescriptor({Compat{}}), 0x0B, 0},
  };
  for (const auto& c : cases) {
    Wanted w(100);
    std::vector<DldModule> modules = {w.module};
    Load(modules);
    EXPECT_EQ(DiiOf(Dii(c.download_id, 100, c.compat, {{1, 100, 1}})), c.matched) << c.what;
    // Only a match gives the module its size: its one block completes it.
    EXPECT_EQ(DdbOf(Ddb(1, 1, 0, Bytes(100, 1))), c.matched) << c.what;
  }
}

TEST_F(DownloadSteps, UnfixedModulesTakeTheDiisModulesInTurn) {
  Wanted a(10, 0, 0), b(10, 0, 0);
  std::vector<DldModule> modules = {a.module, b.module};
  Load(modules);
  ASSERT_EQ(DiiOf(Dii(0x0A, 100, CompatDescriptor({Compat{}}), {{0x0001, 10, 1}, {0x0002, 10, 1}})), 1);
  EXPECT_EQ(modules[0].module_id, 0x0001);
  EXPECT_EQ(modules[0].download_flag, 1);
  EXPECT_EQ(modules[1].module_id, 0x0002);
  EXPECT_EQ(modules[1].download_flag, 1);
  EXPECT_EQ(DdbOf(Ddb(2, 1, 0, Bytes(10, 2))), 0);
  EXPECT_EQ(DdbOf(Ddb(1, 1, 0, Bytes(10, 1))), 1);
  EXPECT_EQ(a.buffer, Bytes(10, 1));
  EXPECT_EQ(b.buffer, Bytes(10, 2));
}

TEST_F(DownloadSteps, BlocksThatDoNotFitAreNeitherCopiedNorCounted) {
  // Block size 1 and 8193 bytes: block 8192 is the module's last, but past the block map.
  Wanted big(8193);
  std::vector<DldModule> modules = {big.module};
  Load(modules);
  ASSERT_EQ(DiiOf(Dii(0x0A, 1, CompatDescriptor({Compat{}}), {{1, 8193, 1}})), 1);
  for (uint16_t n = 0; n < 8192; n++) ASSERT_EQ(DdbOf(Ddb(1, 1, n, {uint8_t(n)})), 0) << n;
  EXPECT_EQ(DdbOf(Ddb(1, 1, 8192, {0x55})), 0);
  EXPECT_EQ(big.buffer[8192], 0xEE) << "block 8192 is not copied";

  const Bytes content = tvtest::CountingBytes(300, 1);
  const struct {
    const char* what;
    uint32_t buffer_size;
    Bytes section;
  } cases[] = {
      {"a block past the module's last", 300, Ddb(1, 1, 3, Bytes(100, 9))},
      {"a block ending past the buffer", 250, Ddb(1, 1, 2, Bytes(100, 9))},
      {"a block shorter than its length", 300, Ddb(1, 1, 0, Bytes(99, 9))},
      {"another module version", 300, Ddb(1, 2, 0, Bytes(100, 9))},
      {"another module", 300, Ddb(2, 1, 0, Bytes(100, 9))},
  };
  for (const auto& c : cases) {
    Wanted w(300);
    w.module.buffer_size = c.buffer_size;
    std::vector<DldModule> one = {w.module};
    Load(one);
    ASSERT_EQ(DiiOf(Dii(0x0A, 100, CompatDescriptor({Compat{}}), {{1, 300, 1}})), 1);
    EXPECT_EQ(DdbOf(c.section), 0) << c.what;
    EXPECT_EQ(w.buffer, Bytes(300, 0xEE)) << c.what;
    // The fitting blocks still complete the module (in a buffer that holds it).
    if (c.buffer_size < 300) continue;
    const std::vector<Bytes> blocks = Blocks(content, 100);
    EXPECT_EQ(DdbOf(Ddb(1, 1, 0, blocks[0])), 0) << c.what;
    EXPECT_EQ(DdbOf(Ddb(1, 1, 1, blocks[1])), 0) << c.what;
    EXPECT_EQ(DdbOf(Ddb(1, 1, 2, blocks[2])), 1) << c.what;
    EXPECT_EQ(w.buffer, content) << c.what;
  }
}

TEST_F(DownloadSteps, TheBlockDataStartsAfterTheAdaptationHeader) {
  Wanted w(4);
  std::vector<DldModule> modules = {w.module};
  Load(modules);
  ASSERT_EQ(DiiOf(Dii(0x0A, 4, CompatDescriptor({Compat{}}), {{1, 4, 1}})), 1);
  EXPECT_EQ(DdbOf(Ddb(1, 1, 0, {1, 2, 3, 4}, {0xA0, 0xA1, 0xA2})), 1);
  EXPECT_EQ(w.buffer, (Bytes{1, 2, 3, 4}));
}

TEST_F(DownloadSteps, ANewModuleVersionStartsTheModuleAgain) {
  Wanted w(200);
  std::vector<DldModule> modules = {w.module};
  Load(modules);
  ASSERT_EQ(DiiOf(Dii(0x0A, 100, CompatDescriptor({Compat{}}), {{1, 200, 1}})), 1);
  EXPECT_EQ(DdbOf(Ddb(1, 1, 0, Bytes(100, 1))), 0);
  ASSERT_EQ(DiiOf(Dii(0x0A, 100, CompatDescriptor({Compat{}}), {{1, 200, 2}})), 1);
  EXPECT_EQ(DdbOf(Ddb(1, 2, 1, Bytes(100, 2))), 0) << "block 0 of version 1 is not part of version 2";
  EXPECT_EQ(DdbOf(Ddb(1, 2, 0, Bytes(100, 2))), 1);
  EXPECT_EQ(w.buffer, Bytes(200, 2));
}

TEST_F(DownloadSteps, RequestsThatCannotStartAreRefused) {
  Wanted w(10);
  DldModule no_buffer = w.module, no_size = w.module;
  no_buffer.buffer = nullptr;
  no_size.buffer_size = 0;
  const DldParam good = {1, 30, 0x40, &w.module};
  EXPECT_EQ(_Arib_Download_CheckParam(&good), 1);
  const DldParam cases[] = {
      {0, 30, 0x40, &w.module}, {1, 30, 0x40, nullptr}, {1, 30, 0x40, &no_buffer}, {1, 30, 0x40, &no_size}};
  EXPECT_EQ(_Arib_Download_CheckParam(nullptr), 0);
  for (const DldParam& c : cases) EXPECT_EQ(_Arib_Download_CheckParam(&c), 0);
}

// ------------------------------------------------------------------ the download thread

constexpr uint16_t kCarouselPid = 0x076A;
constexpr uint8_t kCarouselTag = 0x40;

DldEndInfo EndOf(const Event& e) {
  DldEndInfo info;
  std::memcpy(&info, e.raw.data(), sizeof info);
  return info;
}

// The board with the base threads (on a clock that never moves: the cyclic thread stays asleep
// and the test counts the download's ticks itself) and a PMT that tags the carousel's PID.
class Download : public ::testing::Test {
 protected:
  Download() {
    Base_DsmccReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    EXPECT_EQ(COM_Arib_Initilze(), ARIB_SUCCESS);
    RegisterToolkit();
    g_events.Clear();
    pthread_mutex_lock(&gSiAribPmtMut);
    gSiAribPmtContent = AribPmtContent{};
    gSiAribPmtContent.fContentNum = 1;
    gSiAribPmtContent.components[0].fComponentTag = kCarouselTag;
    gSiAribPmtContent.components[0].fPid = kCarouselPid;
    pthread_mutex_unlock(&gSiAribPmtMut);
  }
  ~Download() override {
    COM_Arib_Del_Msg_Thread();
    Corv_Base_dsmccArib_Stop_filter();
    board_.reset();
    Base_DsmccReset();
    Corv_Arib_BaseRegistercallback(nullptr);
    g_events.Clear();
    pthread_mutex_lock(&gSiAribPmtMut);
    gSiAribPmtContent = AribPmtContent{};
    pthread_mutex_unlock(&gSiAribPmtMut);
    Corv_Base_SetSelectionHooks(nullptr);
  }
  // Starts and waits until the download thread has started its filters: it arms the time-out
  // before it starts them, so a section sent once the time-out reads 0 could come before the DII
  // filter and be lost.
  void Start(DldParam* request) {
    const int starts = Base_DsmccStartsHandled();
    ASSERT_EQ(_Arib_Download_Start(request), 1);
    ASSERT_TRUE(tvtest::WaitFor([starts] { return Base_DsmccStartsHandled() > starts; }));
    ASSERT_EQ(Base_DsmccTime(), 0);
  }
  bool WaitEnd(size_t n = 1) {
    return tvtest::WaitFor([n] { return g_events.Count(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX) >= n; }, 60000);
  }
  // The selection task's download-end messages.
  std::vector<DldEndInfo> SelectionEnds() {
    std::vector<DldEndInfo> out;
    for (const Msg& m : basetest::Drain(SEL_MS_QID)) {
      if (m.type != MSGTYPE_SEL_DOWNLOAD_END || m.data.size() != sizeof(DldEndInfo)) continue;
      DldEndInfo info;
      std::memcpy(&info, m.data.data(), sizeof info);
      out.push_back(info);
    }
    return out;
  }
  ManualTime clock_;
  std::unique_ptr<BaseBoard> board_;
};

TEST_F(Download, SectionsOnTheCarouselsPidCompleteTheModule) {
  const Bytes content = tvtest::CountingBytes(10000, 3);
  Wanted w(10000);
  DldParam request = {1, 30, kCarouselTag, &w.module};
  Start(&request);
  // The blocks follow once the DII is known: sections of the DII and DDB filters that arrive
  // together are handed over in filter order, not in the order they came.
  const int diis = Base_DsmccDiisHandled();
  board_->Inject(kCarouselPid, Dii(0x0A, 4066, CompatDescriptor({Compat{}}), {{1, 10000, 3}}));
  ASSERT_TRUE(tvtest::WaitFor([diis] { return Base_DsmccDiisHandled() > diis; }));
  const std::vector<Bytes> blocks = Blocks(content, 4066);
  for (int n : {2, 0, 2, 1}) board_->Inject(kCarouselPid, Ddb(1, 3, n, blocks[n]));
  ASSERT_TRUE(WaitEnd());
  const DldEndInfo end = EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(end.maker_id, 0x12);
  EXPECT_EQ(end.model_id, 0x34);
  EXPECT_EQ(w.buffer, content);
  const std::vector<DldEndInfo> ends = SelectionEnds();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].result, 0);
  EXPECT_EQ(Base_DsmccTime(), -1);
  EXPECT_TRUE(tvtest::WaitFor([] { return Base_DsmccPoolBusy() == 0; })) << "every slot given back";
}

TEST_F(Download, NoCarouselEndsWithTheTimeOutAfterItsLastTick) {
  Wanted w(100);
  DldParam request = {1, 30, kCarouselTag, &w.module};
  Start(&request);
  for (int tick = 1; tick <= 300; tick++) _dsmccArib_Cycle();
  EXPECT_EQ(Base_DsmccTime(), 300);
  _dsmccArib_Cycle();  // tick 301
  EXPECT_EQ(Base_DsmccTime(), -1);
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]).result, TV_DOWN_TIMEOUT);
  const std::vector<DldEndInfo> ends = SelectionEnds();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].result, TV_DOWN_TIMEOUT);
}

TEST_F(Download, ACancelEndsARunningDownloadAndNothingWhenIdle) {
  Wanted w(100);
  DldParam request = {1, 30, kCarouselTag, &w.module};
  // Idle: the cancel only stops the filters. The start after it is served after it.
  ASSERT_EQ(tvArib_Dsmcc_Canncel(), ARIB_SUCCESS);
  Start(&request);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX), 0u);
  // Running: event 9 with 4515, and no download-end message for the selection task.
  ASSERT_EQ(tvArib_Dsmcc_Canncel(), ARIB_SUCCESS);
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]).result, TV_DOWN_FAIL);
  EXPECT_EQ(Base_DsmccTime(), -1);
  EXPECT_TRUE(SelectionEnds().empty());
}

TEST_F(Download, AMissingComponentOrARefusedFilterStartsNothing) {
  Wanted w(100);
  DldParam untagged = {1, 30, kCarouselTag + 1, &w.module};
  EXPECT_EQ(_Arib_Download_Start(&untagged), 0);
  EXPECT_EQ(Base_DsmccTime(), -1);

  g_refuse_filter_start = true;
  DldParam request = {1, 30, kCarouselTag, &w.module};
  ASSERT_EQ(_Arib_Download_Start(&request), 1);
  ASSERT_TRUE(WaitEnd());
  g_refuse_filter_start = false;
  EXPECT_EQ(EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]).result, TV_DOWN_FAIL);
  EXPECT_EQ(Base_DsmccTime(), -1);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX), 1u) << "the missing component ended nothing";
}

// ------------------------------------------------------------------ a real carousel

// The sections of one PID of a transport stream, read plainly.
std::vector<Bytes> SectionsOf(const Bytes& ts, uint16_t pid) {
  std::vector<Bytes> out;
  Bytes partial;
  bool open = false;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if ((((p[1] & 0x1F) << 8) | p[2]) != pid || !(p[3] & 0x10)) continue;
    size_t i = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    if (p[1] & 0x40) {
      const size_t pointer = p[i++];
      if (open) partial.insert(partial.end(), p + i, p + i + pointer);
      if (open) out.push_back(partial);
      partial.assign(p + i + pointer, p + 188);
      open = true;
    } else if (open) {
      partial.insert(partial.end(), p + i, p + 188);
    }
  }
  if (open) out.push_back(partial);
  std::vector<Bytes> sections;
  for (const Bytes& unit : out) {
    size_t at = 0;
    while (at + 3 <= unit.size() && unit[at] != 0xFF) {
      const size_t length = (((unit[at + 1] & 0x0F) << 8) | unit[at + 2]) + 3;
      if (at + length > unit.size()) break;
      sections.emplace_back(unit.begin() + at, unit.begin() + at + length);
      at += length;
    }
  }
  return sections;
}

// The carousel's DII as the set's broadcaster would send it: version 0 (the DII filter takes no
// other) and the set's compatibility descriptor in place of the empty one; the CRC renewed.
Bytes WithCompatibility(const Bytes& dii) {
  const Bytes compat = CompatDescriptor({Compat{}});
  Bytes message(dii.begin() + 8, dii.begin() + 36);  // DSM-CC header and the DII up to the descriptor
  message.insert(message.end(), compat.begin(), compat.end());
  message.insert(message.end(), dii.begin() + 38, dii.end() - 4);
  const uint16_t length = ((message[10] << 8) | message[11]) + compat.size() - 2;
  message[10] = length >> 8;
  message[11] = length & 0xFF;
  return tvtest::LongSection(0x3B, (dii[3] << 8) | dii[4], 0, 0, 0, message);
}

class RealCarousel : public Download {
 protected:
  void SetUp() override {
    ts_ = tvtest::ReadFile(tvtest::FixturePath("tsduck-test/test-203.1.ts"));
    ASSERT_FALSE(ts_.empty());
    for (const Bytes& s : SectionsOf(ts_, kCarouselPid))
      if (s[0] == 0x3B && s[10] == 0x10 && s[11] == 0x02) dii_ = s;
    ASSERT_FALSE(dii_.empty());
    const uint32_t sizes[] = {133, 379138, 29806};
    for (int i = 0; i < 3; i++) {
      wanted_.emplace_back(sizes[i], i + 1);
      modules_.push_back(wanted_.back().module);
    }
    request_ = {3, 60, kCarouselTag, modules_.data()};
  }
  // The stream in pieces of 64 packets, each played once the download thread took every section
  // of the one before: on air the carousel comes far slower than the thread places it. A piece is
  // smaller than a DDB filter's ring (16 KB), and played whole it never floods the section pool, so
  // nothing this stream sends only two or three times is lost on a loaded machine.
  void PlayAtAirRate() {
    constexpr size_t kPiece = 64 * 188;
    for (size_t at = 0; at < ts_.size(); at += kPiece) {
      ASSERT_TRUE(tvtest::WaitFor([] { return Base_DsmccPoolBusy() == 0; }, 60000));
      board_->board().Play(Bytes(ts_.begin() + at, ts_.begin() + std::min(ts_.size(), at + kPiece)));
    }
  }
  Bytes ts_, dii_;
  std::vector<Wanted> wanted_;
  std::vector<DldModule> modules_;
  DldParam request_ = {};
};

TEST_F(RealCarousel, ItsThreeModulesAreAssembledAndInflateToTheReference) {
  Start(&request_);
  board_->Inject(kCarouselPid, WithCompatibility(dii_));
  PlayAtAirRate();
  ASSERT_TRUE(WaitEnd());
  ASSERT_EQ(EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]).result, 0);
  for (int i = 0; i < 3; i++) {
    const Bytes expected =
        tvtest::ReadFile(tvtest::FixturePath("tsduck-test/test-203.1.module_000" + std::to_string(i + 1) + ".bin"));
    Bytes inflated(expected.size() + 16);
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, modules_[i].buffer, modules_[i].buffer_size), Z_OK) << i;
    inflated.resize(size);
    EXPECT_EQ(inflated, expected) << "module " << i + 1;
  }
}

TEST_F(RealCarousel, UnchangedItsDiiNeverMatchesAndTheDownloadTimesOut) {
  Start(&request_);
  board_->Inject(kCarouselPid, dii_);
  PlayAtAirRate();
  for (int tick = 0; tick <= 600; tick++) _dsmccArib_Cycle();
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(EndOf(g_events.Of(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)[0]).result, TV_DOWN_TIMEOUT);
  for (const DldModule& m : modules_) EXPECT_EQ(m.buffer[0], 0xEE);
}

}  // namespace
}  // namespace basetest
