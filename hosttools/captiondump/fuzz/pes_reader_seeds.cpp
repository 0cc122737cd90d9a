// Seeds of the caption PES reader's fuzz target, written into the folder given: the start of a
// fixture's caption elementary stream and of the same as a transport stream (damaged too), each
// after the target's two bytes (kind, piece size).
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/caption_streams.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  std::vector<uint8_t> es;
  if (!plat::ReadWholeFile(PES_READER_FIXTURES "/johnoneil-arib/detective_conan_846.es", es)) {
    std::fprintf(stderr, "pes_reader_seeds: no fixtures; no seeds written\n");
    return 0;
  }
  es.resize(std::min<size_t>(es.size(), 8000));
  std::vector<uint8_t> ts = captiontest::TsOfEs(es);
  std::vector<uint8_t> damaged = ts;
  damaged[188 * 3] = 0;
  damaged.insert(damaged.begin() + 188 * 7 + 20, 9, uint8_t(0x47));
  damaged.resize(damaged.size() - 50);
  const struct {
    const char* name;
    uint8_t kind, piece;
    const std::vector<uint8_t>* bytes;
  } seeds[] = {{"es", 0, 40, &es}, {"ts", 1, 62, &ts}, {"ts_damaged", 1, 5, &damaged}};
  for (const auto& s : seeds) {
    std::vector<uint8_t> seed = {s.kind, s.piece};
    seed.insert(seed.end(), s.bytes->begin(), s.bytes->end());
    if (!plat::WriteFileAtomic(dir + "/" + s.name, seed.data(), seed.size())) return 1;
  }
  return 0;
}
