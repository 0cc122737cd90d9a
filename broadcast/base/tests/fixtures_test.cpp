// Real broadcast PATs and PMTs through the demux path, the SI library and the base library's
// handlers: the program lists and component lists agree with another tool's decoding of the same
// data (TSDuck's dumps) and with a plain reading of the section bytes written here.
#include <fstream>
#include <map>
#include <sstream>

#include "base_testutil.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// ------------------------------------------------------------------ TSDuck's text dumps

struct DumpStream {
  // A stream as the dump prints it. The numeric ids start at -1, a value no parsed 16-bit number
  // can give, so "not printed" stays distinct from a tag or id of 0.
  uint8_t type = 0;
  uint16_t pid = 0;
  bool has_descriptors = false;
  int tag = -1;  // from a stream identifier descriptor
  int data_component_id = -1;
  Bytes additional;
};
struct DumpPmt {
  uint16_t program = 0;
  uint16_t pcr_pid = 0;
  std::vector<DumpStream> streams;
};
struct DumpPat {
  uint16_t tsid = 0;
  uint16_t network_pid = 0;
  std::vector<std::pair<uint16_t, uint16_t>> programs;
};
struct Dump {
  DumpPat pat;
  // ReadDump keeps a pointer to the current entry while it parses. That holds because std::map
  // never moves its elements when others are inserted.
  std::map<uint16_t, DumpPmt> pmts;  // by program number
};

// std::stoul stops at the first character that is not a hex digit, so the rest of a dump line may
// follow the number. It throws when no digit stands there, and the cast keeps the low 16 bits.
uint16_t Hex(const std::string& s) { return static_cast<uint16_t>(std::stoul(s, nullptr, 16)); }

// The hexadecimal number right after the `n`th occurrence of `key` in the line.
bool HexAfter(const std::string& line, const std::string& key, uint16_t* value, int n = 1) {
  size_t at = std::string::npos, from = 0;
  // Each round resumes one character after the previous hit, so n = 2 finds the second occurrence.
  // When there are fewer than n, the function returns false and leaves *value untouched.
  for (int i = 0; i < n; i++, from = at + 1)
    if ((at = line.find(key, from)) == std::string::npos) return false;
  *value = Hex(line.substr(at + key.size()));
  return true;
}

bool Has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

// Reads the dump line by line with two pieces of state: the table the current lines belong to, and
// the PMT being filled. Lines that match no pattern are skipped, and a file that cannot be opened
// gives an empty Dump, so the callers' counts and lookups have to notice that.
Dump ReadDump(const std::string& path) {
  std::ifstream in(path);
  Dump dump;
  std::string line, table;
  DumpPmt* pmt = nullptr;
  while (std::getline(in, line)) {
    uint16_t a = 0, b = 0;
    if (line.rfind("* ", 0) == 0) {
      // The table name is the text between "* " and the comma: for "* PMT, ..." the comma is at 5,
      // so three characters from position 2 give "PMT". Without a comma the count is huge and the
      // whole rest of the line is taken.
      table = line.substr(2, line.find(',') - 2);
      // A new table ends the previous PMT; otherwise stream lines before the next "Program:" line
      // would be added to the wrong program.
      pmt = nullptr;
    } else if (table == "PAT") {
      // The PAT lines give each number in decimal with the hex form in brackets, hence the search
      // for "(0x". On the NIT line the PID is the second such number; on a program line the first
      // is the program and the second its PID.
      if (Has(line, "TS id:") && HexAfter(line, "(0x", &a)) dump.pat.tsid = a;
      else if (Has(line, "NIT:") && HexAfter(line, "(0x", &a, 2)) dump.pat.network_pid = a;
      else if (Has(line, "Program:") && HexAfter(line, "(0x", &a) && HexAfter(line, "(0x", &b, 2))
        dump.pat.programs.push_back({a, b});
    } else if (table == "PMT") {
      if (HexAfter(line, "Program: 0x", &a) && HexAfter(line, "PCR PID: 0x", &b)) {
        // operator[] creates the entry on first sight. A second PMT of the same program would find
        // the existing entry and append its streams there.
        pmt = &dump.pmts[a];
        pmt->program = a;
        pmt->pcr_pid = b;
      } else if (pmt && HexAfter(line, "Elementary stream: type 0x", &a) && HexAfter(line, "PID: 0x", &b)) {
        DumpStream s;
        s.type = static_cast<uint8_t>(a);
        s.pid = b;
        pmt->streams.push_back(s);
      } else if (pmt && !pmt->streams.empty()) {
        // Descriptor lines describe the stream printed last. Descriptors printed before the first
        // stream belong to the program and are dropped, because streams is still empty then.
        DumpStream& s = pmt->streams.back();
        if (Has(line, "- Descriptor ")) s.has_descriptors = true;
        else if (HexAfter(line, "Component tag: 0x", &a)) s.tag = a;
        else if (HexAfter(line, "Data component id: 0x", &a)) s.data_component_id = a;
        else if (Has(line, "Additional data component info (")) {
          // The bytes follow "): " as hex pairs separated by blanks, so the stream operator splits
          // them: "): 1A 2B" gives {0x1A, 0x2B}.
          std::istringstream bytes(line.substr(line.find("): ") + 3));
          std::string byte;
          while (bytes >> byte) s.additional.push_back(static_cast<uint8_t>(Hex(byte)));
        }
      }
    }
  }
  return dump;
}

// The component the PMT analysis makes of a stream as the dump describes it.
void ExpectComponent(const AribPmtComponent& c, const DumpStream& s, const std::string& where) {
  EXPECT_EQ(c.fStreamType, s.type) << where;
  // Three cases decide what PID and tag are expected: no descriptors at all, a stream identifier
  // among them, or descriptors without one. A wrong has_descriptors in the dump reader would
  // therefore show up here as a PID mismatch.
  if (!s.has_descriptors) {
    EXPECT_EQ(c.fPid, s.pid) << where;
    // Without descriptors the tag is a default derived from the stream type: 0x10 for type 0x0F,
    // and 0x00 for types 0x01 and 0x02 as well as all others.
    EXPECT_EQ(c.fComponentTag, s.type == 0x01 || s.type == 0x02 ? 0x00 : s.type == 0x0F ? 0x10 : 0x00) << where;
  } else if (s.tag >= 0) {
    EXPECT_EQ(c.fPid, s.pid) << where;
    EXPECT_EQ(c.fComponentTag, s.tag) << where;
  } else {
    EXPECT_EQ(c.fPid, 0) << where << ": descriptors without a stream identifier";
  }
  if (s.data_component_id >= 0) {
    // The component keeps only the low byte of the 16-bit id, so 0x0008 in the dump is compared as
    // 0x08.
    EXPECT_EQ(c.fdata_component_id, s.data_component_id & 0xFF) << where;
    // The component stores at most 10 additional bytes: 12 in the dump give an expected length of
    // 10 and a comparison of the first 10.
    const size_t n = std::min<size_t>(s.additional.size(), 10);
    EXPECT_EQ(c.fAddLength, n) << where;
    EXPECT_EQ(Bytes(c.additional_info, c.additional_info + c.fAddLength), Bytes(s.additional.begin(), s.additional.begin() + n))
        << where;
  } else {
    EXPECT_EQ(c.fAddLength, 0) << where;
  }
}

// ------------------------------------------------------------------ a plain reading of the bytes

struct RawProgram {
  uint16_t number, pid;
};
std::vector<RawProgram> RawPat(const Bytes& s, uint16_t* tsid) {
  *tsid = static_cast<uint16_t>((s[3] << 8) | s[4]);
  // section_length is 12 bits wide and counts from byte 3 through the 4-byte CRC, so end is the
  // offset where the CRC starts. A length of 17 gives 3 + 17 - 4 = 16, which leaves two 4-byte
  // entries, at 8 and 12.
  const size_t end = 3 + (((s[1] & 0x0F) << 8) | s[2]) - 4;
  std::vector<RawProgram> out;
  for (size_t at = 8; at + 4 <= end; at += 4)
    out.push_back({static_cast<uint16_t>((s[at] << 8) | s[at + 1]), static_cast<uint16_t>(((s[at + 2] & 0x1F) << 8) | s[at + 3])});
  return out;
}

struct RawStream {
  uint8_t type;
  uint16_t pid;
  std::vector<std::pair<uint8_t, Bytes>> descriptors;
};
// Splits a PMT section into its streams with their raw descriptors, without using the code under
// test, so that ExpectComponentList has an independent reference. The section has to be complete
// and well formed: the lengths inside it are followed as they stand.
std::vector<RawStream> RawPmt(const Bytes& s, uint16_t* program, uint16_t* pcr) {
  *program = static_cast<uint16_t>((s[3] << 8) | s[4]);
  *pcr = static_cast<uint16_t>(((s[8] & 0x1F) << 8) | s[9]);
  const size_t end = 3 + (((s[1] & 0x0F) << 8) | s[2]) - 4;
  // The stream loop starts after the 12-byte head and the program's own descriptors, which are
  // stepped over by their 12-bit length.
  size_t at = 12 + (((s[10] & 0x0F) << 8) | s[11]);
  std::vector<RawStream> out;
  while (at + 5 <= end) {
    RawStream r{s[at], static_cast<uint16_t>(((s[at + 1] & 0x1F) << 8) | s[at + 2]), {}};
    // A stream entry is 5 bytes plus its descriptors. For one at offset 12 with 3 descriptor
    // bytes, info_end is 20: one descriptor is read at 17, and the next stream starts at 20.
    const size_t info_end = at + 5 + (((s[at + 3] & 0x0F) << 8) | s[at + 4]);
    for (size_t d = at + 5; d + 2 <= info_end; d += 2 + s[d + 1])
      r.descriptors.push_back({s[d], Bytes(s.begin() + static_cast<long>(d) + 2, s.begin() + static_cast<long>(d) + 2 + s[d + 1])});
    out.push_back(std::move(r));
    at = info_end;
  }
  return out;
}

// Compares the global program list with the section's bytes and, when a dump is given, with the
// dump as well. _si_Arib_PatAnalize has to run first. A failed ASSERT leaves only this function;
// the calling test goes on.
void ExpectProgramList(const Bytes& pat_section, const DumpPat* dump) {
  uint16_t tsid = 0;
  const std::vector<RawProgram> raw = RawPat(pat_section, &tsid);
  EXPECT_EQ(gSiAribPatListData.transport_stream_id, tsid);
  std::vector<RawProgram> programs;
  for (const RawProgram& p : raw) {
    // Program number 0 is not a service: its PID is the network PID. It is kept out of the
    // expected programs, so fnum counts real programs only.
    if (p.number == 0) EXPECT_EQ(gSiAribPatListData.network_PID, p.pid);
    else programs.push_back(p);
  }
  // The counts must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(gSiAribPatListData.fnum, programs.size());
  for (size_t i = 0; i < programs.size(); i++) {
    EXPECT_EQ(gSiAribPatListData.programs[i].program_number, programs[i].number) << i;
    EXPECT_EQ(gSiAribPatListData.programs[i].program_map_PID, programs[i].pid) << i;
  }
  if (!dump) return;
  EXPECT_EQ(gSiAribPatListData.transport_stream_id, dump->tsid);
  EXPECT_EQ(gSiAribPatListData.network_PID, dump->network_pid);
  ASSERT_EQ(gSiAribPatListData.fnum, dump->programs.size());
  for (size_t i = 0; i < dump->programs.size(); i++) {
    EXPECT_EQ(gSiAribPatListData.programs[i].program_number, dump->programs[i].first);
    EXPECT_EQ(gSiAribPatListData.programs[i].program_map_PID, dump->programs[i].second);
  }
}

// Checks the global component list left by _si_Arib_PmtAnalize against the section's bytes, then
// the carousel and PCR results, and finally the dump when there is one.
void ExpectComponentList(const Bytes& pmt_section, const DumpPmt* dump) {
  uint16_t program = 0, pcr = 0;
  const std::vector<RawStream> raw = RawPmt(pmt_section, &program, &pcr);
  EXPECT_EQ(gSiAribPmtContent.program_number, program);
  ASSERT_EQ(gSiAribPmtContent.fContentNum, raw.size());
  bool carousel = false;
  for (size_t i = 0; i < raw.size(); i++) {
    const AribPmtComponent& c = gSiAribPmtContent.components[i];
    EXPECT_EQ(c.fStreamType, raw[i].type);
    // A single stream of type 0x0D is enough to make the expected carousel answer 1.
    carousel |= raw[i].type == 0x0D;
    for (const auto& d : raw[i].descriptors) {
      // Only a stream identifier descriptor (0x52) fixes tag and PID here. The case without one is
      // left to ExpectComponent.
      if (d.first == 0x52) {
        EXPECT_EQ(c.fComponentTag, d.second[0]) << i;
        EXPECT_EQ(c.fPid, raw[i].pid) << i;
      }
      // The first two bytes are the data component id, of which the low one is compared; the
      // additional bytes follow. The descriptor must hold at least these two bytes, as size() - 2
      // is unsigned.
      if (d.first == 0xFD) {
        EXPECT_EQ(c.fdata_component_id, d.second[1]) << i;
        EXPECT_EQ(Bytes(c.additional_info, c.additional_info + c.fAddLength),
                  Bytes(d.second.begin() + 2, d.second.begin() + 2 + std::min<size_t>(d.second.size() - 2, 10)))
            << i;
      }
    }
  }
  EXPECT_EQ(_si_Arib_PmtCheckHasBMLData(), carousel ? 1 : 0);
  EXPECT_EQ(_si_Arib_PmtStartPcr(), 1);
  EXPECT_EQ(g_pcr_pid, pcr);
  if (!dump) return;
  EXPECT_EQ(pcr, dump->pcr_pid);
  ASSERT_EQ(gSiAribPmtContent.fContentNum, dump->streams.size());
  for (size_t i = 0; i < dump->streams.size(); i++)
    ExpectComponent(gSiAribPmtContent.components[i], dump->streams[i], "program " + std::to_string(program) + " stream " + std::to_string(i));
}

// A section with another version number (and its CRC).
Bytes NextVersion(Bytes s) {
  // The version is bits 1 to 5; the mask 0xC1 keeps the bits around it. 0xC3 (version 1) becomes
  // 0xC5 (version 2), and version 31 wraps to 0.
  s[5] = static_cast<uint8_t>((s[5] & 0xC1) | ((((s[5] >> 1) + 1) & 0x1F) << 1));
  // The old CRC covers the old version byte, so it is cut off, computed again over the rest and
  // appended with the high byte first.
  s.resize(s.size() - 4);
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

TEST(BaseFixtures, ABsCapturePlayedThroughTheDemuxPathGivesItsProgramsAndComponents) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-101.ts");
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-101.psi.txt");
  const Bytes ts = tvtest::ReadFile(ts_path);
  const Dump dump = ReadDump(dump_path);
  auto reference = tftest::ReferenceSections(ts);
  ASSERT_FALSE(reference[0x0000].empty());

  InstallSelection();
  g_sel.network = 1;
  // The selection takes its stream id from the dump, before the PAT filter is started, so that it
  // names the stream in the capture.
  g_sel.bscs_tsid = dump.pat.tsid;
  BaseBoard si;
  RegisterToolkit();
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si.board().Play(ts);
  si.Drain();
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ExpectProgramList(reference[0x0000][0], &dump.pat);

  // Every PMT the dump decodes, each in its turn as the tuned service.
  ASSERT_EQ(dump.pmts.size(), 3u);
  for (const auto& entry : dump.pmts) {
    // 0 can stand for "not found" because PID 0 carries the PAT and is never a PMT's.
    uint16_t pid = 0;
    for (int i = 0; i < gSiAribPatListData.fnum; i++)
      if (gSiAribPatListData.programs[i].program_number == entry.first) pid = gSiAribPatListData.programs[i].program_map_PID;
    ASSERT_NE(pid, 0) << entry.first;
    g_sel.service_id = entry.first;
    ASSERT_EQ(_si_Arib_PmtStart(pid, 1), 1);
    // The whole capture is played again for each program, since the PMT filter was only just
    // started. Stopping it at the end of the round lets the next program start afresh.
    si.board().Play(ts);
    si.Drain();
    EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT})) << entry.first;
    ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
    ExpectComponentList(reference[pid][0], &entry.second);
    ASSERT_EQ(_si_Arib_PmtStop(), 1);
  }
}

TEST(BaseFixtures, TerrestrialTablesGiveTheirProgramsAndComponentsAndANewVersionIsPassedOnOnce) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-062.tstables.bin");
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-062.tstabdump.txt");
  const std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(bin_path));
  const Dump dump = ReadDump(dump_path);
  const Bytes* pat = nullptr;
  // The map and pat point into tables, which must stay alive and unchanged. When a table occurs
  // more than once, the last one is used.
  std::map<uint16_t, const Bytes*> pmts;
  for (const Bytes& t : tables) {
    if (t[0] == 0x00) pat = &t;
    if (t[0] == 0x02) pmts[static_cast<uint16_t>((t[3] << 8) | t[4])] = &t;
  }
  ASSERT_TRUE(pat);
  // The presence check comes first because operator[] on a missing program would insert a null
  // pointer, which is dereferenced below.
  ASSERT_TRUE(pmts.count(0x4800) && pmts.count(0x4801));

  InstallSelection();
  g_sel.service_id = 0x4800;
  BaseBoard si;
  RegisterToolkit();
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si.Inject(0x0000, *pat);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ExpectProgramList(*pat, &dump.pat);

  // The first listed program is taken to be 0x4800 and the second, further down, 0x4801; a fixture
  // in another order would need a lookup by number.
  const uint16_t pmt_pid = gSiAribPatListData.programs[0].program_map_PID;
  ASSERT_EQ(_si_Arib_PmtStart(pmt_pid, 1), 1);
  si.Inject(pmt_pid, *pmts[0x4800]);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
  ExpectComponentList(*pmts[0x4800], &dump.pmts.at(0x4800));

  // The same PMT after the filter's watch restarted: nothing; its next version: once.
  BaseBoard::Cycle(12);
  si.Inject(pmt_pid, *pmts[0x4800]);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  BaseBoard::Cycle(12);
  // Only the version field and the CRC differ from the section already delivered, so the message
  // that follows is due to the version alone.
  const Bytes next = NextVersion(*pmts[0x4800]);
  si.Inject(pmt_pid, next);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  BaseBoard::Cycle(12);
  si.Inject(pmt_pid, next);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
  EXPECT_EQ(gSiAribSecFlag[7], 0) << "the same components";

  // The other program of the stream, compared position by position as the dump decodes both.
  const std::vector<DumpStream>&a = dump.pmts.at(0x4800).streams, &b = dump.pmts.at(0x4801).streams;
  // The first program may have fewer streams than the second, but each of its streams must match
  // the one in the same position. The size test also keeps b[i] in range.
  bool same = a.size() <= b.size();
  for (size_t i = 0; same && i < a.size(); i++) same = a[i].type == b[i].type && a[i].pid == b[i].pid && a[i].tag == b[i].tag;
  const uint32_t other_pid = gSiAribPatListData.programs[1].program_map_PID;
  Corv_Si_Arib_OpmtStart(dump.pat.tsid, &other_pid, 1);
  si.Inject(static_cast<uint16_t>(other_pid), *pmts[0x4801]);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_OTHER_PMT}));
  _si_Arib_OpmtUpdate();
  const std::vector<Event> events = g_events.Of(TV_ARIB_NOTIFY_OTHER_PMT_INDEX);
  ASSERT_EQ(events.size(), 1u);
  // The larger program number when the same, the other one when not: 0x4801 either way.
  EXPECT_EQ(events[0].words, (std::vector<uint32_t>{0x4801u, same ? 1u : 0u}));
  EXPECT_TRUE(same) << "the capture's two programs share their components";
}

TEST(BaseFixtures, SinglePsiSectionsOfABsStream) {
  TV_REQUIRE_FIXTURE(pat_path, "sedec-2.0-java/pat_dump_0");
  TV_REQUIRE_FIXTURE(pmt_path, "sedec-2.0-java/pmt_dump_0");
  const Bytes pat = tvtest::ReadFile(pat_path), pmt = tvtest::ReadFile(pmt_path);
  InstallSelection();
  g_sel.network = 1;
  // Each file is one bare section, so bytes 3 and 4 hold the id: the stream's in the PAT, the
  // program's in the PMT. There is no dump for them, hence the nullptr below.
  g_sel.bscs_tsid = static_cast<uint16_t>((pat[3] << 8) | pat[4]);
  g_sel.service_id = static_cast<uint16_t>((pmt[3] << 8) | pmt[4]);
  BaseBoard si;
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  si.Inject(0x0000, pat);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
  ASSERT_EQ(_si_Arib_PatAnalize(), 1);
  ExpectProgramList(pat, nullptr);
  uint16_t pid = 0;
  for (int i = 0; i < gSiAribPatListData.fnum; i++)
    if (gSiAribPatListData.programs[i].program_number == g_sel.service_id) pid = gSiAribPatListData.programs[i].program_map_PID;
  ASSERT_EQ(pid, 0x01F0);
  ASSERT_EQ(_si_Arib_PmtStart(pid, 1), 1);
  si.Inject(pid, pmt);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
  ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
  ExpectComponentList(pmt, nullptr);
}

}  // namespace
}  // namespace basetest
