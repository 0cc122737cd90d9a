// The 39,979 data groups of gaki_defence_force.es decoded as the decode thread does (data group,
// management data, statements, data units, DRCS, control codes into code blocks), against
// libaribb24 parsing the same PES data and decoding each statement to text, in the same run.
extern "C" {  // the library's headers leave C++ callers to say so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <aribb24/parser.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "cc_internal.h"
#include "corv_base_cc.h"
#include "quiet_neighbours.h"
#include "tvtest/bench.h"

namespace {

struct Unit {
  size_t offset;  // of the PES data (data identifier) in the file
  size_t size;    // PES data with the data group and its CRC
  size_t group;   // offset of the data group in the PES data
};

const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(CC_FIXTURES_DIR "/johnoneil-arib/gaki_defence_force.es", "rb")) {
      uint8_t buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
      std::fclose(f);
    }
    return out;
  }();
  return bytes;
}

const std::vector<Unit>& Units() {
  static const std::vector<Unit> units = [] {
    std::vector<Unit> out;
    const std::vector<uint8_t>& es = Stream();
    size_t at = 0;
    while (at + 3 <= es.size()) {
      const size_t group = 3 + (es[at + 2] & 0x0F);
      if (at + group + 5 > es.size()) break;
      const size_t size = group + 5 + ((es[at + group + 3] << 8) | es[at + group + 4]) + 2;
      if (at + size > es.size()) break;
      out.push_back({at, size, group});
      at += size;
    }
    return out;
  }();
  return units;
}

void Ours() {
  const std::vector<uint8_t>& es = Stream();
  const uint32_t type = CC_TYPE_CAPTION;
  size_t queued = 0;
  for (const Unit& u : Units()) {
    const uint8_t* group = es.data() + u.offset + u.group;
    const uint32_t length = ((group[3] << 8) | group[4]) + 5u;
    _CCDec_Arib_DecodeDataGroup(type, group, length, 900000);
    // The display side hands the unit groups back long before the timer queue fills.
    if (++queued == 100) {
      CCCom_Arib_ClearTimer(type);
      CCCom_Arib_ClearPESPtr(type);
      queued = 0;
    }
  }
  CCCom_Arib_ClearTimer(type);
  CCCom_Arib_ClearPESPtr(type);
}

void Reference(arib_instance_t* instance) {
  const std::vector<uint8_t>& es = Stream();
  arib_parser_t* parser = arib_get_parser(instance);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  static char text[8192];
  for (const Unit& u : Units()) {
    arib_parse_pes(parser, es.data() + u.offset, u.size);
    size_t size = 0;
    const unsigned char* data = arib_parser_get_data(parser, &size);
    if (!data || size == 0) continue;
    arib_initialize_decoder_a_profile(decoder);
    arib_decode_buffer(decoder, data, size, text, sizeof text);
    arib_finalize_decoder(decoder);
  }
}

void BM_GakiDefenceForce(benchmark::State& state) {
  if (Units().size() != 39979) {
    state.SkipWithError("gaki_defence_force.es not found or not whole");
    return;
  }
  CcQuietSetup();
  arib_instance_t* instance = arib_instance_new(nullptr);
  tvbench::AgainstReference(state, Ours, [&] { Reference(instance); });
  arib_instance_destroy(instance);
  state.counters["groups"] = static_cast<double>(Units().size());
}
BENCHMARK(BM_GakiDefenceForce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
