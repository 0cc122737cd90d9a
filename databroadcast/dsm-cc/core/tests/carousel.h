// Builds the sections of a data carousel for tests and fuzz seeds from readable tables: the PMT
// of a data-broadcast service, ARIB-profile DII sections, DDB sections and the blocks of a module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace carousel {

using Bytes = std::vector<uint8_t>;

// Bytes of a module (a sequence counting from `seed`).
inline Bytes ModuleBytes(size_t size, uint8_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}

struct Descriptor {
  uint8_t tag;
  Bytes body;
};
inline Bytes Loop(const std::vector<Descriptor>& list) {
  Bytes out;
  for (const Descriptor& d : list) {
    out.push_back(d.tag);
    out.push_back(static_cast<uint8_t>(d.body.size()));
    out.insert(out.end(), d.body.begin(), d.body.end());
  }
  return out;
}
// Type descriptor (0x01) with a MIME type, compression type descriptor (0xC2).
inline Descriptor Type(const std::string& mime) { return {0x01, Bytes(mime.begin(), mime.end())}; }
inline Descriptor Compressed(uint32_t original_size, uint8_t type = 0) {
  Bytes b = {type};
  Put32(b, original_size);
  return {0xC2, b};
}
// data_component_descriptor of a BML entry component: entry point, auto start, resolution 5,
// default version, then additional_arib_carousel_info with the given flags byte.
inline Descriptor DataComponent(bool entry_point = true, bool auto_start = false) {
  Bytes b = {0x00, 0x0C};
  if (entry_point) {
    b.push_back(static_cast<uint8_t>(0x20 | (auto_start ? 0x10 : 0) | 0x05));
    b.push_back(0x40);  // default_version_flag
  } else {
    b.push_back(0x00);
  }
  b.push_back(0x3F);
  b.push_back(0xC0);  // ondemand_retrieval_flag, file_storable_flag
  return {0xFD, b};
}

struct Stream {
  uint8_t type;
  uint16_t pid;
  std::vector<Descriptor> descriptors;
};
inline Descriptor Tag(uint8_t component_tag) { return {0x52, {component_tag}}; }
// A data component: stream type 0x0D with its component tag (and the data component descriptor).
inline Stream Data(uint16_t pid, uint8_t tag, bool entry = false) {
  Stream s{0x0D, pid, {Tag(tag)}};
  if (entry) s.descriptors.push_back(DataComponent());
  return s;
}

inline Bytes Pmt(const std::vector<Stream>& streams, uint8_t version = 1, uint16_t program = 0x0400) {
  Bytes body = {0xE1, 0xFF, 0xF0, 0x00};
  for (const Stream& s : streams) {
    const Bytes info = Loop(s.descriptors);
    body.push_back(s.type);
    Put16(body, 0xE000u | s.pid);
    Put16(body, 0xF000u | static_cast<uint32_t>(info.size()));
    body.insert(body.end(), info.begin(), info.end());
  }
  return tvtest::LongSection(0x02, program, version, 0, 0, body);
}

struct Module {
  uint16_t id;
  uint32_t size;
  uint8_t version;
  std::vector<Descriptor> info;
};

struct Dii {
  uint32_t transaction_id = 0x80000002;
  uint32_t download_id = 0x0000000A;
  std::vector<Module> modules;
  std::vector<Descriptor> private_data;
  uint8_t section_version = 0;
  uint16_t block_size = 4066;
};

inline Bytes DiiSection(const Dii& d) {
  Bytes m;  // the message after messageLength
  Put32(m, d.download_id);
  Put16(m, d.block_size);
  m.push_back(0);  // windowSize
  m.push_back(0);  // ackPeriod
  Put32(m, 0);     // tCDownloadWindow
  Put32(m, 0);     // tCDownloadScenario
  Put16(m, 0);     // compatibilityDescriptorLength
  Put16(m, static_cast<uint32_t>(d.modules.size()));
  for (const Module& mod : d.modules) {
    const Bytes info = Loop(mod.info);
    Put16(m, mod.id);
    Put32(m, mod.size);
    m.push_back(mod.version);
    m.push_back(static_cast<uint8_t>(info.size()));
    m.insert(m.end(), info.begin(), info.end());
  }
  const Bytes priv = Loop(d.private_data);
  Put16(m, static_cast<uint32_t>(priv.size()));
  m.insert(m.end(), priv.begin(), priv.end());
  Bytes body = {0x11, 0x03};
  Put16(body, 0x1002);
  Put32(body, d.transaction_id);
  body.push_back(0xFF);
  body.push_back(0);  // adaptationLength
  Put16(body, static_cast<uint32_t>(m.size()));
  body.insert(body.end(), m.begin(), m.end());
  return tvtest::LongSection(0x3B, static_cast<uint16_t>(d.transaction_id), d.section_version, 0, 0, body);
}

// One DDB: block `number` of module `id` carrying `data`.
inline Bytes DdbSection(uint16_t id, uint8_t version, uint8_t number, const Bytes& data,
                        uint32_t download_id = 0x0000000A, uint8_t last = 0) {
  Bytes body = {0x11, 0x03};
  Put16(body, 0x1003);
  Put32(body, download_id);
  body.push_back(0xFF);
  body.push_back(0);  // adaptationLength
  Put16(body, static_cast<uint32_t>(data.size() + 6));
  Put16(body, id);
  body.push_back(version);
  body.push_back(0xFF);
  Put16(body, number);
  body.insert(body.end(), data.begin(), data.end());
  return tvtest::LongSection(0x3C, id, version & 0x1F, number, last, body);
}

// Every DDB of a module's bytes, in block order.
inline std::vector<Bytes> Blocks(uint16_t id, uint8_t version, const Bytes& module, uint32_t download_id = 0x0000000A) {
  std::vector<Bytes> out;
  const size_t count = (module.size() + 4065) / 4066;
  for (size_t k = 0; k < count; k++) {
    const size_t from = k * 4066, to = std::min(module.size(), from + 4066);
    out.push_back(DdbSection(id, version, static_cast<uint8_t>(k),
                             Bytes(module.begin() + static_cast<long>(from), module.begin() + static_cast<long>(to)),
                             download_id, static_cast<uint8_t>(count - 1)));
  }
  return out;
}

// Stream descriptor sections (table 0x3D) with their general event and NPT reference descriptors.
// general_event_descriptor: group, time mode, 33-bit NPT, message type 1, id, version, private data.
inline Descriptor GeneralEvent(uint16_t group, uint8_t timeMode, uint8_t id, uint8_t version, const std::string& data = "",
                        uint64_t npt = 0) {
  Bytes b = {static_cast<uint8_t>(group >> 4), static_cast<uint8_t>((group << 4) | 0x0F), timeMode,
             static_cast<uint8_t>(0xFE | ((npt >> 32) & 1))};
  carousel::Put32(b, static_cast<uint32_t>(npt));
  b.push_back(0x01);
  b.push_back(id);
  b.push_back(version);
  b.insert(b.end(), data.begin(), data.end());
  return {0x40, b};
}

// NPT_reference_descriptor: STC and NPT references and the scale.
inline Descriptor NptReference(uint64_t stcRef, uint64_t nptRef, int16_t numerator = 1, uint16_t denominator = 1) {
  Bytes b = {0x00, static_cast<uint8_t>(0xFE | ((stcRef >> 32) & 1))};
  carousel::Put32(b, static_cast<uint32_t>(stcRef));
  b.insert(b.end(), {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(0xFE | ((nptRef >> 32) & 1))});
  carousel::Put32(b, static_cast<uint32_t>(nptRef));
  carousel::Put16(b, static_cast<uint16_t>(numerator));
  carousel::Put16(b, denominator);
  return {0x17, b};
}

// A stream descriptor section (table 0x3D): data_event_id and event_msg_group_id make its extension.
inline Bytes StreamSection(uint8_t dataEvent, uint16_t group, uint8_t version, const std::vector<Descriptor>& list) {
  return tvtest::LongSection(0x3D, static_cast<uint16_t>((dataEvent << 12) | group), version, 0, 0,
                             carousel::Loop(list));
}
inline Bytes NptSection(uint8_t version, uint64_t stcRef, uint64_t nptRef) {
  return StreamSection(15, 0xFFF, version, {NptReference(stcRef, nptRef)});
}

// The complete sections of one PID of a transport stream (payloads without adaptation quirks).
inline std::vector<Bytes> SectionsOf(const Bytes& ts, uint16_t pid) {
  std::vector<Bytes> out;
  Bytes buffer;
  for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
    const uint8_t* k = &ts[p];
    if (k[0] != 0x47 || (((k[1] & 0x1F) << 8) | k[2]) != pid || !(k[3] & 0x10)) continue;
    size_t at = 4;
    if (k[3] & 0x20) at += 1 + k[4];
    if (at >= 188) continue;
    if (k[1] & 0x40) {
      const size_t pointer = k[at++];
      if (!buffer.empty() && at + pointer <= 188) buffer.insert(buffer.end(), k + at, k + at + pointer);
      if (!buffer.empty()) out.push_back(buffer);
      buffer.clear();
      at += pointer;
    }
    if (at < 188) buffer.insert(buffer.end(), k + at, k + 188);
  }
  std::vector<Bytes> sections;
  for (Bytes& b : out) {
    size_t at = 0;
    while (at + 3 <= b.size() && b[at] != 0xFF) {
      const size_t length = (((b[at + 1] & 0x0F) << 8) | b[at + 2]) + 3;
      if (at + length > b.size()) break;
      sections.emplace_back(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
      at += length;
    }
  }
  return sections;
}

}  // namespace carousel
