// Builders of the first bytes of a started video, as the format check reads them: an H.264 access
// unit delimiter and sequence parameter set, and an MPEG-4 part 2 video object layer with its
// optional fields. Shared by the tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace streamhub_test {

inline std::vector<uint8_t> H264(uint8_t profile, uint8_t level, uint8_t nal = 0x67) {
  return {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x00, 0x01, nal, profile, 0x00, level, 0xAC};
}

// Bits written most significant first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      used_++;
    }
  }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

struct Vol {
  uint32_t type = 1;        // simple profile
  bool identifier = false;  // is_object_layer_identifier
  uint32_t verid = 2;
  uint32_t aspect = 1;
  bool control = false;  // vol_control_parameters
  bool vbv = false;
  uint32_t shape = 0;
  uint32_t resolution = 30000;
  bool fixed_rate = false;
  uint32_t increment_bits = 0;
  uint32_t sprite = 0;
};

inline std::vector<uint8_t> Mpeg4(const Vol& v) {
  BitWriter b;
  b.Put(0x000001B0, 32);  // a visual object sequence first: skipped while looking for the layer
  b.Put(0x03, 8);
  b.Put(0x00000120, 32);
  b.Put(0, 1);  // random_accessible_vol
  b.Put(v.type, 8);
  b.Put(v.identifier, 1);
  if (v.identifier) {
    b.Put(v.verid, 4);
    b.Put(1, 3);
  }
  b.Put(v.aspect, 4);
  if (v.aspect == 15) b.Put(0xABCD, 16);
  b.Put(v.control, 1);
  if (v.control) {
    b.Put(1, 2);
    b.Put(1, 1);
    b.Put(v.vbv, 1);
    if (v.vbv) {
      b.Put(0x7FFF, 15), b.Put(1, 1), b.Put(0x7FFF, 15), b.Put(1, 1), b.Put(0x7FFF, 15), b.Put(1, 1);
      b.Put(0x7, 3), b.Put(0x7FF, 11), b.Put(1, 1), b.Put(0x7FFF, 15), b.Put(1, 1);
    }
  }
  b.Put(v.shape, 2);
  if (v.shape == 3) b.Put(0, 4);
  b.Put(1, 1);
  b.Put(v.resolution, 16);
  b.Put(1, 1);
  b.Put(v.fixed_rate, 1);
  if (v.fixed_rate) b.Put((1u << v.increment_bits) - 1, static_cast<int>(v.increment_bits));
  if (v.shape == 0) {
    b.Put(1, 1), b.Put(720, 13), b.Put(1, 1), b.Put(480, 13), b.Put(1, 1);
  }
  b.Put(0, 1);  // interlaced
  b.Put(1, 1);  // obmc_disable
  b.Put(v.sprite, v.identifier && v.verid == 1 ? 1 : 2);
  b.Put(0xFFFF, 16);  // what follows
  return b.bytes();
}

// A layer with every optional field present (identifier, extended aspect, VBV parameters, a fixed
// rate whose increment takes 5 bits) and global motion compensation.
inline Vol EveryField() {
  Vol v;
  v.identifier = true;
  v.aspect = 15;
  v.control = v.vbv = true;
  v.fixed_rate = true;
  v.resolution = 25;
  v.increment_bits = 5;
  v.sprite = 2;
  return v;
}

}  // namespace streamhub_test
