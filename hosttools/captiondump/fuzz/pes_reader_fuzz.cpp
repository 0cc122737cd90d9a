// Fuzz target of captiondump's caption PES reader: the input read as a transport stream or as an
// elementary stream (its first byte chooses), whole and in pieces (its second byte sets their
// sizes, as blocks of a long capture or a pipe bring them). The two readings must give the same
// packets, damage and error.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caption_player.h"

namespace {

struct Read {
  std::vector<captiondump::CaptionPes> packets;
  captiondump::TsDamage damage;
  std::string error;
  bool whole = false;
};

Read ReadIn(captiondump::PesReader::Kind kind, const uint8_t* data, size_t size, size_t piece) {
  Read r;
  captiondump::PesReader reader(kind, -1, &r.damage);
  for (size_t at = 0; at < size && !reader.Done();) {
    const size_t n = std::min(piece, size - at);
    std::memcpy(reader.Space(n), data + at, n);
    reader.Take(n, &r.packets);
    at += n;
  }
  r.whole = reader.End(&r.packets, &r.error);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto kind = data[0] & 1 ? captiondump::PesReader::Kind::kTs : captiondump::PesReader::Kind::kEs;
  const size_t piece = 1 + size_t(data[1]) * 3;
  data += 2;
  size -= 2;
  const Read whole = ReadIn(kind, data, size, size ? size : 1);
  const Read pieces = ReadIn(kind, data, size, piece);
  bool same = whole.whole == pieces.whole && whole.error == pieces.error &&
              whole.damage.resyncs == pieces.damage.resyncs &&
              whole.damage.skipped_bytes == pieces.damage.skipped_bytes &&
              whole.damage.tail_bytes == pieces.damage.tail_bytes &&
              whole.damage.dropped_pes == pieces.damage.dropped_pes && whole.packets.size() == pieces.packets.size();
  for (size_t i = 0; same && i < whole.packets.size(); i++)
    same = whole.packets[i].packet == pieces.packets[i].packet && whole.packets[i].pts == pieces.packets[i].pts;
  if (!same) __builtin_trap();
  return 0;
}
