// Writes the seeds of the DSM-CC fuzz target into the folder given: the entry service's PMT, then
// an ARIB-profile DII with the blocks of its modules, a block whose header runs past its section,
// and the sections of the fixtures' DSM-CC capture (its DSI, DVB DII and a few DDBs) when the
// fixtures are there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carousel.h"

namespace {

using carousel::Bytes;

void Add(Bytes& out, uint8_t selector, const Bytes& section) {
  out.push_back(selector);
  carousel::Put16(out, static_cast<uint32_t>(section.size()));
  out.insert(out.end(), section.begin(), section.end());
}

Bytes Start(const Bytes& pmt) {
  Bytes out;
  carousel::Put16(out, static_cast<uint32_t>(pmt.size()));
  out.insert(out.end(), pmt.begin(), pmt.end());
  return out;
}

bool Write(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data.data(), 1, data.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Bytes pmt = carousel::Pmt({carousel::Data(0x140, 0x40, true), carousel::Data(0x150, 0x50)});
  carousel::Dii d;
  d.modules = {{1, 5000, 1, {carousel::Type("text/X-arib-bml")}}, {2, 30, 1, {carousel::Compressed(100)}}};
  d.private_data = {{0xF0, {0x80}}};
  Bytes carouselSeed = Start(pmt);
  Add(carouselSeed, 0, carousel::DiiSection(d));
  for (const Bytes& s : carousel::Blocks(1, 1, Bytes(5000, 0x11))) Add(carouselSeed, 0, s);
  for (const Bytes& s : carousel::Blocks(2, 1, Bytes(30, 0x22))) Add(carouselSeed, 0, s);
  Add(carouselSeed, 1, carousel::DiiSection(d));
  Add(carouselSeed, 0xFF, carousel::DdbSection(2, 1, 0, Bytes(30, 0x22)));
  bool ok = Write(dir + "/carousel", carouselSeed);

  // A block whose header claims adaptation bytes up to just past its section's end: its refusal
  // reads nothing beyond the section.
  carousel::Dii small;
  small.modules = {{1, 10, 1, {}}};
  Bytes pastEnd = Start(pmt);
  Add(pastEnd, 0, carousel::DiiSection(small));
  Bytes ddb = carousel::DdbSection(1, 1, 0, Bytes(10, 0x33));
  ddb[17] = static_cast<uint8_t>(ddb.size() - 22);  // the block's version field one byte past the end
  Add(pastEnd, 0, ddb);
  ok = ok && Write(dir + "/ddb_header_past_end", pastEnd);

  // Masks on the entry carousel and the second component, then its stream events and NPT.
  Bytes events = Start(pmt);
  Add(events, 0, carousel::DiiSection(d));
  Add(events, 1, carousel::DiiSection(d));  // the presented component's carousel
  for (int32_t type : {9000, 9007, 9001, 9002, 9004}) {
    Bytes mask(288, 0);
    auto set32 = [&](size_t at, int32_t v) { std::memcpy(&mask[at], &v, 4); };
    set32(0, type);
    set32(8, type == 9001 ? 0x50 : -1);
    set32(12, 1);
    set32(264, -1);
    const int16_t any = 255;
    std::memcpy(&mask[270], &any, 2);
    std::memcpy(&mask[272], &any, 2);
    Add(events, 0xFD, mask);
  }
  Add(events, 0, carousel::StreamSection(0, 0, 1, {carousel::GeneralEvent(0, 0, 3, 1, "go"),
                                                   carousel::GeneralEvent(0, 2, 4, 1, "", 90000)}));
  Add(events, 0, carousel::StreamSection(0, 1, 2, {carousel::GeneralEvent(1, 0, 5, 1, "one")}));
  Add(events, 0, carousel::NptSection(1, 1000, 90000));
  Add(events, 0, carousel::NptSection(2, 0x1FFFFFFFFull, 0));
  ok = ok && Write(dir + "/events", events);

  const char* fixtures = std::getenv("TV_FIXTURES");
  const std::string root = fixtures ? fixtures : TV_FIXTURES_DEFAULT;
  FILE* f = std::fopen((root + "/tsduck-test/test-203.1.ts").c_str(), "rb");
  if (f) {
    Bytes ts;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) ts.insert(ts.end(), buffer, buffer + n);
    std::fclose(f);
    const std::vector<Bytes> sections = carousel::SectionsOf(ts, 0x76A);
    Bytes capture = Start(pmt);
    int ddb = 0;
    bool dsi = false, dii = false;
    for (const Bytes& s : sections) {
      const bool isDsi = s[0] == 0x3B && s.size() > 11 && s[11] == 0x06;
      if (s[0] == 0x3B && ((isDsi && !dsi) || (!isDsi && !dii))) {
        Add(capture, 0, s);
        (isDsi ? dsi : dii) = true;
      } else if (s[0] == 0x3C && s.size() < 2000 && ddb < 4) {
        Add(capture, 0, s);
        ddb++;
      }
    }
    ok = ok && Write(dir + "/capture", capture);
  }
  return ok ? 0 : 1;
}
