// The tables that no outside parser here decodes, read byte by byte from the generated streams and
// compared with the description: CDT logos, SDTT downloads, BIT, NBIT and LDT texts, the caption and
// superimpose PES with their data groups, and the data carousel's modules against the files of its
// folder.
#include <map>

#include "board.h"
#include "platform/crc.h"
#include "tables.h"
#include "tsgen_testutil.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tsgentest::FullWidth;

// Decoding starts from libaribb24's default state, so a coded text has to be passed whole, from
// its first byte. The decoder turns a space into an ideographic one, hence the `true` given to
// FullWidth wherever the result is compared.
std::u32string Text(const uint8_t* p, size_t n) { return tsgentest::U32(tsgentest::Libaribb24(Bytes(p, p + n))); }

// `ts` points at an element inside this object's own `network`, so it is valid only while those
// streams stay unchanged, and a copy would still point into the source. `sections` is keyed by
// PID.
struct Stream {
  tsgen::Network network;
  const tsgen::TransportStream* ts;
  std::map<uint16_t, std::vector<Bytes>> sections;
  Bytes bytes;
};

Stream Load(const std::string& label) {
  Stream s;
  s.network = tsgentest::ExampleNetwork();
  for (const tsgen::TransportStream& ts : s.network.streams)
    if (ts.label == label) s.ts = &ts;
  // The description comes from the examples folder but the bytes from the test network folder, so
  // the streams there must have been generated from that same description.
  s.bytes = tvtest::ReadFile(std::string(TV_TEST_NETWORK_DIR) + "/" + s.ts->file);
  s.sections = tftest::ReferenceSections(s.bytes);
  return s;
}

// The PES packets of a PID, whole.
std::vector<Bytes> PesOf(const Bytes& ts, uint16_t pid) {
  std::vector<Bytes> out;
  // Steps from packet to packet without looking for a sync byte, so the data has to begin on a
  // packet boundary. A partial packet at the end is ignored.
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if ((((p[1] & 0x1F) << 8) | p[2]) != pid || !(p[3] & 0x10)) continue;
    // The payload follows the 4 header bytes and, if present, the adaptation field with its length
    // byte: a field length of 7 puts it at 4 + 1 + 7 = 12.
    size_t off = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    // The payload unit start bit opens a new PES packet. Payload that arrives before the first
    // start has no packet to join and is dropped.
    if (p[1] & 0x40) out.emplace_back();
    if (!out.empty()) out.back().insert(out.back().end(), p + off, p + 188);
  }
  return out;
}

// The result refers into `s.network` and must not outlive `s`. An unknown id throws, which ends
// the calling test as a failure.
const tsgen::Service& ServiceOf(const Stream& s, uint16_t id) {
  for (const tsgen::Service& x : s.ts->services)
    if (x.id == id) return x;
  throw std::runtime_error("no service");
}

TEST(GeneratedTables, LogosNoticesDescriptionsAndTheBroadcasterAreAsDescribed) {
  const Stream s = Load("uhf13");
  const tsgen::Service& sogo1 = ServiceOf(s, 0x0400);
  // CDT: section n carries the logo of type n: the logo file's bytes with its type, id and version in
  // the section of its type, empty logo modules of the types below it.
  std::map<uint8_t, Bytes> cdts;
  // Keyed by section number, so a repeated section replaces its earlier copy and the map's size
  // counts distinct sections: type 5 needs sections 0 to 5, six entries.
  for (const Bytes& x : s.sections.at(0x0029)) cdts[x[6]] = x;
  ASSERT_EQ(cdts.size(), sogo1.logo.type + 1u);
  for (const auto& e : cdts) {
    EXPECT_EQ(e.second[7], sogo1.logo.type) << "last section number";
    EXPECT_EQ(e.second[13], e.first) << "logo type";
    if (e.first != sogo1.logo.type) {
      EXPECT_EQ(e.second[18] << 8 | e.second[19], 0) << "data size";
    }
  }
  const Bytes& cdt = cdts.at(sogo1.logo.type);
  EXPECT_EQ(cdt[0], 0xC8);
  EXPECT_EQ(cdt[3] << 8 | cdt[4], sogo1.logo.id) << "download_data_id";
  EXPECT_EQ(cdt[8] << 8 | cdt[9], s.ts->network_id);
  EXPECT_EQ(cdt[10], 0x01) << "logo data";
  const uint8_t* module = &cdt[13];
  EXPECT_EQ(module[0], sogo1.logo.type);
  EXPECT_EQ((module[1] << 8 | module[2]) & 0x1FF, sogo1.logo.id);
  EXPECT_EQ((module[3] << 8 | module[4]) & 0xFFF, sogo1.logo.version);
  const size_t size = module[5] << 8 | module[6];
  EXPECT_TRUE(Bytes(module + 7, module + 7 + size) == tvtest::ReadFile(TSGEN_EXAMPLES_DIR "/logo.png"));
  // Running the CRC over a section together with its stored CRC leaves zero when the section is
  // intact.
  EXPECT_EQ(plat::Crc32Mpeg2(cdt.data(), cdt.size()), 0u);

  // BIT: the broadcaster's id and name.
  const Bytes& bit = s.sections.at(0x0024)[0];
  EXPECT_EQ(bit[0], 0xC4);
  // The 12-bit length of the descriptors common to all broadcasters; the broadcaster loop starts
  // after them.
  const size_t first = (bit[8] & 0x0F) << 8 | bit[9];
  const uint8_t* b = &bit[10 + first];
  EXPECT_EQ(b[0], s.network.broadcaster_id);
  EXPECT_EQ(b[3], 0xD8);
  EXPECT_EQ(Text(b + 5, b[4]), FullWidth(s.network.broadcaster_name, true));

  // NBIT: the notice's title and text; LDT: the description's name and text.
  std::map<uint8_t, Bytes> by_table;
  for (const Bytes& x : s.sections.at(0x0025)) by_table[x[0]] = x;
  // Must come before the lookups below, since operator[] would quietly add an empty section for an
  // absent table.
  ASSERT_TRUE(by_table.count(0xC5) && by_table.count(0xC6) && by_table.count(0xC7));
  const Bytes& nbit = by_table[0xC5];
  const tsgen::Notice& notice = s.network.notices[0];
  EXPECT_EQ(nbit[8] << 8 | nbit[9], notice.id);
  // The 7 is 2 + 1 + 1 + 1 + 2 bytes and fits only a notice with no keys, because key ids would
  // stand between the count and the loop length.
  const uint8_t* board = &nbit[8 + 7];  // after id, type byte, user byte, key count, loop length
  ASSERT_EQ(board[0], 0xDB);
  EXPECT_EQ(Text(board + 3, board[2]), FullWidth(notice.title, true));
  // Each text has its length byte in front: a title of 10 bytes puts the text's length at
  // board[13] and the text at board + 14.
  EXPECT_EQ(Text(board + 4 + board[2], board[3 + board[2]]), FullWidth(notice.text, true));
  const Bytes& ldt = by_table[0xC7];
  const tsgen::LinkedDescription& d = s.network.descriptions[0];
  EXPECT_EQ(ldt[3] << 8 | ldt[4], d.service_id);
  EXPECT_EQ(ldt[12] << 8 | ldt[13], d.id);
  const uint8_t* se = &ldt[17];
  ASSERT_EQ(se[0], 0x4D);
  EXPECT_EQ(Text(se + 6, se[5]), FullWidth(d.name, true));
  EXPECT_EQ(Text(se + 7 + se[5], se[6 + se[5]]), FullWidth(d.text, true));
}

TEST(GeneratedTables, TheDownloadAnnouncementIsAsDescribed) {
  const Stream s = Load("uhf21");
  const tsgen::Download& d = s.ts->downloads[0];
  const Bytes& sdtt = s.sections.at(0x0023).at(0);
  EXPECT_EQ(sdtt[0], 0xC3);
  EXPECT_EQ(sdtt[3], d.maker);
  EXPECT_EQ(sdtt[4], d.model);
  EXPECT_EQ(sdtt[8] << 8 | sdtt[9], s.ts->id);
  EXPECT_EQ(sdtt[12] << 8 | sdtt[13], d.service_id);
  EXPECT_EQ(sdtt[14], 1) << "contents";
  const uint8_t* c = &sdtt[15];
  EXPECT_EQ((c[0] << 8 | c[1]) & 0xFFF, d.target_version);
  EXPECT_EQ((c[2] << 4) | (c[3] >> 4), d.new_version);
  // A 12-bit length in the upper bits of two bytes: 0x00 and 0x8F give 8. One schedule entry is 5
  // bytes of start time and 3 of duration, and the fixed offsets below rely on there being exactly
  // one.
  const size_t schedule = (c[6] << 4) | (c[7] >> 4);
  ASSERT_EQ(schedule, 8u);
  Bytes start;
  // The expected bytes come from the generator's own function, so this checks where the time is
  // placed, not how it is encoded.
  tsgen::PutMjdTime(&start, d.start);
  EXPECT_TRUE(Bytes(c + 8, c + 13) == start);
  EXPECT_EQ(c[13], 0x01) << "one hour";
  const uint8_t* dc = c + 16;
  ASSERT_EQ(dc[0], 0xC9);
  const uint8_t* body = dc + 2;
  EXPECT_EQ(uint32_t(body[1] << 24 | body[2] << 16 | body[3] << 8 | body[4]), d.size);
  EXPECT_EQ(uint32_t(body[5] << 24 | body[6] << 16 | body[7] << 8 | body[8]), d.download_id);
  EXPECT_EQ(body[0], 0x08) << "text information only";
  EXPECT_EQ(body[16], 0x50) << "the component tag after the 22-bit leak rate";
  // Offset 18 holds only without a module list; with one, as in the logo download, the list stands
  // between the tag and the private data length.
  const uint8_t* text = body + 18;  // after the leak rate, tag and private data length
  EXPECT_EQ(std::string(text, text + 3), "jpn");
  EXPECT_EQ(Text(text + 4, text[3]), FullWidth(d.text, true));
}

// The logo download's content descriptor, field by field as the download content descriptor lays
// them out: flags (module and text information), component size, download id, DII time-out, 22-bit
// leak rate with 2 reserved bits (3 bytes), component tag, then the module list, the private data
// length and the text information; the descriptor's length covers exactly these.
TEST(GeneratedTables, TheLogoDownloadsContentDescriptorKeepsItsLayout) {
  const Stream s = Load("bs1");
  ASSERT_EQ(s.ts->downloads.size(), 1u);
  const tsgen::Download& d = s.ts->downloads[0];
  ASSERT_FALSE(d.logo_modules.empty());
  uint8_t carousel_tag = 0;
  for (const tsgen::Component& c : ServiceOf(s, d.service_id).components)
    if (c.kind == tsgen::Component::kCarousel) carousel_tag = c.component_tag;
  const Bytes& sdtt = s.sections.at(0x0023).at(0);
  const uint8_t* c = &sdtt[15];
  const size_t schedule = (c[6] << 4) | (c[7] >> 4);
  // Skips the schedule by its stated length, so unlike the previous test this one accepts any
  // number of entries.
  const uint8_t* dc = c + 8 + schedule;
  ASSERT_EQ(dc[0], 0xC9);
  const uint8_t* body = dc + 2;
  const uint8_t* end = body + dc[1];
  EXPECT_EQ(body[0], 0x18) << "module and text information";
  EXPECT_EQ(uint32_t(body[5] << 24 | body[6] << 16 | body[7] << 8 | body[8]), d.download_id);
  EXPECT_EQ(uint32_t(body[9] << 24 | body[10] << 16 | body[11] << 8 | body[12]), 0xFFFFFFFFu) << "DII time-out";
  EXPECT_EQ(Bytes(body + 13, body + 16), (Bytes{0x00, 0x00, 0x03})) << "leak rate 0, reserved bits set";
  EXPECT_EQ(body[16], carousel_tag);
  const size_t modules = body[17] << 8 | body[18];
  ASSERT_GT(modules, 0u);
  const uint8_t* p = body + 19;
  uint32_t sizes = 0;
  // An entry is a 2-byte id, a 4-byte size, an info length and the info. A 7-character name gives
  // info 9 (tag, length, name), the name at p + 9 and the next entry at p + 16.
  for (size_t m = 0; m < modules; m++) {
    ASSERT_LE(p + 7, end);
    sizes += uint32_t(p[2] << 24 | p[3] << 16 | p[4] << 8 | p[5]);
    const uint8_t info = p[6];
    ASSERT_EQ(info, 2 + d.logo_modules.size());
    EXPECT_EQ(p[7], 0x02) << "the module's name";
    EXPECT_EQ(std::string(p + 9, p + 7 + info), d.logo_modules);
    p += 7 + info;
  }
  // A size of 0 in the description stands for the sum of the module sizes.
  EXPECT_EQ(uint32_t(body[1] << 24 | body[2] << 16 | body[3] << 8 | body[4]), d.size ? d.size : sizes);
  ASSERT_LE(p + 5, end);
  EXPECT_EQ(p[0], 0) << "no private data";
  EXPECT_EQ(std::string(p + 1, p + 4), "jpn");
  EXPECT_EQ(p + 5 + p[4], end) << "the text ends the descriptor";
}

TEST(GeneratedTables, CaptionsAndSuperimposedTextCarryTheirDataGroups) {
  const Stream s = Load("uhf13");
  const tsgen::Service& sogo1 = ServiceOf(s, 0x0400);
  struct Case {
    uint16_t pid;
    uint8_t stream_id, data_identifier;
    const std::string& text;
  } cases[] = {{0x0130, 0xBD, 0x80, sogo1.caption_text}, {0x0138, 0xBF, 0x81, sogo1.superimpose_text}};
  for (const Case& k : cases) {
    const std::vector<Bytes> pes = PesOf(s.bytes, k.pid);
    ASSERT_GE(pes.size(), 4u) << k.pid;
    int management = 0, statements = 0;
    uint64_t last_pts = 0;
    for (const Bytes& p : pes) {
      ASSERT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0, 0, 1, k.stream_id}));
      const size_t length = p[4] << 8 | p[5];
      // The length field counts the bytes after itself, hence the 6. A packet cut off by the end
      // of the file fails here.
      ASSERT_LE(length + 6, p.size());
      size_t at = 6;
      // Stream id 0xBF has no optional PES header, so its data starts at byte 6. For 0xBD it
      // starts after the 9 fixed bytes and p[8] more: 14 when only a PTS is carried.
      if (k.stream_id == 0xBD) {
        ASSERT_EQ(p[7] & 0xC0, 0x80) << "a PTS";
        // The 33 PTS bits are split 3 + 15 + 15 with marker bits between, which the masks and
        // shifts remove: p[9] = 0x23 contributes 2 << 29, that is bit 30.
        const uint64_t pts = (uint64_t(p[9] & 0x0E) << 29) | (p[10] << 22) | ((p[11] & 0xFE) << 14) | (p[12] << 7) |
                             (p[13] >> 1);
        EXPECT_GT(pts, last_pts);
        last_pts = pts;
        at = 9 + p[8];
      }
      ASSERT_EQ(p[at], k.data_identifier);
      ASSERT_EQ(p[at + 1], 0xFF);
      const uint8_t* g = &p[at + 3];
      const size_t group_size = g[3] << 8 | g[4];
      // Covers the 5-byte group header, the data and the stored CRC, so an intact group leaves
      // zero.
      EXPECT_EQ(plat::Crc16Ccitt(g, 5 + group_size + 2), 0) << "CRC-16 of the data group";
      const uint8_t id = g[0] >> 2;
      if (id == 0x00) {
        management++;
        EXPECT_EQ(std::string(g + 8, g + 11), "jpn");
      } else {
        ASSERT_EQ(id, 0x01);
        statements++;
        const uint8_t* unit = g + 5 + 4;  // after TMD and the loop length
        ASSERT_EQ(unit[0], 0x1F);
        ASSERT_EQ(unit[1], 0x20) << "statement body";
        const size_t n = unit[2] << 16 | unit[3] << 8 | unit[4];
        // A position byte is the number plus 0x40, so 0x49 and 0x42 mean 9 and 2. These four
        // control bytes count in `n` but add no characters to the decoded text.
        EXPECT_EQ(Bytes(unit + 5, unit + 9), (Bytes{0x0C, 0x1C, 0x49, 0x42})) << "clear, then row 9 column 2";
        EXPECT_EQ(Text(unit + 5, n), FullWidth(k.text, true));
      }
    }
    EXPECT_GT(management, 0);
    EXPECT_GT(statements, 0);
  }
}

TEST(GeneratedTables, TheCarouselHoldsEveryFileOfItsFolder) {
  const Stream s = Load("uhf13");
  std::map<uint16_t, std::string> names;
  std::map<uint16_t, uint32_t> sizes;
  std::map<uint16_t, std::map<uint16_t, Bytes>> blocks;
  for (const Bytes& x : s.sections.at(0x0140)) {
    ASSERT_EQ(plat::Crc32Mpeg2(x.data(), x.size()), 0u);
    const uint8_t* m = &x[8];  // the DSM-CC message
    ASSERT_EQ(m[0], 0x11);
    if (x[0] == 0x3B) {
      ASSERT_EQ(m[2] << 8 | m[3], 0x1002);
      // The DSM-CC message header takes 12 bytes when it has no adaptation header; the module
      // count at 18 likewise expects an empty compatibility descriptor.
      const uint8_t* dii = m + 12;
      const size_t modules = dii[18] << 8 | dii[19];
      const uint8_t* mod = dii + 20;
      for (size_t i = 0; i < modules; i++) {
        const uint16_t id = static_cast<uint16_t>(mod[0] << 8 | mod[1]);
        sizes[id] = uint32_t(mod[2] << 24 | mod[3] << 16 | mod[4] << 8 | mod[5]);
        const size_t info = mod[7];
        // Walks the module's info descriptors, each a tag, a length and a body, and keeps the body
        // of tag 0x02 as the file name.
        for (size_t at = 0; at + 2 <= info; at += 2 + mod[8 + at + 1])
          if (mod[8 + at] == 0x02) names[id] = std::string(mod + 10 + at, mod + 10 + at + mod[8 + at + 1]);
        mod += 8 + info;
      }
    } else {
      ASSERT_EQ(x[0], 0x3C);
      ASSERT_EQ(m[2] << 8 | m[3], 0x1003);
      const uint8_t* ddb = m + 12;
      // The message length includes 6 bytes ahead of the block data: module id, version, a
      // reserved byte and block number.
      const size_t n = (m[10] << 8 | m[11]) - 6;
      // Keyed by block number, so a repeat of the carousel overwrites equal entries, and the
      // ordered map later joins the blocks correctly whatever order they arrived in.
      blocks[static_cast<uint16_t>(ddb[0] << 8 | ddb[1])][static_cast<uint16_t>(ddb[4] << 8 | ddb[5])] =
          Bytes(ddb + 6, ddb + 6 + n);
    }
  }
  const tsgen::Service& sogo1 = ServiceOf(s, 0x0400);
  ASSERT_EQ(names.size(), sogo1.carousel.size());
  for (const auto& m : names) {
    Bytes whole;
    // A module announced without blocks gets an empty entry here, and the size check then fails
    // unless its announced size is 0 too.
    for (const auto& block : blocks[m.first]) whole.insert(whole.end(), block.second.begin(), block.second.end());
    EXPECT_EQ(whole.size(), sizes[m.first]) << m.second;
    EXPECT_TRUE(whole == tvtest::ReadFile(std::string(TSGEN_EXAMPLES_DIR) + "/carousel/" + m.second)) << m.second;
  }
  // With two or more files these are different modules, so more than 2 blocks in total means that
  // at least one of them was split.
  EXPECT_GT(blocks[names.size()].size() + blocks[1].size(), 2u) << "a module of several blocks";
}

}  // namespace
