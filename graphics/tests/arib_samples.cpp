// Extraction of broadcast text from the fixtures and the walker of the 8-unit code (see the header).
#include "arib_samples.h"

#include <cstdio>
#include <map>

#include "platform/bytes.h"

namespace aribsamples {
namespace {

// A file that cannot be opened gives the same empty result as an empty file. CaptionTexts and
// TableTexts both return no texts for it, so an absent fixture makes the collection smaller and
// raises no error.
Bytes ReadAll(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// Data units of a caption data group's payload: the texts of statement units (0x20).
void DataUnits(plat::ByteReader r, std::vector<Bytes>* out) {
  const uint32_t loop = r.U24();
  plat::ByteReader units = r.Sub(loop);
  // Five bytes are one unit's header: separator, parameter and 24-bit size. A shorter tail cannot
  // hold a unit and ends the loop.
  while (units.ok() && units.remaining() >= 5) {
    const uint8_t separator = units.U8();
    const uint8_t parameter = units.U8();
    const uint32_t size = units.U24();
    const uint8_t* data = units.Bytes(size);
    if (separator != 0x1F || !data) break;
    if (parameter == 0x20 && size) out->emplace_back(data, data + size);
  }
}

// Strips the group header and the fields before the data unit loop. Those fields vary in length,
// so each optional one has to be skipped exactly; one byte too many or too few and DataUnits would
// take its loop length from the wrong place.
void CaptionGroup(plat::ByteReader g, std::vector<Bytes>* out) {
  const uint8_t id = g.U8() >> 2;
  g.Skip(2);  // link numbers
  const uint16_t size = g.U16();
  plat::ByteReader p = g.Sub(size);
  if (!p.ok()) return;
  const uint8_t tmd = p.U8() >> 6;
  // Only the low four bits of the id decide, so 0x00 and 0x20 both count as management data and
  // any other low nibble as a statement.
  if ((id & 0x0F) == 0) {  // management data
    if (tmd == 2) p.Skip(5);
    const uint8_t languages = p.U8();
    for (int i = 0; i < languages && p.ok(); i++) {
      const uint8_t dmf = p.U8() & 0x0F;
      // These three modes put one extra byte before the language code; without this skip the
      // following languages would be read out of step.
      if (dmf == 0x0C || dmf == 0x0D || dmf == 0x0E) p.Skip(1);
      p.Skip(4);  // language code, format
    }
  } else if (tmd == 1 || tmd == 2) {
    p.Skip(5);
  }
  if (p.ok()) DataUnits(p, out);
}

// Walks a descriptor loop and copies out the strings of the four kinds it knows. Each body gets
// its own reader, so whatever a case leaves unread, and the whole body of an unknown tag, does not
// disturb the position of the next descriptor.
void Descriptors(plat::ByteReader r, std::vector<Bytes>* out) {
  // Reads one string with a length byte in front. The reader is taken by reference, so consecutive
  // calls yield consecutive strings; an empty string is consumed but not stored.
  auto text = [&](plat::ByteReader& d) {
    const uint8_t n = d.U8();
    const uint8_t* p = d.Bytes(n);
    if (p && n) out->emplace_back(p, p + n);
  };
  while (r.ok() && r.remaining() >= 2) {
    const uint8_t tag = r.U8();
    plat::ByteReader d = r.Sub(r.U8());
    if (!d.ok()) return;
    switch (tag) {
      case 0x40:  // network name
        if (d.remaining()) out->emplace_back(d.current(), d.current() + d.remaining());
        break;
      case 0x48:  // service: type, provider, name
        d.Skip(1);
        text(d);
        text(d);
        break;
      case 0x4D:  // short event: language, name, text
        d.Skip(3);
        text(d);
        text(d);
        break;
      case 0x4E: {  // extended event: numbers, language, items, text
        d.Skip(4);
        plat::ByteReader items = d.Sub(d.U8());
        // Items come in pairs, a description and then its text, hence two reads a round.
        while (items.ok() && items.remaining()) {
          text(items);
          text(items);
        }
        text(d);
        break;
      }
      default: break;
    }
  }
}

// One complete section (CRC included).
void Section(const uint8_t* s, size_t n, std::vector<Bytes>* out) {
  // A section shorter than its CRC becomes an empty reader instead of letting n - 4 wrap around.
  plat::ByteReader r(s, n >= 4 ? n - 4 : 0);  // without the CRC
  const uint8_t table = r.U8();
  r.Skip(2);
  if (table >= 0x4E && table <= 0x6F) {  // EIT
    r.Skip(11);
    while (r.ok() && r.remaining() >= 12) {
      r.Skip(10);
      // The length is the low 12 bits; the top four bits of the same 16-bit field hold other flags
      // and must be masked off. For example 0x8035 means 0x35 bytes of descriptors.
      Descriptors(r.Sub(r.U16() & 0x0FFF), out);
    }
  } else if (table == 0x42 || table == 0x46) {  // SDT
    r.Skip(8);
    while (r.ok() && r.remaining() >= 5) {
      r.Skip(3);
      Descriptors(r.Sub(r.U16() & 0x0FFF), out);
    }
  } else if (table == 0x40 || table == 0x41) {  // NIT: network descriptors
    r.Skip(5);
    Descriptors(r.Sub(r.U16() & 0x0FFF), out);
  } else if (table == 0x7F) {  // SIT: transmission descriptors, then services
    r.Skip(5);
    Descriptors(r.Sub(r.U16() & 0x0FFF), out);
    while (r.ok() && r.remaining() >= 4) {
      r.Skip(2);
      Descriptors(r.Sub(r.U16() & 0x0FFF), out);
    }
  }
}

// Sections laid end to end (stuffing 0xFF ends them).
void Sections(const uint8_t* p, size_t n, std::vector<Bytes>* out) {
  size_t at = 0;
  while (at + 3 <= n && p[at] != 0xFF) {
    // The 12-bit length counts from after the three header bytes. With 0xF010 in the field, the
    // section takes 3 + 16 = 19 bytes.
    const size_t length = 3 + (plat::LoadBe16(p + at + 1) & 0x0FFF);
    if (at + length > n) break;
    Section(p + at, length, out);
    at += length;
  }
}

}  // namespace

std::vector<Bytes> CaptionTexts(const Bytes& stream) {
  std::vector<Bytes> out;
  plat::ByteReader r(stream.data(), stream.size());
  // Ten bytes are the smallest unit: 3 of PES header, 5 of group header and 2 of CRC. This also
  // keeps the size read below inside the stream.
  while (r.ok() && r.remaining() >= 10) {
    const uint8_t* head = r.Bytes(3);
    if (!head || head[0] != 0x80 || head[1] != 0xFF) break;
    // The size field sits at offset 3 of the group, after the id and two link bytes. A size of 16
    // gives 5 + 16 + 2 = 23 bytes, which brings the reader to the next PES header.
    const size_t size = 5 + plat::LoadBe16(r.current() + 3) + 2;
    plat::ByteReader g = r.Sub(size);
    if (!g.ok()) break;
    CaptionGroup(g, &out);
  }
  return out;
}

std::vector<Bytes> TableTexts(const Bytes& data) {
  std::vector<Bytes> out;
  if (data.empty()) return out;
  if (data[0] != 0x47 || data.size() % 188 != 0) {
    Sections(data.data(), data.size(), &out);
    return out;
  }
  // A transport stream: the sections of every PID, gathered packet by packet.
  std::map<int, Bytes> pending;
  for (size_t at = 0; at + 188 <= data.size(); at += 188) {
    const uint8_t* p = data.data() + at;
    if (p[0] != 0x47) continue;
    const int pid = plat::LoadBe16(p + 1) & 0x1FFF;
    const bool start = (p[1] & 0x40) != 0;
    const uint8_t control = (p[3] >> 4) & 3;
    size_t payload = 4;
    // Values 0 and 2 mean that the packet has no payload.
    if (control == 2 || control == 0) continue;
    // The adaptation field is its length byte plus that many bytes: with p[4] = 7 the payload
    // starts at 4 + 8 = 12.
    if (control == 3) payload += 1 + p[4];
    if (payload >= 188) continue;
    Bytes& b = pending[pid];
    if (start) {
      const size_t pointer = p[payload];
      if (payload + 1 + pointer > 188) continue;
      // The pointer counts bytes that still belong to the pending section, so they are appended
      // and the buffer is parsed before assign replaces it. With payload 4 and pointer 10, bytes 5
      // to 14 end the old data and byte 15 starts the new.
      b.insert(b.end(), p + payload + 1, p + payload + 1 + pointer);
      Sections(b.data(), b.size(), &out);
      b.assign(p + payload + 1 + pointer, p + 188);
    } else if (!b.empty()) {
      b.insert(b.end(), p + payload, p + 188);
    }
  }
  // A buffer is otherwise parsed only when its PID starts a new section, so the last one of each
  // PID is still waiting here.
  for (auto& e : pending) Sections(e.second.data(), e.second.size(), &out);
  return out;
}

std::vector<Bytes> FixtureTableTexts(const std::string& fixtures) {
  std::vector<Bytes> out;
  for (const char* name : {"tsduck-test/test-062.tstables.bin", "tsduck-test/test-063.compile.bin",
                           "tsduck-test/test-186.1.ts", "tsduck-test/test-186.2.ts", "tsduck-test/test-101.ts",
                           "tsduck-test/test-208.1.ts", "tsduck-test/test-208.2.ts", "nak1114-ariblib/test_aa.ts"}) {
    const std::vector<Bytes> texts = TableTexts(ReadAll(fixtures + "/" + name));
    out.insert(out.end(), texts.begin(), texts.end());
  }
  return out;
}

std::vector<Bytes> FixtureTexts(const std::string& fixtures) {
  std::vector<Bytes> out = FixtureTableTexts(fixtures);
  for (const char* name :
       {"ace_of_diamond_subs_pid276.es", "aibou.es", "aijin.es", "chibi_maruko_chan.es",
        "chibi_maruko_chan_11May2014.es", "detective_conan_846.es", "dragonball-61.es", "gaki_defence_force.es",
        "maho_koukou.es", "one_piss.es", "pokemon-2023.es", "samurai_flamenco_13.es", "sangatsu-no-lion-4.es",
        "toriko_subs.es"}) {
    const std::vector<Bytes> texts = CaptionTexts(ReadAll(fixtures + "/johnoneil-arib/" + name));
    out.insert(out.end(), texts.begin(), texts.end());
  }
  return out;
}

std::vector<Character> Walk(const Bytes& text) {
  struct Set {
    uint8_t final;
    bool two;
  };
  Set g[4] = {{kKanji, true}, {kAlnum, false}, {kHiragana, false}, {kKatakana, false}};
  int gl = 0, gr = 2;
  std::vector<Character> out;
  size_t i = 0;
  const size_t n = text.size();
  // Reads past the end give 0, so a control or two-byte character cut off by the end of the text
  // needs no check of its own.
  auto at = [&](size_t k) -> uint8_t { return k < n ? text[k] : 0; };
  // Stays set across controls and spaces, and is cleared by the next character taken from a set.
  int single = -1;  // single shift for the next character
  while (i < n) {
    const uint8_t b = text[i];
    if (b == 0x1B) {  // escape: designations and locking shifts
      const uint8_t e = at(i + 1);
      i += 2;
      switch (e) {
        case 0x6E: gl = 2; continue;
        case 0x6F: gl = 3; continue;
        case 0x7E: gr = 1; continue;
        case 0x7D: gr = 2; continue;
        case 0x7C: gr = 3; continue;
        default: break;
      }
      // Designation: an optional 0x24 for two-byte sets, an optional 0x28 to 0x2B choosing G0 to
      // G3, then the final byte. ESC 0x24 0x29 0x3B puts the two-byte set 0x3B in G1; ESC 0x24
      // 0x42 has no selector and goes to G0.
      bool two = false;
      int index = 0;
      uint8_t c = e;
      if (c == 0x24) {
        two = true;
        c = at(i++);
        if (c >= 0x28 && c <= 0x2B) {
          index = c - 0x28;
          c = at(i++);
        }
      } else if (c >= 0x28 && c <= 0x2B) {
        index = c - 0x28;
        c = at(i++);
      } else {
        continue;
      }
      if (c == 0x20) {  // DRCS
        // The DRCS final byte is consumed but not kept, since it could equal that of an ordinary
        // set and be mistaken for it.
        at(i++);
        g[index] = {kDrcs, two};
      } else {
        g[index] = {c, two};
      }
      continue;
    }
    if (b < 0x20) {  // C0
      i++;
      if (b == 0x0F) gl = 0;
      else if (b == 0x0E) gl = 1;
      else if (b == 0x19) single = 2;
      else if (b == 0x1D) single = 3;
      else if (b == 0x1C) i += 2;  // APS
      else if (b == 0x16) i += 1;  // PAPF
      continue;
    }
    // Parameters must be skipped in full, or their bytes would come out as characters.
    if (b >= 0x80 && b <= 0x9F) {  // C1
      i++;
      switch (b) {
        case 0x90:  // COL
        case 0x92:  // CDC
          if (at(i++) == 0x20) i++;
          break;
        case 0x8B: case 0x91: case 0x93: case 0x94: case 0x97: case 0x98: i++; break;
        case 0x9D: {  // TIME
          const uint8_t p = at(i++);
          if (p == 0x20 || p == 0x28) {
            i++;
          } else if (p == 0x29) {
            while (i < n && !(text[i] >= 0x40 && text[i] <= 0x43)) i++;
            i++;
          }
          break;
        }
        case 0x9B:  // CSI: parameters up to the final byte after the intermediate 0x20
          while (i < n && text[i] != 0x20) i++;
          i += 2;
          break;
        case 0x95:  // MACRO: its definition up to MACRO 0x4F
          while (i + 1 < n && !(text[i] == 0x95 && text[i + 1] == 0x4F)) i++;
          i += 2;
          break;
        default: break;
      }
      continue;
    }
    if (b == 0x20 || b == 0xA0) {
      out.push_back({0x20, 0x20, 0});
      i++;
      continue;
    }
    if (b == 0x7F || b == 0xFF) {
      i++;
      continue;
    }
    // A pending single shift wins over both GL and GR. Otherwise the high bit chooses: at the
    // start 0xA2 is read from G2, hiragana, as 0x22.
    const Set s = single >= 0 ? g[single] : g[b >= 0x80 ? gr : gl];
    single = -1;
    const uint8_t b1 = b & 0x7F;
    if (s.two) {
      out.push_back({s.final, b1, uint8_t(at(i + 1) & 0x7F)});
      i += 2;
    } else {
      out.push_back({s.final, b1, 0});
      i++;
    }
  }
  return out;
}

std::string ToEucJp(const Bytes& text) {
  std::string out;
  for (const Character& c : Walk(text)) {
    switch (c.set) {
      case kKanji:
      case kJisPlane1:
      case kSymbols:
        // Drops a two-byte character whose second byte is missing, which Walk reports as 0.
        if (c.b2 >= 0x21) {
          out += char(c.b1 | 0x80);
          out += char(c.b2 | 0x80);
        }
        break;
      case kHiragana:
      case kPropHiragana:
      case kKatakana:
      case kPropKatakana: {
        const bool hira = c.set == kHiragana || c.set == kPropHiragana;
        // 0x77-0x7E: iteration marks, the long vowel mark and punctuation of JIS X 0208 row 1.
        static const uint8_t kRow1Hira[] = {0x35, 0x36, 0x3C, 0x23, 0x56, 0x57, 0x22, 0x26};
        static const uint8_t kRow1Kata[] = {0x33, 0x34, 0x3C, 0x23, 0x56, 0x57, 0x22, 0x26};
        // Walk skips 0x7F and 0xFF, so b1 is at most 0x7E and the index stays within 0 to 7. For
        // 0x79 the index is 2 and the result is 0xA1 0xBC, the long vowel mark.
        if (c.b1 >= 0x77) {
          out += char(0xA1);
          out += char((hira ? kRow1Hira : kRow1Kata)[c.b1 - 0x77] | 0x80);
        } else {
          out += char(hira ? 0xA4 : 0xA5);
          out += char(c.b1 | 0x80);
        }
        break;
      }
      case kAlnum:
      case kPropAlnum:
      case 0x20: out += char(c.b1); break;
      default: break;
    }
  }
  return out;
}

}  // namespace aribsamples
