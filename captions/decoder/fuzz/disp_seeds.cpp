// Writes the seeds of the display walk's fuzz target into <dir>: unit groups built from tables
// (text with shifts and macros, the screen and colour controls, scrolling, DRCS, a bitmap), each
// after its mode byte.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Entry = std::vector<uint32_t>;

// Copies the word in host byte order, as the unit group format demands, so the seeds suit only
// machines of the same byte order.
void Word(Bytes& b, uint32_t v) {
  uint8_t w[4];
  std::memcpy(w, &v, 4);
  b.insert(b.end(), w, w + 4);
}
// Counts from the start of the buffer, so records stay aligned only while each one begins at a
// multiple of 4.
void Pad(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
// The control length comes before the entries and is summed first: swf, sdf, sdp, ssm and aps are
// 14 words, giving count 5 and length 56.
Bytes Body(const std::vector<std::pair<std::vector<Entry>, Bytes>>& blocks) {
  Bytes b;
  for (const auto& block : blocks) {
    uint32_t length = 0;
    for (const Entry& e : block.first) length += 4u * static_cast<uint32_t>(e.size());
    Word(b, static_cast<uint32_t>(block.first.size()));
    Word(b, length);
    for (const Entry& e : block.first)
      for (uint32_t w : e) Word(b, w);
    // The text length leaves out the padding: the 14 bytes of `text` are stored as 14, then two
    // zeros follow.
    Word(b, static_cast<uint32_t>(block.second.size()));
    b.insert(b.end(), block.second.begin(), block.second.end());
    Pad(b);
  }
  return b;
}
// A record's length excludes its padding but the group's total includes it, so the total is
// written once all records are built. The 14-byte bitmap adds 8 + 16 = 24.
Bytes Group(const std::vector<std::pair<uint32_t, Bytes>>& units) {
  Bytes records;
  for (const auto& u : units) {
    Word(records, static_cast<uint32_t>(u.second.size()));
    Word(records, u.first);
    records.insert(records.end(), u.second.begin(), u.second.end());
    Pad(records);
  }
  Bytes g;
  Word(g, static_cast<uint32_t>(records.size()));
  g.insert(g.end(), records.begin(), records.end());
  return g;
}
// The target takes type, management and roll-up from bits 0, 1 and 2 of the mode byte; 5 means a
// caption statement with roll-up.
void Save(const std::string& dir, const std::string& name, uint8_t mode, const Bytes& group) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fputc(mode, f);
    std::fwrite(group.data(), 1, group.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // The top byte of each control id must equal the number of words after it, since Body doesn't
  // check: 0x029B5600 takes two.
  const Entry swf = {0x019B5300, 9}, sdf = {0x029B5600, 300, 120}, sdp = {0x029B5F00, 10, 20},
              ssm = {0x029B5700, 24, 24}, aps = {0x021C0000, 1, 2}, col = {0x01900000, 0x52},
              pal = {0x01900001, 3}, orn = {0x029B6300, 1, 72}, szx = {0x018B0000, 0x45}, msz = {0x00890000},
              flc = {0x01910000, 0x40}, hlc = {0x01970000, 0x4F}, stl = {0x009A0000}, rpc = {0x01980000, 3},
              time = {0x019D0000, 2}, scr = {0x029B6700, 1, 200}, cs = {0x000C0000}, apr = {0x000D0000};
  const Bytes text = {0xA4, 0xB3, 0xA4, 0xF3, 0x20, 0x41, 0x42, 0x19, 0x30, 0x21, 0x1D, 0x61, 0xC4, 0x7F};
  Save(dir, "screen_text", 0, Group({{0x20, Body({{{swf, sdf, sdp, ssm, aps}, text}, {{apr}, {0x41}}})}}));
  Save(dir, "colours", 1, Group({{0x20, Body({{{pal, col, orn, msz}, text}, {{szx, flc, hlc, stl, rpc}, text}})}}));
  Save(dir, "management", 2, Group({{0x20, Body({{{swf, sdf, sdp, ssm}, {}}})}}));
  Save(dir, "scroll_time_cs", 1, Group({{0x20, Body({{{scr}, text}, {{time, cs}, text}})}}));
  Save(dir, "rollup", 5, Group({{0x20, Body({{{aps, cs, scr}, text}})}}));
  Bytes drcs = {1, 0x41, 0x21, 1, 0x01, 2, 16, 16};
  drcs.resize(drcs.size() + 16 * 16 * 2 / 8, 0x5A);
  Bytes drcs2 = {1, 0x21, 0x22, 1, 0x01, 2, 8, 8};
  drcs2.resize(drcs2.size() + 8 * 8 * 2 / 8, 0xC3);
  // The body designates DRCS-1 (0x241) to G1 and invokes it into GR, so 0xA1 selects character
  // 0x21 of the first DRCS unit, which must precede it.
  Save(dir, "drcs", 0,
       Group({{0x30, drcs}, {0x31, drcs2},
              {0x20, Body({{{swf, sdf, {0x021B0000, 0x29, 0x241}, {0x001B7E00}}, {0xA1, 0x41, 0x1B}}})}}));
  // Position (16, 32), the flashing colours, then just the eight-byte PNG signature.
  const Bytes bitmap = {0x00, 0x10, 0x00, 0x20, 0x01, 0x03, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Save(dir, "bitmap", 0, Group({{0x20, Body({{{swf, sdf}, {}}})}, {0x35, bitmap}}));
  return 0;
}
