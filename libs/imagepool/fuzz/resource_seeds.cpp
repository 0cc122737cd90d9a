// Seeds of the image resource target: resource files laid out as the file describes itself
// (big-endian header, palette for 8 bits per pixel, index, rows of 16-byte-aligned lines).
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The shift runs 24, 16, 8, 0, so the value 8 is written as 00 00 00 08.
void PutBe(Bytes& v, uint32_t x) {
  for (int i = 3; i >= 0; i--) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

struct Picture {
  uint32_t id, width, height;
};

// One pass fills two buffers, the index in `out` and the rows in `pixels`, so the rows can be
// appended once the index is complete.
Bytes ResourceFile(uint32_t bpp, const std::vector<uint32_t>& palette, const std::vector<Picture>& pictures) {
  Bytes out;
  PutBe(out, bpp);
  PutBe(out, static_cast<uint32_t>(pictures.size()));
  if (bpp == 8) {
    PutBe(out, static_cast<uint32_t>(palette.size()));
    for (uint32_t c : palette) PutBe(out, c);
  }
  // Pixels start after all the 16-byte index entries: for palette8.img8 that is 12 + 3 x 4 + 2 x
  // 16 = 56.
  uint32_t offset = static_cast<uint32_t>(out.size() + 16 * pictures.size());
  Bytes pixels;
  for (const Picture& p : pictures) {
    // Width 5 at 8 bits takes a 16-byte line and width 20 takes 32; width 33 at 4 bits is 16.5
    // bytes, cut to 16.
    const uint32_t line = ((p.width * bpp) / 8 + 15) & ~15u;
    PutBe(out, p.id);
    PutBe(out, p.width);
    PutBe(out, p.height);
    PutBe(out, offset);
    for (uint32_t i = 0; i < line * p.height; i++) pixels.push_back(static_cast<uint8_t>(i * 7 + p.id));
    offset += line * p.height;
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, and its result counts because buffered bytes may fail
  // there.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  // `&=` does not short-circuit, so a failed file does not stop the later ones.
  ok &= Write(dir + "/palette8.img8", ResourceFile(8, {0xFF000000u, 0xFFFF0000u, 0x8000FF00u}, {{1, 5, 3}, {7, 20, 2}}));
  ok &= Write(dir + "/argb32.img", ResourceFile(32, {}, {{2, 4, 4}}));
  ok &= Write(dir + "/rgb16.img", ResourceFile(16, {}, {{3, 9, 2}, {4, 1, 1}}));
  ok &= Write(dir + "/bits4.img", ResourceFile(4, {}, {{5, 33, 2}}));
  return ok ? 0 : 1;
}
