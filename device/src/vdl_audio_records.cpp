// The audio layer's two settings records: audio modes with equaliser, volume and balance per
// output (VDLAudioMode, 184 bytes) and the volume map, prescales and effect flags (VDLAudioMisc,
// 52 bytes); their encodings, defaults from the factory defaults file, and the setters behind the
// audio slots. Records change under the settings store's lock.
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "vdl_audio_internal.h"

namespace {

// Holds two audio settings records in memory and moves their values between the factory defaults,
// the settings store's buffers and the sound device. Callers reach the functions through the
// VDLAudioMode and VDLAudioMisc slot tables, which start as copies of constant tables so that a
// reset can restore them. A load decodes into a local record, corrects it and only then publishes
// it under the store's lock. The setters change a record under that lock, release it, and then ask
// for a save or call the device.
const char kModeSource[] = "Src/VDL_audio/VDL_audio_AM";
const char kMiscSource[] = "Src/VDL_audio/VDL_audio_misc";

constexpr uint32_t kMaxMode = 4;   // _AUDIO_MAX_MODE_
constexpr uint32_t kMaxIndex = 2;  // _AUDIO_MAX_INDEX_
// 46 words of four bytes: the mode, 28 equaliser words, four groups of four words and one last
// word. A new field changes this size, and the load and save sequences must follow it.
constexpr uint32_t kModeRecordSize = 184;
// Eleven words (five map points and six prescales) make 44 bytes, and the eight flag bytes bring
// it to 52.
constexpr uint32_t kMiscRecordSize = 52;
constexpr uint32_t kPrescaleGroups = 6;

// The order of the fields is the stored order, which AudioMode_LoadData and AudioMode_SaveData
// each spell out word by word. The numbers in words148, words164 and word180 are byte offsets into
// that layout.
struct AudioModeRecord {
  int32_t cur_mode;
  int32_t eq[4][7];  // bass, middle, treble, four more (kept, not applied)
  int32_t volume[4];
  int32_t balance[4];
  int32_t words148[4];
  int32_t words164[4];
  int32_t word180;
};

struct AudioMiscRecord {
  int32_t volume_map[5];
  int32_t prescale[kPrescaleGroups];
  uint8_t bytes44[8];  // surround, automatic volume, four reset bytes, two unused
};

// The state before any load or default: all equaliser words are 0 and the mode is 0, whereas
// AudioMode_SetDefault selects mode 3.
const AudioModeRecord kModeInitial = {0, {}, {30, 30, 30, 30}, {50, 50, 50, 50}, {50, 50, 0, 0}, {50, 50, 0, 0}, 3};

AudioModeRecord mode_record = kModeInitial;
AudioMiscRecord misc_record = {};
// This belongs to neither record, so no SaveData writes it, and ResetAudioRecords puts it back to
// 100.
uint32_t volume_scale = 100;

// The position in this list is the prescale index and also the audio group number from
// VDL_Comm_GetAudioGrpID. Reordering the names would load each default into another group's
// prescale.
const char* const kPrescaleNames[kPrescaleGroups] = {"RCA", "SIF_MONO", "SIF_STEREO", "SIF_SAP", "DTV_I2S", "HDMI_I2S"};

// The setters call these after their lock scope has closed, so a save request is not made while
// they hold the store's lock.
void MarkMode() { VDL_CFG_SaveSingleInfo(VDL_CFG_ID_AUDIO_MODE); }
void MarkMisc() { VDL_CFG_SaveSingleInfo(VDL_CFG_ID_AUDIO_MISC); }

// The last argument is the number of bytes the caller goes on to read; callers treat a null result
// as a missing entry.
const uint8_t* Leaf(void* container, const char* name, unsigned int need) {
  return vdl::DefaultsLeaf(container, name, need);
}

// Equaliser data of mode entry m from "AudioMode[m]"/"EQ_Data": 7 signed bytes.
bool LoadEqualiser(void* audio, int m, int32_t* out) {
  char name[32];
  std::snprintf(name, sizeof name, "AudioMode[%d]", m);
  const uint8_t* eq = Leaf(Corv_Util_DM_GetItem(audio, name), "EQ_Data", 7);
  // On failure the output is left untouched, so the caller decides what stands in for the missing
  // data.
  if (!eq) return false;
  // The cast through int8_t restores the sign: a byte of 0xFB becomes -5, not 251.
  for (int i = 0; i < 7; i++) out[i] = static_cast<int8_t>(eq[i]);
  return true;
}

VDL_RESULT AudioMode_Init_(void*) { return AudioMode_Init(); }

// A field read from a settings file keeps its value when it lies in [low, high]; otherwise it takes
// `fallback`, and one line names the file and the field.
void KeepInRange(uint32_t record, const char* field, int index, int32_t low, int32_t high, int32_t fallback,
                 int32_t* value) {
  // Both bounds are inclusive. A stored volume of 130 checked against 0-100 becomes 30, while
  // exactly 100 stays. A negative index means the field is not an array, and the log then shows
  // its bare name.
  if (*value >= low && *value <= high) return;
  char name[48];
  if (index < 0) std::snprintf(name, sizeof name, "%s", field);
  else std::snprintf(name, sizeof name, "%s[%d]", field, index);
  VDL_LOG(VDL_TRACE_DISPLAY, -1, record == VDL_CFG_ID_AUDIO_MODE ? kModeSource : kMiscSource,
          "%s: %s %d is out of range, %d taken\n", vdl::SettingsFile(record), name,
          static_cast<int>(*value), static_cast<int>(fallback));
  *value = fallback;
}

// The audio-mode record's fields against their ranges: the current mode 0-3 (3, the defaults'),
// the equaliser words the signed bytes of the defaults file (the mode's default word, else 0),
// volumes and balances 0-100 (30 and 50). The four words and the word after them are not used
// and keep what they hold.
void CheckModeRecord(AudioModeRecord* r) {
  const uint32_t id = VDL_CFG_ID_AUDIO_MODE;
  KeepInRange(id, "current mode", -1, 0, static_cast<int32_t>(kMaxMode) - 1, 3, &r->cur_mode);
  // The defaults are looked up only once a bad equaliser word turns up, so a sound record loads
  // without touching them.
  void* audio = nullptr;
  for (int m = 0; m < 4; m++) {
    int32_t fallback[7] = {};
    bool have_fallback = false;
    for (int i = 0; i < 7; i++) {
      if (r->eq[m][i] >= -128 && r->eq[m][i] <= 127) continue;
      // One lookup serves all seven words of a mode; the flag is cleared again for the next mode
      // because each has its own defaults.
      if (!have_fallback) {
        if (!audio) audio = Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Audio");
        // Without defaults the replacement is a flat 0 for each word.
        if (!audio || !LoadEqualiser(audio, m, fallback)) std::memset(fallback, 0, sizeof fallback);
        have_fallback = true;
      }
      char field[32];
      std::snprintf(field, sizeof field, "equaliser[%d]", m);
      KeepInRange(id, field, i, -128, 127, fallback[i], &r->eq[m][i]);
    }
  }
  for (int o = 0; o < 4; o++) KeepInRange(id, "volume", o, 0, 100, 30, &r->volume[o]);
  for (int o = 0; o < 4; o++) KeepInRange(id, "balance", o, 0, 100, 50, &r->balance[o]);
}

VDL_RESULT AudioMode_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  void* audio = Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Audio");
  if (!audio) {
    VDL_ASSERT_TEXT("AudioMode_SetDefault", "pBuf != ((void *)0)");
    return VDL_FAILED;
  }
  int32_t eq[4][7];
  // Modes 0, 1, 3 and 4 reload all four equaliser entries; any other value reloads entry 0 alone.
  const int modes = (mode == 0 || mode == 1 || mode == 3 || mode == 4) ? 4 : 1;
  vdl::StoreLock lock;
  // The new values are collected in a copy, so a missing entry part way through leaves the record
  // exactly as it was. Starting from the current values keeps the entries that are not reloaded.
  std::memcpy(eq, mode_record.eq, sizeof eq);
  for (int m = 0; m < modes; m++) {
    if (!LoadEqualiser(audio, m, eq[m])) {
      VDL_ASSERT_TEXT("AudioMode_SetDefault", "pRealData != ((void *)0)");
      return VDL_FAILED;
    }
  }
  // Volumes and balances are not part of this reset; AudioVolume_Init sets those.
  std::memcpy(mode_record.eq, eq, sizeof eq);
  mode_record.cur_mode = 3;
  mode_record.words148[0] = mode_record.words148[1] = 50;
  mode_record.words164[0] = mode_record.words164[1] = 50;
  mode_record.word180 = 3;
  return VDL_OK;
}

VDL_RESULT AudioMode_LoadData(const uint8_t* buffer, uint32_t size) {
  AudioModeRecord r = {};
  plat::ByteReader in(buffer, size);
  // Words are consumed strictly in sequence, so the order of the reads below must match the order
  // of the writes in AudioMode_SaveData.
  auto word = [&in]() { return static_cast<int32_t>(in.U32()); };
  r.cur_mode = word();
  for (auto& entry : r.eq)
    for (auto& w : entry) w = word();
  for (auto& w : r.volume) w = word();
  for (auto& w : r.balance) w = word();
  for (auto& w : r.words148) w = word();
  for (auto& w : r.words164) w = word();
  r.word180 = word();
  // The check works on the local record before the lock is taken, so other threads cannot read
  // uncorrected file values, and its logging and defaults lookups run without the lock.
  CheckModeRecord(&r);
  {
    vdl::StoreLock lock;
    mode_record = r;
  }
  if (size != kModeRecordSize) {
    VDL_ASSERT_TEXT("AudioMode_LoadData", "BufIndex == Size");
    return VDL_FAILED;
  }
  return VDL_OK;
}

// The size argument is the buffer's capacity on entry and the bytes written on return. If the
// writer ran out of room it becomes 0 while the result is still VDL_OK, so callers must look at
// the size. The record is copied under the lock and encoded afterwards.
VDL_RESULT AudioMode_SaveData(uint8_t* buffer, uint32_t* size) {
  plat::ByteWriter out(buffer, *size);
  AudioModeRecord r;
  {
    vdl::StoreLock lock;
    r = mode_record;
  }
  auto word = [&out](int32_t w) { out.U32(static_cast<uint32_t>(w)); };
  word(r.cur_mode);
  for (auto& entry : r.eq)
    for (auto w : entry) word(w);
  for (auto w : r.volume) word(w);
  for (auto w : r.balance) word(w);
  for (auto w : r.words148) word(w);
  for (auto w : r.words164) word(w);
  word(r.word180);
  *size = out.ok() ? kModeRecordSize : 0;
  return VDL_OK;
}

VDL_RESULT AudioMode_GetSize(uint32_t* size) {
  *size = kModeRecordSize;
  return VDL_OK;
}

VDL_RESULT AudioMode_SetCurMode(uint32_t mode) {
  {
    vdl::StoreLock lock;
    mode_record.cur_mode = static_cast<int32_t>(mode);
  }
  // Both records are marked on each call, even when the mode did not change.
  MarkMode();
  MarkMisc();
  return VDL_OK;
}

VDL_RESULT AudioMode_GetCurMode(uint32_t* mode) {
  vdl::StoreLock lock;
  *mode = static_cast<uint32_t>(mode_record.cur_mode);
  return VDL_OK;
}

// The arguments are unsigned, so one upper bound is enough: a caller's -1 arrives as 4294967295
// and is refused.
bool CheckModeIndex(uint32_t mode, uint32_t index, const char* routine) {
  if (mode >= kMaxMode) {
    VDL_ASSERT_TEXT(routine, "(Mode >= 0) && (Mode < _AUDIO_MAX_MODE_)");
    return false;
  }
  if (index >= kMaxIndex) {
    VDL_ASSERT_TEXT(routine, "(Index >= 0) && (Index < _AUDIO_MAX_INDEX_)");
    return false;
  }
  return true;
}

// Equaliser word of the index: 0 bass, 1 treble.
int EqWord(uint32_t index) { return index == 0 ? 0 : 2; }

// Stores one equaliser value for any mode, and reapplies the mode if it is the one in use so that
// the change is heard at once. The comparison, the write and the test for the current mode share
// one lock scope, so they all see the same state.
VDL_RESULT SetAudioModeData(uint32_t mode, uint32_t index, int32_t value) {
  if (!CheckModeIndex(mode, index, "SetAudioModeData")) return VDL_BAD_PARAMETER;
  bool changed, current;
  {
    vdl::StoreLock lock;
    int32_t& w = mode_record.eq[mode][EqWord(index)];
    changed = w != value;
    w = value;
    current = mode_record.cur_mode == static_cast<int32_t>(mode);
  }
  if (changed) MarkMode();
  // The call goes through the slot table, so a replaced slot is honoured, and it comes after the
  // lock is released because applying a mode takes the lock itself and waits.
  if (current) VDLAudioMode.SetAudioMode(mode);
  return VDL_OK;
}

VDL_RESULT GetAudioModeData(uint32_t mode, uint32_t index, int32_t* value) {
  if (!CheckModeIndex(mode, index, "GetAudioModeData")) return VDL_BAD_PARAMETER;
  vdl::StoreLock lock;
  *value = mode_record.eq[mode][EqWord(index)];
  return VDL_OK;
}

VDL_RESULT AudioMode_SPDIFNothing(uint32_t, uint32_t) { return VDL_OK; }
// The output is not written, so a caller sees whatever it held before.
VDL_RESULT AudioMode_GetSPDIFNothing(uint32_t, uint32_t*) { return VDL_OK; }

// Mode apply: the equaliser of the mode, with the option attribute framing the update.
VDL_RESULT AudioMode_SetAudioMode(uint32_t mode) {
  if (mode >= kMaxMode) {
    VDL_ASSERT_TEXT("AudioMode_SetAudioMode", "(Mode >= 0) && (Mode < _AUDIO_MAX_MODE_)");
    return VDL_BAD_PARAMETER;
  }
  // The mode becomes current before the level calls, so anything StoreCurrentEq writes from then
  // on lands in this mode's entry.
  AudioMode_SetCurMode(mode);
  int32_t bass, middle, treble;
  {
    // The three levels are copied out so that the device calls and the delay below run without the
    // lock.
    vdl::StoreLock lock;
    bass = mode_record.eq[mode][0];
    middle = mode_record.eq[mode][1];
    treble = mode_record.eq[mode][2];
  }
  // Attribute 98 is set to 2 before the levels change and returned to 0 at the end; the three
  // level updates must stay between the two writes.
  BexaAudioSetAttr(98, 2);
  Audio_SetBass(0, bass);
  // The middle level has no setter and goes straight to the device. A negative level keeps its
  // two's complement bits: -5 is passed as 0xFFFFFFFB.
  BexaAudioSetAttr(100, static_cast<uint32_t>(middle));
  Audio_SetTreble(0, treble);
  Corv_Util_Delay(100);
  BexaAudioSetAttr(98, 0);
  return VDL_OK;
}

VDL_RESULT AudioMode_GetAudioMode(uint32_t* mode) { return AudioMode_GetCurMode(mode); }

// The record has four entries per output group, so VDL_AUDIO_OUTPUTS must not exceed 4.
bool OutputOk(uint32_t output) { return output < VDL_AUDIO_OUTPUTS; }

VDL_RESULT AudioMode_GetBalance(uint32_t output, int32_t* value) {
  if (!OutputOk(output)) return VDL_NOT_SUPPORTED;
  vdl::StoreLock lock;
  *value = mode_record.balance[output];
  return VDL_OK;
}

VDL_RESULT AudioMode_GetVolume(uint32_t output, int32_t* value) {
  if (!OutputOk(output)) return VDL_NOT_SUPPORTED;
  vdl::StoreLock lock;
  *value = mode_record.volume[output];
  return VDL_OK;
}

// The output argument is ignored because bass and treble are kept per mode, not per output.
VDL_RESULT AudioMode_GetBass(uint32_t, int32_t* value) {
  vdl::StoreLock lock;
  *value = mode_record.eq[mode_record.cur_mode & 3][0];
  return VDL_OK;
}

VDL_RESULT AudioMode_GetTreble(uint32_t, int32_t* value) {
  vdl::StoreLock lock;
  *value = mode_record.eq[mode_record.cur_mode & 3][2];
  return VDL_OK;
}

VDL_RESULT AudioMode_ApplySetting() {
  uint32_t mode;
  int32_t balance;
  {
    vdl::StoreLock lock;
    // The mask keeps the index within the four equaliser entries whatever the record holds: 5
    // would select entry 1.
    mode = static_cast<uint32_t>(mode_record.cur_mode) & 3;
    balance = mode_record.balance[0];
  }
  VDLAudioMode.SetAudioMode(mode);
  Audio_SetBalance(0, balance);
  return VDL_OK;
}

VDL_RESULT AudioMode_Nothing() { return VDL_OK; }

VDL_RESULT AudioMode_SetVolumeScale(uint32_t percent) {
  vdl::StoreLock lock;
  volume_scale = percent;
  return VDL_OK;
}

// Changes only the values in memory: no save is requested and nothing is sent to the device.
VDL_RESULT AudioVolume_Init() {
  vdl::StoreLock lock;
  for (int i = 0; i < 4; i++) {
    mode_record.volume[i] = 30;
    mode_record.balance[i] = 50;
  }
  return VDL_OK;
}

VDL_RESULT AudioMode_Beeper(uint32_t, uint32_t) { return VDL_OK; }

// ---- audio misc

VDL_RESULT AudioMisc_Init(void*) { return VDL_OK; }

VDL_RESULT AudioMisc_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  // Modes 0 and 3 reload the volume map and prescales, modes 1 and 2 reset only the flag bytes,
  // and mode 4 logs a line and changes nothing.
  if (mode == 0 || mode == 3) {
    void* audio = Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Audio");
    const uint8_t* map = Leaf(audio, "VolumeMap", 10);
    if (!map) {
      VDL_ASSERT_TEXT("AudioMisc_SetDefault", "pMap != ((void *)0)");
      return VDL_FAILED;
    }
    void* prescale = Corv_Util_DM_GetItem(audio, "Prescale");
    if (!prescale) {
      VDL_ASSERT_TEXT("AudioMisc_SetDefault", "pPrescale != ((void *)0)");
      return VDL_FAILED;
    }
    // All six prescales are gathered before the lock is taken, so one missing entry fails the call
    // with the record unchanged.
    int32_t values[kPrescaleGroups];
    for (uint32_t g = 0; g < kPrescaleGroups; g++) {
      const uint8_t* leaf = Leaf(prescale, kPrescaleNames[g], 2);
      if (!leaf) {
        VDL_ASSERT_TEXT("AudioMisc_SetDefault", "pRealData != ((void *)0)");
        return VDL_FAILED;
      }
      // Defaults are big-endian signed 16-bit values: the bytes FF F6 give -10.
      values[g] = static_cast<int16_t>(plat::LoadBe16(leaf));
    }
    vdl::StoreLock lock;
    // Each point takes two bytes, so point 3 comes from bytes 6 and 7 of the ten.
    for (int i = 0; i < 5; i++) misc_record.volume_map[i] = static_cast<int16_t>(plat::LoadBe16(map + 2 * i));
    std::memcpy(misc_record.prescale, values, sizeof values);
    // Only the automatic volume flag is cleared here; surround keeps its setting.
    misc_record.bytes44[1] = 0;
    return VDL_OK;
  }
  if (mode == 4) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kMiscSource, "Not Support this Mode\n");
    return VDL_OK;
  }
  if (mode == 1 || mode == 2) {
    vdl::StoreLock lock;
    misc_record.bytes44[0] = misc_record.bytes44[1] = misc_record.bytes44[2] = 0;
    misc_record.bytes44[3] = 1;
    misc_record.bytes44[4] = misc_record.bytes44[5] = 0;
  }
  return VDL_OK;
}

// The audio misc record's fields against their ranges: the volume map points and the prescales
// the 16-bit values of the defaults file (a point or prescale outside takes the defaults file's,
// else 0), the surround and automatic-volume bytes on (1) or off (0; off taken). The bytes after
// them keep what they hold.
void CheckMiscRecord(AudioMiscRecord* r) {
  const uint32_t id = VDL_CFG_ID_AUDIO_MISC;
  auto wide = [](int32_t v) { return v < -32768 || v > 32767; };
  void* audio = nullptr;
  // The defaults are found on first need and kept for later bad fields, so a record in range costs
  // no lookup.
  auto defaults = [&audio]() {
    if (!audio) audio = Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Audio");
    return audio;
  };
  for (int i = 0; i < 5; i++) {
    // Good points are skipped before the lookup; KeepInRange then only has to replace and log the
    // bad ones.
    if (!wide(r->volume_map[i])) continue;
    const uint8_t* map = Leaf(defaults(), "VolumeMap", 10);
    KeepInRange(id, "volume map", i, -32768, 32767, map ? static_cast<int16_t>(plat::LoadBe16(map + 2 * i)) : 0,
                &r->volume_map[i]);
  }
  for (uint32_t g = 0; g < kPrescaleGroups; g++) {
    if (!wide(r->prescale[g])) continue;
    const uint8_t* leaf = Leaf(Corv_Util_DM_GetItem(defaults(), "Prescale"), kPrescaleNames[g], 2);
    KeepInRange(id, "prescale", static_cast<int>(g), -32768, 32767, leaf ? static_cast<int16_t>(plat::LoadBe16(leaf)) : 0,
                &r->prescale[g]);
  }
  const char* const flags[2] = {"surround", "automatic volume"};
  for (int f = 0; f < 2; f++) {
    // The byte is widened so that KeepInRange can work on it: a stored 7 comes back as 0.
    int32_t v = r->bytes44[f];
    KeepInRange(id, flags[f], -1, 0, 1, 0, &v);
    r->bytes44[f] = static_cast<uint8_t>(v);
  }
}

VDL_RESULT AudioMisc_LoadData(const uint8_t* buffer, uint32_t size) {
  AudioMiscRecord r = {};
  plat::ByteReader in(buffer, size);
  // Eleven words come first and then eight raw bytes, in the same order as AudioMisc_SaveData
  // writes them.
  for (auto& w : r.volume_map) w = static_cast<int32_t>(in.U32());
  for (auto& w : r.prescale) w = static_cast<int32_t>(in.U32());
  in.Copy(r.bytes44, sizeof r.bytes44);
  CheckMiscRecord(&r);
  {
    vdl::StoreLock lock;
    misc_record = r;
  }
  if (size != kMiscRecordSize) {
    VDL_ASSERT_TEXT("AudioMisc_LoadData", "BufIndex == Size");
    return VDL_FAILED;
  }
  return VDL_OK;
}

VDL_RESULT AudioMisc_SaveData(uint8_t* buffer, uint32_t* size) {
  AudioMiscRecord r;
  {
    vdl::StoreLock lock;
    r = misc_record;
  }
  plat::ByteWriter out(buffer, *size);
  for (auto w : r.volume_map) out.U32(static_cast<uint32_t>(w));
  for (auto w : r.prescale) out.U32(static_cast<uint32_t>(w));
  out.Bytes(r.bytes44, sizeof r.bytes44);
  *size = out.ok() ? kMiscRecordSize : 0;
  return VDL_OK;
}

VDL_RESULT AudioMisc_GetSize(uint32_t* size) {
  *size = kMiscRecordSize;
  return VDL_OK;
}

VDL_RESULT AudioMisc_SetVolumeMap(const int32_t* points) {
  {
    vdl::StoreLock lock;
    // The caller must supply five words; the size comes from the record, not from the argument.
    std::memcpy(misc_record.volume_map, points, sizeof misc_record.volume_map);
  }
  MarkMisc();
  return VDL_OK;
}

VDL_RESULT AudioMisc_GetVolumeMap(int32_t* points) {
  vdl::StoreLock lock;
  std::memcpy(points, misc_record.volume_map, sizeof misc_record.volume_map);
  return VDL_OK;
}

// Sets an effect flag byte; marks the record when it changed.
void SetFlag(int at, uint8_t on) {
  bool changed;
  {
    vdl::StoreLock lock;
    changed = misc_record.bytes44[at] != on;
    misc_record.bytes44[at] = on;
  }
  if (changed) MarkMisc();
}

VDL_RESULT AudioMisc_SetSurround(uint8_t on) {
  // The effect call is made even when the flag is unchanged. AudioMisc_ApplySetting relies on this
  // to send stored values to the core again.
  Corv_Streamhub_SetAudioSRSEffect(0, 0, on);
  SetFlag(0, on);
  return VDL_OK;
}

VDL_RESULT AudioMisc_GetSurround(uint8_t* on) {
  vdl::StoreLock lock;
  *on = misc_record.bytes44[0];
  return VDL_OK;
}

// Keeps the value as given, since the limit to the device's range is applied in
// AudioMisc_UpdatePrescale. The device is updated only if the group is the one now heard; other
// groups wait until they are selected.
VDL_RESULT AudioMisc_SetPrescale(uint32_t group, int32_t value) {
  if (group >= kPrescaleGroups) return VDL_BAD_PARAMETER;
  {
    vdl::StoreLock lock;
    misc_record.prescale[group] = value;
  }
  if (VDL_Comm_GetAudioGrpID(0) == static_cast<int32_t>(group)) return AudioMisc_UpdatePrescale();
  return VDL_OK;
}

VDL_RESULT AudioMisc_GetPrescale(uint32_t group, int32_t* value) {
  if (group >= kPrescaleGroups) return VDL_BAD_PARAMETER;
  vdl::StoreLock lock;
  *value = misc_record.prescale[group];
  return VDL_OK;
}

VDL_RESULT AudioMisc_SetAutoVolume(uint8_t on) {
  Corv_Streamhub_SetAudioSRSTruVolEffect(0, 0, on);
  SetFlag(1, on);
  return VDL_OK;
}

VDL_RESULT AudioMisc_GetAutoVolume(uint8_t* on) {
  vdl::StoreLock lock;
  *on = misc_record.bytes44[1];
  return VDL_OK;
}

VDL_RESULT AudioMisc_Nothing() { return VDL_OK; }

// The prescale is always applied, and its result is not passed on; a nonzero argument also sends
// the two effects.
VDL_RESULT AudioMisc_ApplySetting(uint32_t all) {
  AudioMisc_UpdatePrescale();
  if (all) {
    uint8_t surround, autovolume;
    {
      vdl::StoreLock lock;
      surround = misc_record.bytes44[0];
      autovolume = misc_record.bytes44[1];
    }
    // These setters find the flags equal to what is stored, so applying normally requests no save.
    AudioMisc_SetSurround(surround);
    AudioMisc_SetAutoVolume(autovolume);
  }
  return VDL_OK;
}

// The entries are positional and must follow the order of the slots in VDLAudioMode_t.
const VDLAudioMode_t kPristineMode = {
    {AudioMode_Init_, AudioMode_SetDefault, AudioMode_LoadData, AudioMode_SaveData, AudioMode_GetSize},
    AudioMode_SetCurMode, AudioMode_GetCurMode, SetAudioModeData, GetAudioModeData,
    AudioMode_SPDIFNothing, AudioMode_GetSPDIFNothing, AudioMode_SetAudioMode, AudioMode_GetAudioMode,
    Audio_SetBalance, AudioMode_GetBalance, Audio_SetVolume, AudioMode_GetVolume,
    Audio_SetBass, AudioMode_GetBass, Audio_SetTreble, AudioMode_GetTreble,
    AudioMode_ApplySetting, AudioMode_Nothing, AudioMode_SetVolumeScale, AudioVolume_Init, AudioMode_Beeper,
};

// Four slots are null, so a caller of those must test them first.
const VDLAudioMisc_t kPristineMisc = {
    {AudioMisc_Init, AudioMisc_SetDefault, AudioMisc_LoadData, AudioMisc_SaveData, AudioMisc_GetSize},
    AudioMisc_SetVolumeMap, AudioMisc_GetVolumeMap, AudioMisc_MapVolume, AudioMisc_SetSurround,
    AudioMisc_GetSurround, nullptr, nullptr, AudioMisc_SetPrescale, AudioMisc_GetPrescale,
    AudioMisc_SetAutoVolume, AudioMisc_GetAutoVolume, nullptr, nullptr, AudioMisc_Nothing,
    AudioMisc_ApplySetting,
};

}  // namespace

VDLAudioMode_t VDLAudioMode = kPristineMode;
VDLAudioMisc_t VDLAudioMisc = kPristineMisc;
VDLTunerExt_t VDLTunerExt = {nullptr, nullptr, nullptr, nullptr};

// The map from menu volume 0-100 to the device's volume through five points (0, 25, 50, 75, 100).
// Signed arithmetic, so a map whose points fall still gives the values between them.
int32_t AudioMisc_MapVolume(int32_t v) {
  int32_t m[5];
  {
    vdl::StoreLock lock;
    std::memcpy(m, misc_record.volume_map, sizeof m);
  }
  if (v <= 0) return 0;
  if (v <= 25) return m[0] + ((v - 1) * (m[1] - m[0])) / 24;
  if (v <= 50) return m[1] + ((v - 25) * (m[2] - m[1])) / 25;
  if (v <= 75) return m[2] + ((v - 50) * (m[3] - m[2])) / 25;
  if (v <= 100) return m[3] + ((v - 75) * (m[4] - m[3])) / 25;
  return m[4];
}

VDL_RESULT AudioMisc_UpdatePrescale() {
  // The group is fetched before the lock is taken, since the lookup goes through the switch's
  // slot.
  const int32_t group = VDL_Comm_GetAudioGrpID(0);
  int32_t value = 0;
  if (group >= 0 && group < static_cast<int32_t>(kPrescaleGroups)) {
    vdl::StoreLock lock;
    value = misc_record.prescale[group];
  }
  // The device value is held to 0-63: a stored -10 is sent as 0 and a stored 70 as 63.
  if (value < 0) value = 0;
  if (value > 63) value = 63;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kMiscSource, "AudioGrp:%d PreScale:%d\n", static_cast<int>(group), static_cast<int>(value));
  // Groups 0 to 3 share one attribute, while 4 and 5 write the same value to three. A group of -1,
  // as when no input is selected, ends in the failure branch.
  if (group >= 0 && group <= 3) {
    BexaAudioSetAttr(59, static_cast<uint32_t>(value));
  } else if (group == 4 || group == 5) {
    BexaAudioSetAttr(58, static_cast<uint32_t>(value));
    BexaAudioSetAttr(60, static_cast<uint32_t>(value));
    BexaAudioSetAttr(61, static_cast<uint32_t>(value));
  } else {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kMiscSource, "Not find the group!\n");
    return VDL_OPERATION_FAILED;
  }
  return VDL_OK;
}

uint32_t AudioVolumeScale() {
  vdl::StoreLock lock;
  return volume_scale;
}

// Stores a value of the mode record's per-output words; marks the record when it changed.
void StoreOutputValue(int which, uint32_t output, int32_t value) {
  if (output >= VDL_AUDIO_OUTPUTS) return;
  bool changed;
  {
    vdl::StoreLock lock;
    // Any selector other than 0 means balance.
    int32_t& w = which == 0 ? mode_record.volume[output] : mode_record.balance[output];
    changed = w != value;
    w = value;
  }
  if (changed) MarkMode();
}

void StoreCurrentEq(int word, int32_t value) {
  bool changed;
  {
    vdl::StoreLock lock;
    // The current mode is read under the same lock as the write, so the mode cannot change between
    // them. The word is used as an index as it stands and must lie within 0-6.
    int32_t& w = mode_record.eq[mode_record.cur_mode & 3][word];
    changed = w != value;
    w = value;
  }
  if (changed) MarkMode();
}

namespace vdl {

// Puts tables, records and volume scale back to their starting state without requesting a save, so
// stored settings are not overwritten from here.
void ResetAudioRecords() {
  VDLAudioMode = kPristineMode;
  VDLAudioMisc = kPristineMisc;
  VDLTunerExt = VDLTunerExt_t{nullptr, nullptr, nullptr, nullptr};
  StoreLock lock;
  mode_record = kModeInitial;
  misc_record = AudioMiscRecord{};
  volume_scale = 100;
}

}  // namespace vdl
