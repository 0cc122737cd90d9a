// The settings store: record files, the dirty mask, the work buffer, the user reset.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include <climits>
#include <cstring>
#include <filesystem>

#include "vdl_fixture.h"

namespace vdltest {
namespace {

struct RecordFile {
  const char* path;
  uint32_t magic;
  size_t size;
};

const RecordFile kRecords[] = {
    {"/etc/arib/VDL_VideoPM", 0x98129812u, 3312},   {"/etc/arib/VDL_SM", 0x34566543u, 2184},
    {"/etc/arib/VDL_VideoMisc", 0x45455656u, 80},   {"/etc/arib/VDL_AudioMode", 0x43214321u, 184},
    {"/etc/arib/VDL_AudioMisc", 0x56785678u, 52},   {"/etc/arib/VDL_VideoMinMax", 0x98788767u, 720},
    {"/etc/arib/VDL_WhiteBalanceSetting", 0x00123445u, 96},
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; i++) v[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return v;
}

std::vector<uint8_t> WithMagic(uint32_t magic, const std::vector<uint8_t>& record) {
  std::vector<uint8_t> all = {static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16),
                              static_cast<uint8_t>(magic >> 8), static_cast<uint8_t>(magic)};
  all.insert(all.end(), record.begin(), record.end());
  return all;
}

// The checked fields of the video records as the display layer documents them, kept apart from the
// layer's own tables: a run of `count` fields `stride` bytes apart, each `width` bytes big-endian,
// holding a value in [low, high] (4-byte words and `is_signed` 2-byte fields read signed), or only
// the bits of `bits`, or the value `unset`.
struct VideoFieldCase {
  const char* path;
  const char* name;
  size_t at, count, stride, width;
  bool is_signed;
  int64_t low, high;
  uint32_t bits;
  int64_t unset;
};
constexpr int64_t kNone = INT64_MIN;

const VideoFieldCase kVideoFields[] = {
    // path, name, at, count, stride, width, signed, low, high, bits, unset
    {"/etc/arib/VDL_VideoPM", "source effect", 0, 2, 4, 4, true, 0, 1, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "current mode", 8, 14, 4, 4, true, 0, 3, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "register flags", 64, 56, 58, 1, false, 0, 0, 0xF8, kNone},
    {"/etc/arib/VDL_VideoPM", "contrast", 65, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "brightness", 66, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "saturation", 67, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "hue", 68, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "sharpness", 69, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_VideoPM", "backlight", 64 + 37, 56, 58, 1, false, 0, 100, 0, kNone},
    {"/etc/arib/VDL_SM", "flags", 0, 78, 28, 2, false, 0, 0, 0x8000, kNone},
    {"/etc/arib/VDL_SM", "H size", 2, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "H position", 4, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "V size", 6, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "V position", 8, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "clock", 10, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "phase", 12, 78, 28, 2, false, 0, 100, 0, 0xFFFF},
    {"/etc/arib/VDL_SM", "default clock", 24, 78, 28, 4, true, 0, 0xFFFF, 0, kNone},
    {"/etc/arib/VDL_VideoMisc", "noise reduction", 0, 1, 4, 4, true, 0, 255, 0, kNone},
    {"/etc/arib/VDL_VideoMisc", "black level", 4, 1, 4, 4, true, 0, 1, 0, kNone},
    {"/etc/arib/VDL_VideoMisc", "aspect ratio", 8, 12, 4, 4, true, 0, 22, 0, kNone},
    {"/etc/arib/VDL_VideoMisc", "colour temperature", 56, 6, 4, 4, true, 0, 2, 0, kNone},
    {"/etc/arib/VDL_VideoMinMax", "range value", 0, 180, 4, 4, true, -32768, 32767, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "R gain", 0, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "G gain", 2, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "B gain", 4, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "R offset", 6, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "G offset", 8, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "B offset", 10, 6, 12, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "warm correction", 72, 6, 2, 2, true, -255, 255, 0, kNone},
    {"/etc/arib/VDL_WhiteBalanceSetting", "cool correction", 84, 6, 2, 2, true, -255, 255, 0, kNone},
};

int64_t ReadField(const std::vector<uint8_t>& r, const VideoFieldCase& f, size_t at) {
  uint64_t v = 0;
  for (size_t b = 0; b < f.width; b++) v = v << 8 | r[at + b];
  if (f.width == 4) return static_cast<int32_t>(v);
  if (f.width == 2 && f.is_signed) return static_cast<int16_t>(v);
  return static_cast<int64_t>(v);
}

void WriteField(std::vector<uint8_t>& r, const VideoFieldCase& f, size_t at, int64_t v) {
  for (size_t b = 0; b < f.width; b++) r[at + b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * (f.width - 1 - b)));
}

bool InRange(const VideoFieldCase& f, int64_t v) {
  if (f.unset != kNone && v == f.unset) return true;
  if (f.bits) return (static_cast<uint64_t>(v) & ~uint64_t(f.bits)) == 0;
  return v >= f.low && v <= f.high;
}

// A record whose checked fields all lie in range: the audio records' words stay small (the current
// mode 2, the effect flags 0 and 1); the video records take the plain pattern with each checked
// field folded into its range.
std::vector<uint8_t> Record(const RecordFile& r, uint8_t seed) {
  std::vector<uint8_t> v = Pattern(r.size, seed);
  const std::string path = r.path;
  if (path != "/etc/arib/VDL_AudioMode" && path != "/etc/arib/VDL_AudioMisc") {
    for (const VideoFieldCase& f : kVideoFields) {
      if (path != f.path) continue;
      for (size_t i = 0; i < f.count; i++) {
        const size_t at = f.at + i * f.stride;
        const int64_t x = ReadField(v, f, at);
        if (InRange(f, x)) continue;
        WriteField(v, f, at, f.bits ? (x & f.bits) : f.low + (x < 0 ? -x : x) % (f.high - f.low + 1));
      }
    }
    return v;
  }
  const size_t words = path == "/etc/arib/VDL_AudioMode" ? r.size / 4 : 11;
  for (size_t k = 0; k < words; k++) {
    const uint32_t w = (k * 7 + seed) % 101;
    for (int b = 0; b < 4; b++) v[4 * k + b] = static_cast<uint8_t>(w >> (24 - 8 * b));
  }
  if (path == "/etc/arib/VDL_AudioMode") v[3] = 2;
  else v[44] = 0, v[45] = 1;
  return v;
}

void MarkAll() {
  for (uint32_t id = 0; id < 8; id++) VDL_CFG_SaveSingleInfo(id);
}

class Config : public VdlTest {
 protected:
  void Start() {
    VDL_CFG_Init();
    ASSERT_EQ(VDL_CFG_RestoreAllInfo(), VDL_OK);
  }
};

TEST_F(Config, EveryRecordRoundTripsByteForByte) {
  WriteDefaults();
  for (size_t i = 0; i < sizeof kRecords / sizeof kRecords[0]; i++) {
    WriteSettings(kRecords[i].path, kRecords[i].magic, Record(kRecords[i], static_cast<uint8_t>(i)));
  }
  Start();
  for (const RecordFile& r : kRecords) std::remove(plat::Path(r.path).c_str());
  MarkAll();
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  for (size_t i = 0; i < sizeof kRecords / sizeof kRecords[0]; i++) {
    EXPECT_EQ(ReadSettings(kRecords[i].path), WithMagic(kRecords[i].magic, Record(kRecords[i], static_cast<uint8_t>(i))))
        << kRecords[i].path;
  }
  // Nothing writes the tuner settings, and nothing says so: it has no record to store.
  EXPECT_TRUE(ReadSettings("/etc/arib/VDL_TunerSetting").empty());
  EXPECT_FALSE(log_->Contains("VDL_TunerSetting"));
  EXPECT_FALSE(log_->Contains("Failed"));
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0u);
}

// A start that read every record marks nothing; a first start (no record stored) marks every
// record it took from its defaults and reports no failure (each is told at level 1), so the next
// save stores them.
TEST_F(Config, RestoreMarksOnlyTheRecordsTakenFromDefaults) {
  WriteDefaults();
  for (size_t i = 0; i < sizeof kRecords / sizeof kRecords[0]; i++) {
    WriteSettings(kRecords[i].path, kRecords[i].magic, Record(kRecords[i], static_cast<uint8_t>(i)));
  }
  Start();
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0u);
  EXPECT_FALSE(log_->Contains("defaults taken"));

  vdl::ResetAll();
  for (const RecordFile& r : kRecords) std::remove(plat::Path(r.path).c_str());
  Start();
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0xEFu);  // every id but the tuner settings (4)
  EXPECT_FALSE(log_->Contains("Failed"));
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  for (const RecordFile& r : kRecords) EXPECT_FALSE(ReadSettings(r.path).empty()) << r.path;
}

// What a first start stores, the second start reads back whole: no record is taken from its
// defaults again, and each record's bytes are unchanged by the round.
TEST_F(Config, TheSecondStartReadsBackWhatTheFirstStored) {
  WriteDefaults();
  Start();
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  std::vector<std::vector<uint8_t>> first;
  for (const RecordFile& r : kRecords) first.push_back(ReadSettings(r.path));

  vdl::ResetAll();
  log_->Clear();
  Start();
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0u);
  EXPECT_FALSE(log_->Contains("defaults taken"));
  MarkAll();
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  for (size_t i = 0; i < sizeof kRecords / sizeof kRecords[0]; i++) {
    EXPECT_EQ(ReadSettings(kRecords[i].path), first[i]) << kRecords[i].path;
  }
}

// A file that is there and not taken is a failure that names the file and the reason; its record
// is written again from the defaults at the next save.
TEST_F(Config, ARefusedFileSaysWhyAndIsRewrittenFromTheDefaults) {
  WriteDefaults();
  struct Case {
    uint32_t magic;
    size_t size;
    const char* why;
  } cases[] = {{0x98129812u, 184, "not a record of this kind"}, {0x43214321u, 183, "refused by its record"}};
  for (const Case& c : cases) {
    vdl::ResetAll();
    log_->Clear();
    WriteSettings("/etc/arib/VDL_AudioMode", c.magic, Pattern(c.size, 1));
    Start();
    EXPECT_TRUE(log_->Contains(std::string("Failed to read setting from /etc/arib/VDL_AudioMode (") + c.why + ")"))
        << c.why;
    EXPECT_TRUE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_AUDIO_MODE));
    ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
    const std::vector<uint8_t> stored = ReadSettings("/etc/arib/VDL_AudioMode");
    ASSERT_EQ(stored.size(), 4u + 184u) << c.why;
    EXPECT_EQ(stored[0], 0x43);
  }
}

// An audio-mode file that carries another record's kind word, or a record of the wrong size, is
// replaced by the audio-mode defaults; the other records keep their files' values.
TEST_F(Config, ForeignKindOrSizeGivesThatTablesDefaults) {
  WriteDefaults();
  const std::vector<uint8_t> misc = Record({"/etc/arib/VDL_AudioMisc", 0x56785678u, 52}, 9);
  struct Case {
    uint32_t magic;
    size_t size;
  } cases[] = {{0x98129812u, 184}, {0x43214321u, 183}, {0x43214321u, 188}};
  for (const Case& c : cases) {
    vdl::ResetAll();
    std::vector<uint8_t> record = Pattern(c.size, 1);
    record[3] = 1;  // current mode 1
    WriteSettings("/etc/arib/VDL_AudioMode", c.magic, record);
    WriteSettings("/etc/arib/VDL_AudioMisc", 0x56785678u, misc);
    Start();
    uint32_t mode = 9;
    VDLAudioMode.GetCurMode(&mode);
    EXPECT_EQ(mode, 3u) << c.size;  // the defaults' mode
    int32_t bass = 0;
    VDLAudioMode.GetAudioModeData(3, 0, &bass);
    EXPECT_EQ(bass, 31);  // "AudioMode[3]" EQ_Data byte 0
    VDL_CFG_SaveSingleInfo(VDL_CFG_ID_AUDIO_MISC);
    VDL_CFG_SaveAllInfo();
    EXPECT_EQ(ReadSettings("/etc/arib/VDL_AudioMisc"), WithMagic(0x56785678u, misc));
  }
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> v;
  for (uint32_t w : words)
    for (int b = 0; b < 4; b++) v.push_back(static_cast<uint8_t>(w >> (24 - 8 * b)));
  return v;
}

// Records of the right size with fields outside their ranges: each such field takes its default
// with one line naming the file and the field; every other field keeps the file's value.
TEST_F(Config, AudioFieldsOutOfRangeTakeTheirDefaultsAndTheRestIsKept) {
  WriteDefaults();
  // All 0xFF: the mode, the volumes, the balances and both effect flags are out of range; the
  // equaliser words, map points and prescales read -1, which they may hold.
  WriteSettings("/etc/arib/VDL_AudioMode", 0x43214321u, std::vector<uint8_t>(184, 0xFF));
  WriteSettings("/etc/arib/VDL_AudioMisc", 0x56785678u, std::vector<uint8_t>(52, 0xFF));
  Start();
  uint32_t mode = 9;
  VDLAudioMode.GetCurMode(&mode);
  EXPECT_EQ(mode, 3u);
  for (uint32_t output = 0; output < 4; output++) {
    int32_t volume = 0, balance = 0;
    VDLAudioMode.GetVolume(output, &volume);
    VDLAudioMode.GetBalance(output, &balance);
    EXPECT_EQ(volume, 30) << output;
    EXPECT_EQ(balance, 50) << output;
  }
  int32_t bass = 0;
  VDLAudioMode.GetAudioModeData(1, 0, &bass);
  EXPECT_EQ(bass, -1);
  uint8_t surround = 9, autovolume = 9;
  VDLAudioMisc.GetSurround(&surround);
  VDLAudioMisc.GetAutoVolume(&autovolume);
  EXPECT_EQ(surround, 0);
  EXPECT_EQ(autovolume, 0);
  EXPECT_TRUE(log_->Contains("/etc/arib/VDL_AudioMode: current mode -1 is out of range, 3 taken"));
  EXPECT_TRUE(log_->Contains("/etc/arib/VDL_AudioMode: volume[3] -1 is out of range, 30 taken"));
  EXPECT_TRUE(log_->Contains("/etc/arib/VDL_AudioMode: balance[0] -1 is out of range, 50 taken"));
  EXPECT_TRUE(log_->Contains("/etc/arib/VDL_AudioMisc: surround 255 is out of range, 0 taken"));
  EXPECT_TRUE(log_->Contains("/etc/arib/VDL_AudioMisc: automatic volume 255 is out of range, 0 taken"));

  // One field of each kind out of range in records otherwise in range: only that field changes.
  struct Case {
    const char* path;
    uint32_t magic;
    size_t word;      // the word (or, for the flags, the byte) made hostile
    bool byte;
    uint32_t value;
    size_t expect_at;  // where the default lands in the saved record, and what it is
    std::vector<uint8_t> expect;
    const char* line;
  } cases[] = {
      {"/etc/arib/VDL_AudioMode", 0x43214321u, 0, false, 4, 0, Words({3}), "current mode 4 is out of range, 3 taken"},
      {"/etc/arib/VDL_AudioMode", 0x43214321u, 1 + 7 * 2 + 2, false, 0x80, 4 * (1 + 7 * 2 + 2), Words({22}),
       "equaliser[2][2] 128 is out of range, 22 taken"},  // "AudioMode[2]" treble
      {"/etc/arib/VDL_AudioMode", 0x43214321u, 29 + 1, false, 101, 4 * 30, Words({30}), "volume[1] 101 is out of range, 30 taken"},
      {"/etc/arib/VDL_AudioMode", 0x43214321u, 33 + 2, false, 0x80000000u, 4 * 35, Words({50}),
       "balance[2] -2147483648 is out of range, 50 taken"},
      {"/etc/arib/VDL_AudioMisc", 0x56785678u, 0, false, 0x7FFFFFFF, 0, Words({0}), "volume map[0] 2147483647 is out of range, 0 taken"},
      {"/etc/arib/VDL_AudioMisc", 0x56785678u, 4, false, 0x80000000u, 16, Words({100}),
       "volume map[4] -2147483648 is out of range, 100 taken"},
      {"/etc/arib/VDL_AudioMisc", 0x56785678u, 5 + 5, false, 0x10000, 40, Words({80}), "prescale[5] 65536 is out of range, 80 taken"},
      {"/etc/arib/VDL_AudioMisc", 0x56785678u, 44, true, 2, 44, {0}, "surround 2 is out of range, 0 taken"},
      {"/etc/arib/VDL_AudioMisc", 0x56785678u, 45, true, 7, 45, {0}, "automatic volume 7 is out of range, 0 taken"},
  };
  std::remove(plat::Path("/etc/arib/VDL_AudioMode").c_str());
  std::remove(plat::Path("/etc/arib/VDL_AudioMisc").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    vdl::ResetAll();
    log_->Clear();
    const RecordFile kind = {c.path, c.magic, std::string(c.path) == "/etc/arib/VDL_AudioMode" ? 184u : 52u};
    const std::vector<uint8_t> good = Record(kind, 5);
    std::vector<uint8_t> bad = good;
    if (c.byte) bad[c.word] = static_cast<uint8_t>(c.value);
    else for (int b = 0; b < 4; b++) bad[4 * c.word + b] = static_cast<uint8_t>(c.value >> (24 - 8 * b));
    WriteSettings(c.path, c.magic, bad);
    Start();
    EXPECT_TRUE(log_->Contains(std::string(c.path) + ": " + c.line));
    EXPECT_EQ(log_->Count(" is out of range, "), 1u);
    std::remove(plat::Path(c.path).c_str());
    MarkAll();
    ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
    std::vector<uint8_t> expected = good;
    std::copy(c.expect.begin(), c.expect.end(), expected.begin() + static_cast<long>(c.expect_at));
    EXPECT_EQ(ReadSettings(c.path), WithMagic(c.magic, expected));
  }
}

// Video records of the right size with fields outside their ranges: each such field takes what the
// record's defaults give it, with one line naming the file and the field; every other byte keeps
// the file's value. Two hostile fills between them put every checked field out of range.
TEST_F(Config, VideoFieldsOutOfRangeTakeTheirDefaultsAndTheRestIsKept) {
  WriteDefaults();
  const RecordFile* video[] = {&kRecords[0], &kRecords[1], &kRecords[2], &kRecords[5], &kRecords[6]};
  // The defaults of each record: what a start without its file saves.
  Start();
  MarkAll();
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  std::vector<std::vector<uint8_t>> defaults;
  for (const RecordFile* r : video) {
    std::vector<uint8_t> saved = ReadSettings(r->path);
    ASSERT_EQ(saved.size(), 4 + r->size) << r->path;
    defaults.emplace_back(saved.begin() + 4, saved.end());
    std::remove(plat::Path(r->path).c_str());
  }
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x7F)}) {
    SCOPED_TRACE(int(fill));
    vdl::ResetAll();
    log_->Clear();
    for (const RecordFile* r : video) WriteSettings(r->path, r->magic, std::vector<uint8_t>(r->size, fill));
    Start();
    for (const RecordFile* r : video) std::remove(plat::Path(r->path).c_str());
    MarkAll();
    ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
    for (size_t k = 0; k < sizeof video / sizeof video[0]; k++) {
      const RecordFile& r = *video[k];
      SCOPED_TRACE(r.path);
      const std::vector<uint8_t> hostile(r.size, fill);
      std::vector<uint8_t> expected = hostile;
      size_t mended = 0;
      for (const VideoFieldCase& f : kVideoFields) {
        if (std::string(f.path) != r.path) continue;
        for (size_t i = 0; i < f.count; i++) {
          const size_t at = f.at + i * f.stride;
          const int64_t was = ReadField(hostile, f, at);
          if (InRange(f, was)) continue;
          const int64_t taken = ReadField(defaults[k], f, at);
          ASSERT_TRUE(InRange(f, taken)) << f.name << " " << i;
          WriteField(expected, f, at, taken);
          ++mended;
          const std::string name = f.count == 1 ? f.name : std::string(f.name) + "[" + std::to_string(i) + "]";
          EXPECT_TRUE(log_->Contains(std::string(r.path) + ": " + name + " " + std::to_string(was) +
                                     " is out of range, " + std::to_string(taken) + " taken"))
              << name;
        }
      }
      EXPECT_EQ(log_->Count((std::string(r.path) + ": ").c_str()), mended);
      EXPECT_EQ(ReadSettings(r.path), WithMagic(r.magic, expected));
    }
  }
}

TEST_F(Config, TheBufferGrowsForLargerRecords) {
  trace_levels[VDL_TRACE_DISPLAY] = 3;
  Start();
  EXPECT_EQ(vdl::ConfigBufferSize(), 4096u);  // 3312 + 4 fits
  WriteSettings("/etc/arib/VDL_VideoPM", 0x98129812u, Pattern(4996, 0));
  vdl::ResetAll();
  Start();
  EXPECT_EQ(vdl::ConfigBufferSize(), 5120u);
  EXPECT_TRUE(log_->Contains("Allocate memory for reading config data, size:5120"));
}

VDL_RESULT Size4096(uint32_t* size) {
  *size = 4096;
  return VDL_OK;
}
VDL_RESULT Save4096(uint8_t* buffer, uint32_t* size) {
  if (*size < 4096) return VDL_FAILED;
  std::memset(buffer, 0x5A, 4096);
  *size = 4096;
  return VDL_OK;
}

TEST_F(Config, SavingARecordOfTheBufferSizeGrowsIt) {
  VDLVideoSM.Head.GetSize = Size4096;
  VDLVideoSM.Head.SaveData = Save4096;
  Start();
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_SM);
  EXPECT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  EXPECT_EQ(vdl::ConfigBufferSize(), 4352u);
  EXPECT_EQ(ReadSettings("/etc/arib/VDL_SM"), WithMagic(0x34566543u, std::vector<uint8_t>(4096, 0x5A)));
}

TEST_F(Config, DirtyBitsAreWordBits) {
  EXPECT_EQ(VDL_CFG_SaveSingleInfo(31), VDL_OK);
  EXPECT_EQ(VDL_CFG_SaveSingleInfo(32), VDL_BAD_PARAMETER);
  EXPECT_EQ(vdl::ConfigDirtyMask(), 1u << 31);
}

TEST_F(Config, TwoAudioChangesWithinElevenSecondsMakeOneWrite) {
  WriteDefaults();
  trace_levels[VDL_TRACE_DISPLAY] = 5;
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  VDL_BGService();  // the first pass writes what the start-up's mode apply marked
  ASSERT_EQ(log_->Count("Match Id:3"), 1u);
  clock_->AdvanceMs(1000);
  ASSERT_EQ(pVDL->Audio->SetVolume(0, 40), VDL_OK);
  VDL_BGService();
  clock_->AdvanceMs(4000);
  ASSERT_EQ(pVDL->Audio->SetVolume(0, 45), VDL_OK);
  VDL_BGService();
  EXPECT_EQ(log_->Count("Match Id:3"), 1u);
  clock_->AdvanceMs(6000);
  VDL_BGService();
  EXPECT_EQ(log_->Count("Match Id:3"), 2u);
  const std::vector<uint8_t> file = ReadSettings("/etc/arib/VDL_AudioMode");
  ASSERT_EQ(file.size(), 188u);
  EXPECT_EQ(file[4 + 116 + 3], 45);  // volume of output 0
}

// A write the file system refuses keeps the record dirty; the next pass writes it.
TEST_F(Config, ARefusedWriteStaysDirty) {
  Start();
  const std::string path = plat::Path("/etc/arib/VDL_AudioMisc");
  std::filesystem::create_directories(path);  // a folder in the file's place: the rename fails
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_AUDIO_MISC);
  VDL_CFG_SaveAllInfo();
  EXPECT_TRUE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_AUDIO_MISC));
  ASSERT_EQ(rmdir(path.c_str()), 0);
  VDL_CFG_SaveAllInfo();
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0u);
  EXPECT_EQ(ReadSettings("/etc/arib/VDL_AudioMisc").size(), 56u);
}

TEST_F(Config, UserResetSparesRangesAndWhiteBalance) {
  WriteDefaults();
  const std::vector<uint8_t> ranges = Pattern(720, 3), balance = Pattern(96, 4);
  WriteSettings("/etc/arib/VDL_VideoMinMax", 0x98788767u, ranges);
  WriteSettings("/etc/arib/VDL_WhiteBalanceSetting", 0x00123445u, balance);
  std::vector<uint8_t> mode = Pattern(184, 5);
  mode[3] = 0;
  WriteSettings("/etc/arib/VDL_AudioMode", 0x43214321u, mode);
  ASSERT_EQ(VDL_Init(nullptr), VDL_OK);
  ASSERT_EQ(VDL_CFG_RestoreUserInfoDefault(), VDL_OK);
  EXPECT_EQ(vdl::ConfigDirtyMask(), 0x2Fu);  // ids 0, 1, 2, 3 and 5
  ASSERT_EQ(VDL_CFG_SaveAllInfo(), VDL_OK);
  EXPECT_EQ(ReadSettings("/etc/arib/VDL_VideoMinMax"), WithMagic(0x98788767u, ranges));
  EXPECT_EQ(ReadSettings("/etc/arib/VDL_WhiteBalanceSetting"), WithMagic(0x00123445u, balance));
  const std::vector<uint8_t> after = ReadSettings("/etc/arib/VDL_AudioMode");
  ASSERT_EQ(after.size(), 188u);
  EXPECT_EQ(after[4 + 3], 3);  // the defaults' current mode
  const std::vector<uint8_t> misc = ReadSettings("/etc/arib/VDL_AudioMisc");
  ASSERT_EQ(misc.size(), 56u);
  EXPECT_EQ(misc[4 + 47], 1);  // byte 47 after a user reset
}

TEST_F(Config, AMissingDefaultsFileLeavesTheRecordsAsTheyAre) {
  Start();  // no ./Misc/vdl_dft.bin
  EXPECT_EQ(VDL_CFG_GetDftSettingBuf(0, 0, 0), nullptr);
  EXPECT_TRUE(log_->Contains("pBuf != ((void *)0) failed"));
  int32_t volume = 0;
  EXPECT_EQ(VDLAudioMode.GetVolume(0, &volume), VDL_OK);
  EXPECT_EQ(volume, 30);
}

TEST_F(Config, AnAllocationFailureStopsTheRestoreWithOne) {
  WriteSettings("/etc/arib/VDL_VideoPM", 0x98129812u, Pattern(4996, 0));
  VDL_CFG_Init();
  Corv_Util_MallocInjectFailure("VDL", 0, 1);
  EXPECT_EQ(VDL_CFG_RestoreAllInfo(), VDL_FAILED);
  Corv_Util_MallocInjectFailure(nullptr, 0, 0);
}

}  // namespace
}  // namespace vdltest
