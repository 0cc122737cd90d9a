// MP3 files from readable tables: frame headers, frames, Xing and VBRI headers, ID3v1 and ID3v2
// tags. Shared by the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace mp3test {


// Builds MP3 test files in memory as byte vectors. Header holds raw header field values, which the
// lookups turn into sample rate, sample count and bit rate; FrameBytes derives the frame length
// from these. Frames repeats that frame and can lay a body from XingBody or VbriBody into the
// first, while the ID3 builders return whole tags for Cat to join in file order. The fields index
// the tables directly, so rate_index must be 0 to 2 and bitrate_index 0 to 14.
struct Header {
  int version;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
  int layer;    // 1 Layer III, 2 Layer II, 3 Layer I
  int bitrate_index, rate_index, mode;
};

// The final 1 in the second byte means no CRC follows. {3, 1, 9, 0, 0} gives FF FB 90 00.
inline std::vector<uint8_t> HeaderBytes(const Header& h, int padding = 0) {
  return {0xFF, uint8_t(0xE0 | h.version << 3 | h.layer << 1 | 1),
          uint8_t(h.bitrate_index << 4 | h.rate_index << 2 | padding << 1), uint8_t(h.mode << 6)};
}

// The standard's tables, written out for the tests.
inline int SampleRate(const Header& h) {
  // Row 1 is the reserved version; its zero rate would make FrameBytes divide by zero.
  const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  return rates[h.version][h.rate_index];
}
inline int Samples(const Header& h) { return h.layer == 3 ? 384 : (h.layer == 2 || h.version == 3 ? 1152 : 576); }
inline int Kbps(const Header& h) {
  static const int table[5][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                   {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                   {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                   {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                   {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  // MPEG 1 has a row per layer; the lower versions share row 4 between Layers II and III.
  const int row = h.version == 3 ? 3 - h.layer : (h.layer == 3 ? 3 : 4);
  return table[row][h.bitrate_index];
}
// 125 is 1000 bits per kbit over 8 bits per byte. 1152 * 125 * 128 / 44100 truncates to 417.
inline int FrameBytes(const Header& h) { return Samples(h) * 125 * Kbps(h) / SampleRate(h); }

// `count` frames of zeros after their headers; the first may carry a VBR header.
inline std::vector<uint8_t> Frames(const Header& h, int count, const std::vector<uint8_t>& first_body = {}) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; i++) {
    std::vector<uint8_t> frame = HeaderBytes(h);
    frame.resize(size_t(FrameBytes(h)), 0);
    if (i == 0) {
      // A body longer than the frame is cut, so the frame length holds.
      for (size_t k = 0; k < first_body.size() && 4 + k < frame.size(); k++) frame[4 + k] = first_body[k];
    }
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// A Xing header placed at its offset in the first frame (the body starts 4 bytes in).
inline std::vector<uint8_t> XingBody(const Header& h, uint32_t flags, uint32_t frames, uint32_t bytes) {
  const bool mono = h.mode == 3;
  // Skips the side information: 36 - 4 = 32 zeros for MPEG 1 stereo.
  const size_t at = (h.version == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21)) - 4;
  std::vector<uint8_t> body(at, 0);
  plat::ByteWriter w(body);
  w.Bytes("Xing", 4);
  w.U32(flags);
  w.U32(frames);
  w.U32(bytes);
  for (int i = 0; i < 100; i++) w.U8(uint8_t(i * 2));
  return body;
}

// Unlike Xing, the offset ignores version and mode, and bytes come before frames.
inline std::vector<uint8_t> VbriBody(uint32_t bytes, uint32_t frames) {
  std::vector<uint8_t> body(32, 0);
  plat::ByteWriter w(body);
  w.Bytes("VBRI", 4);
  w.U16(1);     // version
  w.U16(0);     // delay
  w.U16(75);    // quality
  w.U32(bytes);
  w.U32(frames);
  return body;
}

struct Id3Frame {
  std::string id;
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> d = {0};  // ISO-8859-1
  d.insert(d.end(), s.begin(), s.end());
  return d;
}

// Spreads 28 bits over four bytes, seven in each: 300 (0x12C) becomes 0x22C. Values below 128 stay
// unchanged.
inline uint32_t Syncsafe(uint32_t n) { return (n & 0x7F) | (n & 0x3F80) << 1 | (n & 0x1FC000) << 2 | (n & 0xFE00000) << 3; }

inline std::vector<uint8_t> Id3v2(int version, const std::vector<Id3Frame>& frames, size_t padding = 0) {
  std::vector<uint8_t> body;
  plat::ByteWriter w(body);
  for (const Id3Frame& f : frames) {
    w.Bytes(f.id.data(), 4);
    // Only 2.4 stores frame sizes syncsafe, so the versions differ from 128 bytes up.
    w.U32(version == 4 ? Syncsafe(uint32_t(f.data.size())) : uint32_t(f.data.size()));
    w.U16(0);
    w.Bytes(f.data.data(), f.data.size());
  }
  w.Fill(0, padding);
  std::vector<uint8_t> tag = {'I', 'D', '3', uint8_t(version), 0, 0};
  // The tag size counts padding but not this 10-byte header, and is syncsafe in either version.
  plat::ByteWriter(tag).U32(Syncsafe(uint32_t(body.size())));
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

inline std::vector<uint8_t> Id3v1(const std::string& title, const std::string& artist) {
  std::vector<uint8_t> tag = {'T', 'A', 'G'};
  auto field = [&](const std::string& s, size_t n) {
    // Cuts or zero-pads to n bytes, keeping the tag at 128; a full field has no terminator.
    for (size_t i = 0; i < n; i++) tag.push_back(i < s.size() ? uint8_t(s[i]) : 0);
  };
  field(title, 30);
  field(artist, 30);
  field("Album", 30);
  field("2011", 4);
  field("comment", 30);
  tag.push_back(12);
  return tag;
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace mp3test
