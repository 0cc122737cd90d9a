// PMT parsing for the engine: the check of a whole PMT section, the table of data-carousel
// components (component tag to PID) and the entry component's data_component_descriptor.
#include <cstring>

#include "dsm_internal.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmpmt";

// The 13-bit PID in bytes 1 and 2 of a stream entry; bytes E1 00 give 0x100.
inline uint32_t Pid(const uint8_t* p) { return ((p[1] & 0x1F) << 8) | p[2]; }
inline int32_t InfoLength(const uint8_t* p) { return ((p[3] & 0x0F) << 8) | p[4]; }
}  // namespace

// Accepts only a current, single-section PMT: table id 0x02, syntax bit set, section number and
// last section number both 0. Descriptor lengths must stay inside their loops, and the other
// functions here build on that.
int DsmPMT_Check(const uint8_t* pmt, int32_t length) {
  if (!pmt || length < 12) {
    DSM_ERR();
    return -1;
  }
  const int32_t sectionLength = ((pmt[1] & 0x0F) << 8) | pmt[2];
  const int32_t programInfo = ((pmt[10] & 0x0F) << 8) | pmt[11];
  if (pmt[0] != 0x02 || !(pmt[1] & 0x80) || sectionLength >= 1022 || !(pmt[5] & 0x01) || pmt[6] != 0 ||
      pmt[7] != 0 || length < 12 + programInfo || DsmUtil_DescCheck(pmt + 12, programInfo) != 0) {
    DSM_ERR();
    return -1;
  }
  int32_t at = 12 + programInfo;
  // A rest of up to four bytes is not read as a stream, which leaves room for the section's CRC.
  while (length - at >= 5) {
    const int32_t info = InfoLength(pmt + at);
    if (info > length - at - 5 || DsmUtil_DescCheck(pmt + at + 5, info) != 0) {
      DSM_ERR();
      return -1;
    }
    at += 5 + info;
  }
  return 0;
}

// Does no checks of its own, so the section should have passed DsmPMT_Check. The loop points into
// the caller's section and is not a copy.
int DsmPMT_Get2ndLoop(const uint8_t* pmt, int32_t length, const uint8_t** loop, int32_t* loopLength) {
  const int32_t programInfo = ((pmt[10] & 0x0F) << 8) | pmt[11];
  *loop = pmt + 12 + programInfo;
  *loopLength = length - 12 - programInfo;
  return 0;
}

namespace {

// Walks the elementary streams; `each` gets (entry, ES_info, length) and returns false to stop.
template <typename F>
int WalkStreams(const uint8_t* pmt, int32_t length, F each) {
  // Returns 1 at the end, 0 when the callback stopped the walk, and -1 when an entry's length runs
  // past the loop.
  const uint8_t* loop;
  int32_t loopLength;
  DsmPMT_Get2ndLoop(pmt, length, &loop, &loopLength);
  int32_t at = 0;
  while (loopLength - at >= 5) {
    const int32_t info = InfoLength(loop + at);
    if (info > loopLength - at - 5) return -1;
    if (!each(loop + at, loop + at + 5, info)) return 0;
    at += 5 + info;
  }
  return 1;  // reached the end
}

}  // namespace

int DsmPMT_GetData2(const uint8_t* pmt, int32_t length) {
  // Collected here first, so a broken PMT leaves the global table as it was.
  DsmccPmtEntry table[DSM_PMT_COMPONENTS];
  int count = 0;
  bool bad = false;
  const int r = WalkStreams(pmt, length, [&](const uint8_t* es, const uint8_t* info, int32_t infoLength) {
    // Only streams of type 0x0D count; those beyond the table's size are passed over without an
    // error.
    if (es[0] != 0x0D || count >= DSM_PMT_COMPONENTS) return true;
    if (DsmUtil_DescCheck(info, infoLength) != 0) {
      bad = true;
      return false;
    }
    int tag = -1;
    // Needs no bounds test for the bodies, since DsmUtil_DescCheck has just passed. If a stream
    // has several 0x52 descriptors the last tag wins, and a stream with none is left out.
    for (int32_t at = 0; at + 2 <= infoLength; at += 2 + info[at + 1])
      if (info[at] == 0x52 && info[at + 1] >= 1) tag = info[at + 2];
    if (tag >= 0) table[count++] = DsmccPmtEntry{static_cast<uint16_t>(Pid(es)), static_cast<uint8_t>(tag), 10};
    return true;
  });
  if (r < 0 || bad) {
    DSM_ERR();
    return -1;
  }
  for (int i = 0; i < count; i++) {
    gDsmccPMTDataL2[i].pid = table[i].pid;
    gDsmccPMTDataL2[i].tag = table[i].tag;
  }
  gDsmccPMTDataL2Cnt = static_cast<uint8_t>(count);
  DSM_TRACE("<DS:PM> PID-CT(%d)\n", count);
  for (int i = 0; i < count; i++) DSM_TRACE("<DS:PM> (%03X/%02X)\n", table[i].pid, table[i].tag);
  return 0;
}

int DsmPMT_CountTags(const uint8_t* pmt, int32_t length, int32_t* count) {
  int n = 0;
  const int r = WalkStreams(pmt, length, [&](const uint8_t* es, const uint8_t* info, int32_t infoLength) {
    if (es[0] != 0x0D || n >= DSM_PMT_COMPONENTS) return true;
    // Nothing has checked these descriptors, so the loop itself tests that each body fits. A
    // stream counts once, however many tags it carries.
    for (int32_t at = 0; at + 2 <= infoLength && at + 2 + info[at + 1] <= infoLength; at += 2 + info[at + 1])
      if (info[at] == 0x52 && info[at + 1] >= 1) {
        n++;
        break;
      }
    return true;
  });
  if (r < 0) {
    DSM_ERR();
    return -1;
  }
  *count = n;
  return 0;
}

// Gives the first descriptor with the tag on a stream with the PID, as a pointer into the section.
// Not finding one is an error, just like a length that runs over; damage behind the match goes
// unnoticed.
int DsmPMT_GetDesc2(const uint8_t* pmt, int32_t length, uint32_t pid, uint8_t tag, const uint8_t** body,
                    int32_t* bodyLength) {
  bool found = false, bad = false;
  WalkStreams(pmt, length, [&](const uint8_t* es, const uint8_t* info, int32_t infoLength) {
    if (Pid(es) != pid) return true;
    int32_t at = 0;
    while (at < infoLength) {
      if (infoLength - at < 2 || info[at + 1] > infoLength - at - 2) {
        bad = true;
        return false;
      }
      if (info[at] == tag) {
        *body = info + at + 2;
        *bodyLength = info[at + 1];
        found = true;
        return false;
      }
      at += 2 + info[at + 1];
    }
    return true;
  });
  if (!found || bad) {
    DSM_ERR();
    return -1;
  }
  return 0;
}

// Minimum lengths follow from the flags: 5 bytes without the optional part, 6 with it and the
// default version, 10 with an explicit version, and 14 when w[3] is set as well. On failure the
// fields read so far stay filled.
int DsmPMT_GetStartFlag(const uint8_t* b, int32_t n, DsmccStartStatus* s) {
  std::memset(s, 0, sizeof *s);
  if (n < 2) {
    DSM_ERR();
    return -1;
  }
  s->w[0] = (b[0] << 8) | b[1];
  if (n == 2 || (b[2] >> 6) != 0) {
    DSM_ERR();
    return -1;
  }
  int32_t at = 3;
  // Without this bit w[1] to w[7] stay 0 and the two closing bytes follow at offset 3. A byte of
  // 0x33 has it set and gives w[1] = 1 and, from its low bits 3, w[2] = 1.
  if (b[2] & 0x20) {
    s->w[1] = (b[2] >> 4) & 1;
    const int resolution = b[2] & 0x0F;
    s->w[2] = resolution == 3 ? 1 : resolution == 4 ? 2 : resolution == 5 ? 3 : 0;
    if (n < at + 1) {
      DSM_ERR();
      return -1;
    }
    const uint8_t flags = b[at++];
    s->w[3] = flags >> 7;
    const bool defaultVersion = (flags >> 6) & 1;
    s->w[4] = (flags >> 5) & 1;
    s->w[5] = (flags >> 4) & 1;
    if (!defaultVersion) {
      if (n < at + 4) {
        DSM_ERR();
        return -1;
      }
      s->w[6] = (b[at] << 8) | b[at + 1];
      s->w[7] = (b[at + 2] << 8) | b[at + 3];
      at += 4;
      // Four more bytes follow the version in this case; they are not used but must be skipped to
      // reach the closing flags.
      if (s->w[3]) {
        if (n < at + 4) {
          DSM_ERR();
          return -1;
        }
        at += 4;
      }
    } else {
      // The default version is 1.0, and no version bytes are present in the data.
      s->w[6] = 1;
      s->w[7] = 0;
    }
  }
  // Both closing bytes must be there, though only the top two bits of the second are read.
  if (n - at < 2) {
    DSM_ERR();
    return -1;
  }
  s->w[8] = (b[at + 1] >> 7) & 1;
  s->w[9] = (b[at + 1] >> 6) & 1;
  return 0;
}
