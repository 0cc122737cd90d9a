// Broadcast texts of real captures for the text conversion's tests and benchmark: the event names,
// descriptions and extended items of EIT and SIT sections, and the service and provider names of
// SDT and SIT sections, read from the shared fixtures with a plain walk of their loops.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace apptest {

using Bytes = std::vector<uint8_t>;

struct BroadcastText {
  std::string where;  // fixture, table and field
  Bytes bytes;
};

// The sections of a transport stream, per PID in order (sections that start and end in its packets).
inline std::vector<Bytes> SectionsOfTs(const Bytes& ts) {
  std::vector<Bytes> sections;
  std::map<uint16_t, Bytes> pending;
  auto flush = [&](Bytes& buf) {
    size_t at = 0;
    while (at + 3 <= buf.size() && buf[at] != 0xFF) {
      const size_t len = (((buf[at + 1] & 0x0F) << 8) | buf[at + 2]) + 3;
      if (at + len > buf.size()) break;
      sections.emplace_back(buf.begin() + long(at), buf.begin() + long(at + len));
      at += len;
    }
    buf.erase(buf.begin(), buf.begin() + long(at));
  };
  for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
    const uint8_t* k = &ts[p];
    if (k[0] != 0x47) continue;
    const uint16_t pid = uint16_t(((k[1] & 0x1F) << 8) | k[2]);
    size_t at = 4;
    if (k[3] & 0x20) at += 1 + k[4];
    if (!(k[3] & 0x10) || at >= 188) continue;
    Bytes& buf = pending[pid];
    if (k[1] & 0x40) {
      const size_t pointer = k[at++];
      if (at + pointer > 188) continue;
      buf.insert(buf.end(), k + at, k + at + pointer);
      flush(buf);
      buf.assign(k + at + pointer, k + 188);
    } else {
      buf.insert(buf.end(), k + at, k + 188);
    }
    flush(buf);
  }
  return sections;
}

// Sections laid end to end.
inline std::vector<Bytes> SectionsOfDump(const Bytes& dump) {
  std::vector<Bytes> sections;
  for (size_t at = 0; at + 3 <= dump.size();) {
    const size_t len = (((dump[at + 1] & 0x0F) << 8) | dump[at + 2]) + 3;
    if (at + len > dump.size()) break;
    sections.emplace_back(dump.begin() + long(at), dump.begin() + long(at + len));
    at += len;
  }
  return sections;
}

// The texts of one descriptor loop.
inline void TextsOfDescriptors(const uint8_t* p, size_t n, const std::string& where, std::vector<BroadcastText>* out) {
  auto add = [&](const char* field, const uint8_t* b, size_t len, const uint8_t* limit) {
    if (len && b + len <= limit) out->push_back({where + " " + field, Bytes(b, b + len)});
  };
  for (size_t at = 0; at + 2 <= n;) {
    const uint8_t tag = p[at];
    const size_t len = p[at + 1];
    const uint8_t* d = p + at + 2;
    const uint8_t* end = d + len;
    if (at + 2 + len > n) break;
    if (tag == 0x4D && len >= 4) {  // short event: language, name, text
      const size_t name = d[3];
      add("event name", d + 4, name, end);
      if (d + 4 + name < end) add("event text", d + 5 + name, d[4 + name], end);
    } else if (tag == 0x4E && len >= 5) {  // extended event: items, then text
      const uint8_t* q = d + 5;
      const uint8_t* items_end = q + d[4];
      while (q + 1 <= items_end && items_end <= end) {
        add("item description", q + 1, q[0], items_end);
        q += 1 + q[0];
        if (q >= items_end) break;
        add("item", q + 1, q[0], items_end);
        q += 1 + q[0];
      }
      if (items_end < end) add("extended text", items_end + 1, *items_end, end);
    } else if (tag == 0x48 && len >= 2) {  // service: type, provider, name
      const size_t provider = d[1];
      add("provider name", d + 2, provider, end);
      if (d + 2 + provider < end) add("service name", d + 3 + provider, d[2 + provider], end);
    }
    at += 2 + len;
  }
}

// Texts of EIT (0x4E-0x6F), SDT (0x42, 0x46) and SIT (0x7F) sections.
inline void TextsOfSection(const Bytes& s, const std::string& name, std::vector<BroadcastText>* out) {
  if (s.size() < 15) return;
  const size_t end = s.size() - 4;
  const uint8_t tid = s[0];
  if (tid >= 0x4E && tid <= 0x6F) {
    for (size_t at = 14; at + 12 <= end;) {
      const size_t len = ((s[at + 10] & 0x0F) << 8) | s[at + 11];
      if (at + 12 + len > end) break;
      TextsOfDescriptors(&s[at + 12], len, name + " EIT", out);
      at += 12 + len;
    }
  } else if (tid == 0x42 || tid == 0x46) {
    for (size_t at = 11; at + 5 <= end;) {
      const size_t len = ((s[at + 3] & 0x0F) << 8) | s[at + 4];
      if (at + 5 + len > end) break;
      TextsOfDescriptors(&s[at + 5], len, name + " SDT", out);
      at += 5 + len;
    }
  } else if (tid == 0x7F) {
    size_t at = 8;
    const size_t info = ((s[at] & 0x0F) << 8) | s[at + 1];
    at += 2 + info;
    while (at + 4 <= end) {
      const size_t len = ((s[at + 2] & 0x0F) << 8) | s[at + 3];
      if (at + 4 + len > end) break;
      TextsOfDescriptors(&s[at + 4], len, name + " SIT", out);
      at += 4 + len;
    }
  }
}

}  // namespace apptest
