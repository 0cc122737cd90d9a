// A video settings record kept as the byte image of its file record (big-endian words), so that
// restoring and saving it are copies and a stored file reads back byte for byte. Fields are read
// and written under the store's lock; a change that spans fields holds vdl::StoreLock itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "VDLVideo.h"
#include "platform/bytes.h"
#include "vdl_internal.h"

namespace vdl {

// One field of a video record, or a run of `count` like fields `stride` bytes apart, and the values
// it may hold when read from its file. A field outside them takes its default: the value the
// record's defaults give it (its SetDefault with mode 0, asked once a load finds a field to mend),
// or `fallback` when the defaults give none in range either. A field whose every value is allowed
// (the register values, the capture window, the picture commands' bytes) has no row.
struct VideoField {
  const char* name;
  uint32_t at;      // byte offset of the first
  uint32_t count;
  uint32_t stride;
  uint8_t width;    // 1, 2 or 4 bytes, big-endian; 4-byte words read signed
  bool is_signed;   // 2-byte fields: a signed 16-bit value
  int32_t low, high;
  uint32_t bits;    // flags: the bits that may be set (low and high unused); 0 for a range
  int64_t unset;    // a further value that stands for "not set" (kNoUnset: none)
  int32_t fallback;
};
constexpr int64_t kNoUnset = INT64_MIN;

// A video record's rows, the file it is read from and the defaults it falls back to.
struct VideoChecks {
  uint32_t id;         // its settings record id (names its file)
  const char* source;  // the module's log source
  const VideoField* fields;
  size_t count;
  VDL_RESULT (*set_default)(uint32_t mode, uint32_t, uint32_t);
};

// Puts every field of `image` (a whole record read from its file) that lies outside its values back
// to its default, with one line naming the file and the field. `live` is the record's own storage,
// which the defaults are written into; the caller holds the store's lock and then replaces `live`
// with `image`.
void KeepVideoFieldsInRange(uint8_t* image, const uint8_t* live, const VideoChecks& checks);

template <uint32_t kSize>
class VideoRecord {
 public:
  static constexpr uint32_t kBytes = kSize;

  uint8_t U8(uint32_t at) const {
    StoreLock lock;
    return bytes_[at];
  }
  uint16_t U16(uint32_t at) const {
    StoreLock lock;
    return plat::LoadBe16(bytes_ + at);
  }
  uint32_t U32(uint32_t at) const {
    StoreLock lock;
    return plat::LoadBe32(bytes_ + at);
  }
  void SetU8(uint32_t at, uint8_t v) {
    StoreLock lock;
    bytes_[at] = v;
  }
  void SetU16(uint32_t at, uint16_t v) {
    StoreLock lock;
    bytes_[at] = static_cast<uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<uint8_t>(v);
  }
  void SetU32(uint32_t at, uint32_t v) {
    StoreLock lock;
    for (int i = 0; i < 4; i++) bytes_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  // A field's value at program start, before any thread runs (no lock).
  void StartU16(uint32_t at, uint16_t v) {
    bytes_[at] = static_cast<uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<uint8_t>(v);
  }
  void Clear() {
    StoreLock lock;
    std::memset(bytes_, 0, kSize);
  }

  // The store's LoadData: takes what there is (never more than the record), then reports a size
  // that is not the record's with the soft assertion and 1. A whole record has its fields checked
  // against `checks` first.
  VDL_RESULT Load(const uint8_t* buffer, uint32_t size, const char* routine, const char* text,
                  const VideoChecks& checks) {
    if (buffer && size == kSize) {
      StoreLock lock;
      uint8_t image[kSize];
      std::memcpy(image, buffer, kSize);
      KeepVideoFieldsInRange(image, bytes_, checks);
      std::memcpy(bytes_, image, kSize);
    } else if (buffer) {
      StoreLock lock;
      std::memcpy(bytes_, buffer, size < kSize ? size : kSize);
    }
    if (size != kSize) {
      VDL_ASSERT_TEXT(routine, text);
      return VDL_FAILED;
    }
    return VDL_OK;
  }
  // The store's SaveData: the record when there is room, else nothing (size 0).
  VDL_RESULT Save(uint8_t* buffer, uint32_t* size) const {
    if (!size) return VDL_NULL_POINTER;
    if (!buffer || *size < kSize) {
      *size = 0;
      return VDL_OK;
    }
    StoreLock lock;
    std::memcpy(buffer, bytes_, kSize);
    *size = kSize;
    return VDL_OK;
  }
  static VDL_RESULT Size(uint32_t* size) {
    if (size) *size = kSize;
    return VDL_OK;
  }

 private:
  uint8_t bytes_[kSize] = {};
};

// The names of the video groups 0-5 in the defaults file.
extern const char* const kVideoGroupNames[6];

// The video group of a window for the picture tables: -1 (no valid input) and 7 (the sub window
// without input) are passed on; every other group outside 0-5 counts as -1.
int32_t VideoGroup(uint32_t window);

// A window's input signal as the device reports it, without the change handling of a poll.
void ReadSignal(uint32_t window, VDLSignalInfo* info, uint32_t* aspect);

// Fresh starts of the picture modules (tests).
void ResetValueRanges();
void ResetPictureModes();
void ResetScreenModes();
void ResetWhiteBalance();
void ResetVideoMisc();
void ResetVideoExt();

}  // namespace vdl
