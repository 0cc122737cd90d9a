// Seeds of the non-volatile memory's fuzz target: a set's files after a receiver-information
// preset and a few writes, a full local-id slot file, and files cut short or too long, each with
// reads and writes at the edges of their categories.
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void File(Bytes& out, int index, const Bytes& bytes) {
  out.push_back(static_cast<uint8_t>(index));
  out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  out.push_back(static_cast<uint8_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// category index (into the target's table), id, block, offset, length, mode (0x80 write)
void Op(Bytes& out, int category, int id, int block, int offset, int length, int mode) {
  const uint8_t op[8] = {static_cast<uint8_t>(category), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
                         static_cast<uint8_t>(block),    static_cast<uint8_t>(offset >> 8),
                         static_cast<uint8_t>(offset),   static_cast<uint8_t>(length), static_cast<uint8_t>(mode)};
  out.insert(out.end(), op, op + 8);
}

bool Write(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  Bytes receiver(28, 0);
  receiver[7] = 15;
  receiver[14] = 0x05;
  receiver[15] = 0x6C;
  const char postal[] = "9518550";
  for (int i = 0; i < 7; i++) receiver[21 + i] = static_cast<uint8_t>(postal[i]);
  Bytes slots(48, 0);
  for (int i = 0; i < 24; i++) {
    slots[2 * i] = 0x78;
    slots[2 * i + 1] = static_cast<uint8_t>(i + 1);
  }
  Bytes common(2048, 0);
  common[3] = 41;

  Bytes set;
  File(set, 3, receiver);
  File(set, 11, common);
  File(set, 19, slots);
  set.push_back(0xFF);
  Op(set, 11, 0, 0, 0, 4, 1);             // the counter
  Op(set, 11, 0, 31, 60, 4, 0x83);        // the last bytes of TRCOMMON
  Op(set, 13, 0x7801, 0, 0, 64, 3);       // a local id in a slot
  Op(set, 13, 0x7820, 63, 0, 64, 0x83);   // a thirteenth id
  Op(set, 14, 0x7000, 0, 0, 1, 0x83);     // outside the local ids
  Op(set, 1, 20, 0, 0, 1, 0x82);          // id = count
  Op(set, 1, 0, 16, 0, 1, 0x82);          // block = count
  Op(set, 1, 0, 0, 60, 5, 0x82);          // past the block
  Op(set, 9, 0, 0, 0, 16, 1);             // an empty bookmark extension

  Bytes damaged;
  File(damaged, 19, Bytes(7, 0x78));      // a slot file cut short
  File(damaged, 0, Bytes(1500, 0x33));    // a file longer than its image
  File(damaged, 18, Bytes(1, 1));
  damaged.push_back(0xFF);
  Op(damaged, 0, 0, 15, 0, 64, 1);
  Op(damaged, 18, 0, 0, 0, 3, 3);
  Op(damaged, 18, 0, 0, 2, 1, 0x83);
  Op(damaged, 13, 0x7878, 0, 0, 8, 1);

  return Write(dir + "/set", set) && Write(dir + "/damaged", damaged) ? 0 : 1;
}
