// Bounded readers and writers of byte-laid-out formats (sections, PES, frames, stored records,
// UI description files, images).
//
// Every parser of outside data reads through ByteReader: multi-byte fields are big-endian unless
// the name says Le; a read past the end fails, returns 0 (or null) and leaves the reader failed, so
// a parser can read a whole header and check ok() once. Nothing is ever read beyond the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat {

// A big-endian field at a place already known to lie inside its buffer.
inline uint16_t LoadBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  size_t size() const { return size_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* data() const { return data_; }
  const uint8_t* current() const { return data_ + pos_; }

  uint8_t U8() { return Has(1) ? data_[pos_++] : uint8_t(0); }
  uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
  uint32_t U24() { return static_cast<uint32_t>(Read(3)); }
  uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
  uint64_t U40() { return Read(5); }
  uint64_t U64() { return Read(8); }
  uint16_t U16Le() { return static_cast<uint16_t>(ReadLe(2)); }
  uint32_t U32Le() { return static_cast<uint32_t>(ReadLe(4)); }

  // The next n bytes in place, or null (and failed) when fewer remain.
  const uint8_t* Bytes(size_t n) {
    if (!Has(n)) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  bool Copy(void* out, size_t n) {
    const uint8_t* p = Bytes(n);
    if (p && n) std::memcpy(out, p, n);
    return p != nullptr;
  }
  bool Skip(size_t n) { return Bytes(n) != nullptr; }
  bool Seek(size_t pos) {
    if (pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  // A reader over the next n bytes; this reader moves past them. Fails both when fewer remain.
  ByteReader Sub(size_t n) {
    const uint8_t* p = Bytes(n);
    ByteReader sub(p, p ? n : 0);
    if (!p) sub.ok_ = false;
    return sub;
  }
  // Peeks without moving; fails (and returns 0) past the end.
  uint8_t PeekU8(size_t offset = 0) {
    if (offset >= remaining()) {
      Fail();
      return 0;
    }
    return data_[pos_ + offset];
  }
  bool Fail() {
    ok_ = false;
    return false;
  }

 private:
  bool Has(size_t n) {
    if (!ok_ || n > size_ - pos_) return Fail();
    return true;
  }
  uint64_t Read(size_t n) {
    if (!Has(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }
  uint64_t ReadLe(size_t n) {
    if (!Has(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Bit fields, most significant bit first (up to 32 bits a read). Fails like ByteReader.
class BitReader {
 public:
  BitReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), bits_(size * 8) {}
  bool ok() const { return ok_; }
  size_t BitsLeft() const { return bits_ - pos_; }
  uint32_t Bits(unsigned n) {
    if (!ok_ || n > 32 || n > bits_ - pos_) {
      ok_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < n; i++, pos_++) v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
    return v;
  }
  bool Flag() { return Bits(1) != 0; }
  bool SkipBits(size_t n) {
    if (!ok_ || n > bits_ - pos_) return ok_ = false;
    pos_ += n;
    return true;
  }
  void AlignToByte() { pos_ = (pos_ + 7) & ~size_t(7); if (pos_ > bits_) { pos_ = bits_; ok_ = false; } }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Writes fields big-endian (unless Le) into a caller's buffer of fixed capacity, or into a vector
// that grows. A write that does not fit fails, writes nothing and leaves the writer failed.
class ByteWriter {
 public:
  ByteWriter(void* buffer, size_t capacity) : buf_(static_cast<uint8_t*>(buffer)), cap_(capacity) {}
  explicit ByteWriter(std::vector<uint8_t>& out) : vec_(&out), base_(out.size()) {}

  bool ok() const { return ok_; }
  size_t size() const { return vec_ ? vec_->size() - base_ : pos_; }

  bool U8(uint8_t v) { return Put(&v, 1); }
  bool U16(uint16_t v) { return PutBe(v, 2); }
  bool U24(uint32_t v) { return PutBe(v, 3); }
  bool U32(uint32_t v) { return PutBe(v, 4); }
  bool U64(uint64_t v) { return PutBe(v, 8); }
  bool U16Le(uint16_t v) { return PutLe(v, 2); }
  bool U32Le(uint32_t v) { return PutLe(v, 4); }
  bool Bytes(const void* p, size_t n) { return Put(p, n); }
  bool Fill(uint8_t v, size_t n) {
    if (!Room(n)) return false;
    uint8_t* at = Grow(n);
    std::memset(at, v, n);
    return true;
  }
  // Overwrites an already written field (for lengths known only at the end).
  bool U16At(size_t offset, uint16_t v) { return PatchBe(offset, v, 2); }
  bool U32At(size_t offset, uint32_t v) { return PatchBe(offset, v, 4); }
  uint8_t* At(size_t offset) {
    if (offset >= size()) return nullptr;
    return vec_ ? vec_->data() + base_ + offset : buf_ + offset;
  }

 private:
  bool Room(size_t n) {
    if (!ok_) return false;
    if (!vec_ && n > cap_ - pos_) return ok_ = false;
    return true;
  }
  uint8_t* Grow(size_t n) {
    if (vec_) {
      size_t old = vec_->size();
      vec_->resize(old + n);
      return vec_->data() + old;
    }
    uint8_t* at = buf_ + pos_;
    pos_ += n;
    return at;
  }
  bool Put(const void* p, size_t n) {
    if (!Room(n)) return false;
    uint8_t* at = Grow(n);
    if (n) std::memcpy(at, p, n);
    return true;
  }
  bool PutBe(uint64_t v, size_t n) {
    uint8_t tmp[8];
    for (size_t i = 0; i < n; i++) tmp[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    return Put(tmp, n);
  }
  bool PutLe(uint64_t v, size_t n) {
    uint8_t tmp[8];
    for (size_t i = 0; i < n; i++) tmp[i] = static_cast<uint8_t>(v >> (8 * i));
    return Put(tmp, n);
  }
  bool PatchBe(size_t offset, uint64_t v, size_t n) {
    if (!ok_ || offset > size() || n > size() - offset) return ok_ = false;
    uint8_t* at = At(offset);
    for (size_t i = 0; i < n; i++) at[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    return true;
  }

  uint8_t* buf_ = nullptr;
  size_t cap_ = 0;
  size_t pos_ = 0;
  std::vector<uint8_t>* vec_ = nullptr;
  size_t base_ = 0;
  bool ok_ = true;
};

}  // namespace plat
