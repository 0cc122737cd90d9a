// MP3 tags and frame headers: ID3v2 frames, the ID3v1 tag, the first MPEG audio frame, Xing and
// VBRI headers, frame counting and play time (ISO/IEC 11172-3 and 13818-3 with MPEG 2.5).
#include "soundtags/mp3_tag.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "platform/bytes.h"

namespace {

const char kSrc[] = "Src/corv_mp3_tag";
constexpr int kTraceModule = 14;  // the A/V libraries' entry of trace_levels
constexpr int kWindow = 2048;     // bytes searched for a frame header
constexpr long kId3v1Length = 128;

// Everything known about the open file, and the owner of all of it. All zero means no file: Open
// fills it, the query functions only read it, and FreeAll releases it and zeroes it again.
// tagID3V1Length stays 0 without an ID3v1 tag, so it can be subtracted from the file length
// unconditionally.
struct MP3InfoState {
  MP3FileInfo* pFileInfo;
  uint8_t* pTagID3V1;
  int tagID3V1Length;
  MP3TagFrame* pTagID3V2;
  unsigned int tagID3V2Size;
};

MP3InfoState MP3_Info;

#define MP3_LOG(func, ...) MSG_TRACE_NAMED(kTraceModule, -1, kSrc, func, __VA_ARGS__)

// Only prints and flushes. Despite the wording of the message it returns, so each caller has to
// leave by itself afterwards.
void Assert(int line, const char* func, const char* condition) {
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n",
              kSrc, line, func, condition);
  std::fflush(stdout);
}
// Reports unconditionally: the caller has already made the test and passes just the text of the
// condition. Being a macro, it picks up the caller's line and function name.
#define MP3_ASSERT(cond) Assert(__LINE__, __func__, cond)

// ------------------------------------------------------------------ tables

// Bit rates in kbit/s by row and index 1..14 (index 0: free format).
const int kBitRates[5][15] = {
    {-1, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 Layer I
    {-1, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1 Layer II
    {-1, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1 Layer III
    {-1, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2, 2.5 Layer I
    {-1, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2, 2.5 Layers II, III
};

constexpr int kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3;
constexpr int kLayer3 = 1, kLayer2 = 2, kLayer1 = 3;

// Returns 0 for the reserved version or rate index 3; callers test for that before dividing by the
// result.
int SampleRate(const FrameHeadInfo& h) {
  static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  if (h.MpegVersion > 3 || h.SampleRateIndex > 2) return 0;
  return rates[h.MpegVersion][h.SampleRateIndex];
}

int SamplesPerFrame(const FrameHeadInfo& h) {
  if (h.Layer == kLayer1) return 384;
  if (h.Layer == kLayer2) return 1152;
  if (h.Layer == kLayer3) return h.MpegVersion == kMpeg1 ? 1152 : 576;
  return 0;
}

// Picks the table row from version and layer, then the column from the index. Version 3, layer 1,
// index 9 gives row 2 and 128 kbit/s. Index 0 yields the table's own -1, the same value as for
// invalid input.
int MP3_GetBitRate(int version, int layer, int index) {
  MP3_LOG("MP3_GetBitRate", "MpegVersion=%d\tLayer=%d\tBitrateIndex=%d\n", version, layer, index);
  if (index < 0 || index > 14) return -1;
  int row;
  if (version == kMpeg1) {
    if (layer == kLayer1) {
      row = 0;
    } else if (layer == kLayer2) {
      row = 1;
    } else if (layer == kLayer3) {
      row = 2;
    } else {
      return -1;
    }
  } else if (version == kMpeg2 || version == kMpeg25) {
    if (layer == kLayer1) {
      row = 3;
    } else if (layer == kLayer2 || layer == kLayer3) {
      row = 4;
    } else {
      return -1;
    }
  } else {
    return -1;
  }
  return kBitRates[row][index];
}

// The bytes FF FB 90 64 unpack to version 3, layer 1, protection 1, bit rate index 9, sample rate
// index 0, padding 0 and channel mode 1.
FrameHeadInfo Unpack(const uint8_t h[4]) {
  FrameHeadInfo f;
  f.MpegVersion = (h[1] >> 3) & 3;
  f.Layer = (h[1] >> 1) & 3;
  f.Protection = h[1] & 1;
  f.BitrateIndex = h[2] >> 4;
  f.SampleRateIndex = (h[2] >> 2) & 3;
  f.Padding = (h[2] >> 1) & 1;
  f.ChannelMode = h[3] >> 6;
  return f;
}

// Frame size in bytes and duration in microseconds (both -1 when they cannot be computed).
void MP3_GetFrameSize(const FrameHeadInfo& h, int* size, int* duration) {
  *size = *duration = -1;
  // 15625 * 64 is one million, split so that the largest product, 1152 million, still fits an int.
  // With 1152 samples, 128 kbit/s and 44100 Hz the duration is 26122 microseconds and the size 417
  // bytes, both rounded down. The padding byte is not included in the size.
  const int samples = SamplesPerFrame(h), rate = SampleRate(h);
  if (samples == 0 || rate == 0) return;
  const int bitrate = MP3_GetBitRate(h.MpegVersion, h.Layer, h.BitrateIndex);
  if (h.BitrateIndex == 0 || bitrate == -1) {
    MP3_LOG("MP3_GetFrameSize", "\nThis a Free Rate MP3 File!\n");
    return;
  }
  *duration = 15625 * samples * 64 / rate;
  *size = samples * 125 * bitrate / rate;
}

// Demands eleven set sync bits and refuses the reserved version, layer 0, bit rate index 15 and
// sample rate index 3. A header that passes can therefore be looked up in the tables, with index
// 0, free format, as the one case that has no bit rate.
bool IsFrameHeader(const uint8_t* b) {
  return b[0] == 0xFF && b[1] >= 0xE1 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 && (b[2] >> 4) != 15 &&
         ((b[2] >> 2) & 3) != 3;
}

// Searches a header within n bytes from the current position: its file offset, or -1.
long MP3_FindFrameHeader(FILE* file, int n, uint8_t header[4]) {
  // Taken before the read, which moves the file position; the result is this offset plus the index
  // in the buffer.
  const long start = std::ftell(file);
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(n)));
  if (!buffer) {
    MP3_LOG("MP3_FindFrameHeader", "ERROR(find frame header):Memory Exhausted!");
    return -1;
  }
  const long got = static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(n), file));
  long found = -1;
  // The bound keeps the bytes tested and the four copied within what was really read. With four
  // bytes or fewer nothing is tested, and header is left unwritten.
  for (long i = 0; i < got - 4; i++) {
    if (!IsFrameHeader(buffer + i)) continue;
    std::memcpy(header, buffer + i, 4);
    found = start + i;
    if (i != 0) {
      MP3_LOG("MP3_FindFrameHeader", "\nThe frame is not continus! i = %d, the deviation is 0x%x\n", static_cast<int>(i),
              static_cast<unsigned>(found));
    }
    break;
  }
  std::free(buffer);
  return found;
}

// Walks from header to header, searching a fresh window at the end of each frame, so stray bytes
// between frames are skipped. A frame at 0 with size 417 and padding 1 puts the next search at
// 418. Seeking past the end of the file reads nothing, which ends the walk.
unsigned int MP3_CountFrames(FILE* file, long offset) {
  unsigned int count = 0;
  for (;;) {
    uint8_t header[4];
    if (std::fseek(file, offset, SEEK_SET) != 0) break;
    const long at = MP3_FindFrameHeader(file, kWindow, header);
    if (at < 0) {
      MP3_LOG("MP3_CountFrames", "frame over!\n");
      break;
    }
    const FrameHeadInfo head = Unpack(header);
    int size, duration;
    MP3_GetFrameSize(head, &size, &duration);
    // A free-format header has size -1. Without this exit the offset would not advance and the
    // same header would be found again without end.
    if (size <= 0) break;
    count++;
    offset = at + size + head.Padding;
  }
  return count;
}

// Leaves the position at the end of the file, so whoever reads next must seek first. A failure
// counts as length 0.
long FileLength(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(file);
  return length < 0 ? 0 : length;
}

void FreeTagList(MP3TagFrame* frame) {
  while (frame) {
    MP3TagFrame* next = frame->next;
    std::free(frame->data);
    std::free(frame);
    frame = next;
  }
}

void FreeAll() {
  FreeTagList(MP3_Info.pTagID3V2);
  std::free(MP3_Info.pTagID3V1);
  // The toc hangs off the VBR structure, so it has to go before that structure, and both before
  // the file information that points to them.
  if (MP3FileInfo* info = MP3_Info.pFileInfo) {
    std::free(info->pCbrInfo);
    if (info->pVbrInfo) std::free(info->pVbrInfo->toc);
    std::free(info->pVbrInfo);
    std::free(info);
  }
  // Clearing the pointers makes a second call harmless and lets the next Open start from an empty
  // state.
  std::memset(&MP3_Info, 0, sizeof MP3_Info);
}

// A frame size of an ID3v2 tag: plain 32-bit in version 2.3, four 7-bit bytes in version 2.4.
uint32_t FrameLength(const uint8_t* p, int version) {
  plat::ByteReader r(p, 4);
  // The bytes 00 00 01 16 mean 1 * 128 + 22 = 150 in version 2.4, but 278 as a plain 32-bit
  // number.
  if (version >= 4) return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
  return r.U32();
}

void MP3_ReadID3V2Tag(FILE* file, long file_length) {
  // A list left over means the previous file was not closed. It is kept as it is, since
  // overwriting the pointer would leak it.
  if (MP3_Info.pTagID3V2) {
    MP3_ASSERT("MP3_Info.pTagID3V2 == ((void *)0)");
    return;
  }
  uint8_t header[10];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 10, file) != 10) return;
  if (strncasecmp(reinterpret_cast<const char*>(header), "ID3", 3) != 0) return;
  // The tag size has 28 bits in every version and does not count the 10-byte tag header. Bytes 00
  // 00 02 01 give 2 * 128 + 1 = 257.
  const uint32_t size = uint32_t(header[6] & 0x7F) << 21 | uint32_t(header[7] & 0x7F) << 14 |
                        uint32_t(header[8] & 0x7F) << 7 | (header[9] & 0x7F);
  if (static_cast<long>(size) > file_length) return;  // no tag
  MP3_Info.tagID3V2Size = size;
  const int version = header[3];
  // Points at the link to be filled next, so the list keeps file order without a special case for
  // the first frame. A lookup by id relies on that order to return the first match.
  MP3TagFrame** tail = &MP3_Info.pTagID3V2;
  // Frames follow the 10-byte tag header; a frame header must lie inside the tag.
  long position = 10;
  // With a tag size of 30 and a first frame of length 5, position goes from 10 to 25; 35 is within
  // 40, so another frame header is read.
  while (position + 10 <= 10 + static_cast<long>(size)) {
    uint8_t fh[10];
    if (std::fseek(file, position, SEEK_SET) != 0 || std::fread(fh, 1, 10, file) != 10) break;
    const uint32_t length = FrameLength(fh + 4, version);
    // Four zero id bytes are the padding after the last frame. The upper limits keep the length
    // within the int field and stop a damaged value from asking for more memory than the whole tag
    // could fill.
    if ((fh[0] | fh[1] | fh[2] | fh[3]) == 0 || length == 0 || length > 0x7FFFFFFFu || length > size) break;
    MP3TagFrame* frame = static_cast<MP3TagFrame*>(std::calloc(1, sizeof(MP3TagFrame)));
    if (!frame) {
      MP3_LOG("MP3_ReadID3V2Tag", "ERROR(ID3V3.2):Memory Exhausted!\n");
      MP3_ASSERT("0");
      break;
    }
    // calloc has zeroed the other four bytes, so the id is a terminated string.
    std::memcpy(frame->id, fh, 4);
    frame->length = static_cast<int>(length);
    // When this allocation fails the frame is still linked with its id and length, so readers of
    // the list must allow for null data.
    frame->data = static_cast<uint8_t*>(std::calloc(1, length));
    if (!frame->data) {
      MP3_LOG("MP3_GetLabelInfo", "ERROR(ID3V3.2):Memory Exhausted!\n");
    } else {
      std::fread(frame->data, 1, length, file);  // a short read leaves zeros
    }
    *tail = frame;
    tail = &frame->next;
    position += 10 + static_cast<long>(length);
  }
}

void MP3_ReadID3V1Tag(FILE* file, long file_length) {
  if (MP3_Info.pTagID3V1) {
    MP3_ASSERT("MP3_Info.pTagID3V1 == ((void *)0)");
    return;
  }
  // In a shorter file the seek offset would be negative.
  if (file_length < kId3v1Length || std::fseek(file, file_length - kId3v1Length, SEEK_SET) != 0) return;
  uint8_t* tag = static_cast<uint8_t*>(std::malloc(kId3v1Length));
  if (!tag) return;
  // The buffer passes to MP3_Info only when it is complete and starts with the marker; otherwise
  // it is freed here and the length stays 0.
  if (std::fread(tag, 1, kId3v1Length, file) == static_cast<size_t>(kId3v1Length) &&
      strncasecmp(reinterpret_cast<const char*>(tag), "TAG", 3) == 0) {
    MP3_Info.pTagID3V1 = tag;
    MP3_Info.tagID3V1Length = static_cast<int>(kId3v1Length);
  } else {
    std::free(tag);
  }
}

uint32_t Be32(const uint8_t* p) { return plat::ByteReader(p, 4).U32(); }

// Offset of "Xing" in the first frame, by version and channel mode (-1 for a reserved version).
int XingOffset(const FrameHeadInfo& h) {
  // Four header bytes plus the Layer III side information: 32 bytes for MPEG 1 stereo, 17 for MPEG
  // 1 mono and for stereo in the lower versions, 9 for their mono.
  const bool mono = h.ChannelMode == 3;
  if (h.MpegVersion == kMpeg1) return mono ? 21 : 36;
  if (h.MpegVersion == kMpeg2 || h.MpegVersion == kMpeg25) return mono ? 13 : 21;
  return -1;
}

// Reads `n` bytes at `offset` into a zeroed buffer (a short read leaves zeros); null without memory.
uint8_t* ReadAt(FILE* file, long offset, size_t n) {
  // The caller frees the buffer. A failed seek also returns zeros rather than null, so a signature
  // comparison simply does not match.
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, n));
  if (buffer && std::fseek(file, offset, SEEK_SET) == 0) std::fread(buffer, 1, n, file);
  return buffer;
}

bool MP3_GetXingInfo(FILE* file, MP3FileInfo* info, const FrameHeadInfo& head) {
  MP3_LOG("MP3_GetXingInfo", "VBR_XING mode!\n");
  const int xing = XingOffset(head);
  if (xing < 0) return false;
  // Enough for the largest offset: 36 + 4 for the signature + 12 for flags, frames and bytes + 100
  // for the toc is 152.
  uint8_t* frame = ReadAt(file, info->firstFrame, 156);
  MP3VbrInfo* vbr = static_cast<MP3VbrInfo*>(std::calloc(1, sizeof(MP3VbrInfo)));
  if (!frame || !vbr) {
    MP3_LOG("MP3_GetXingInfo", "ERROR:Memory Exhausted!");
    std::free(frame);
    std::free(vbr);
    return false;
  }
  // From here on the structure belongs to the file information, so a later failure is cleaned up
  // by FreeAll in Open.
  info->pVbrInfo = vbr;
  const uint8_t* fields = frame + xing + 4;
  MP3_LOG("MP3_GetXingInfo", "VBRFlag:%#08x\n", frame[43]);
  // The low byte of the big-endian flags word: 1 announces the frame count, 2 the byte count, 4
  // the toc.
  vbr->flags = fields[3];
  if (vbr->flags & 1) {
    vbr->frames = Be32(fields + 4);
    MP3_LOG("MP3_GetXingInfo", "The Num of the frame (exclude the info frame) is 0x%x\n", vbr->frames - 1);
    MP3_LOG("MP3_GetXingInfo", "0x%x-%x-%x-%x\n", fields[4], fields[5], fields[6], fields[7]);
  }
  if (vbr->flags & 2) {
    vbr->bytes = Be32(fields + 8);
    MP3_LOG("MP3_GetXingInfo", "The num of the bytes in the mp3 file is 0x%x\n", vbr->bytes);
    MP3_LOG("MP3_GetXingInfo", "0x%x-%x-%x-%x\n", fields[8], fields[9], fields[10], fields[11]);
  }
  bool ok = true;
  if (vbr->flags & 4) {
    vbr->toc = static_cast<uint8_t*>(std::malloc(100));
    if (!vbr->toc) {
      MP3_LOG("MP3_GetXingInfo", "ERROR:Memory Exhausted!");
      ok = false;
    } else {
      std::memcpy(vbr->toc, fields + 12, 100);
      // An entry prints as at most four characters, two hex digits and two spaces, plus one
      // terminating zero for the whole text.
      char text[100 * 4 + 1];
      size_t at = 0;
      for (int i = 0; i < 100; i++) at += std::snprintf(text + at, sizeof text - at, "%x  ", vbr->toc[i]);
      MP3_LOG("MP3_GetXingInfo", "TOC: Begin\n");
      MP3_LOG("MP3_GetXingInfo", "%s\n", text);
      MP3_LOG("MP3_GetXingInfo", "TOC: End\n");
    }
  }
  std::free(frame);
  return ok;
}

bool MP3_GetVBRIInfo(FILE* file, MP3FileInfo* info) {
  MP3_LOG("MP3_GetVBRIInfo", "VBR_VBRI mode!\n");
  // The VBRI header sits 36 bytes into the frame whatever the version or channel mode. Its
  // signature, version, delay and quality take 10 bytes, then come the byte count and the frame
  // count.
  uint8_t* tag = ReadAt(file, info->firstFrame + 36L, 32);
  MP3VbrInfo* vbr = static_cast<MP3VbrInfo*>(std::calloc(1, sizeof(MP3VbrInfo)));
  if (!tag || !vbr) {
    MP3_LOG("MP3_GetVBRIInfo", "ERROR:Memory Exhausted!");
    std::free(tag);
    std::free(vbr);
    return false;
  }
  vbr->bytes = Be32(tag + 10);
  vbr->frames = Be32(tag + 14);
  info->pVbrInfo = vbr;
  std::free(tag);
  return true;
}

bool MP3_GetCBRInfo(MP3FileInfo* info, const FrameHeadInfo& head) {
  MP3_LOG("MP3_GetCBRInfo", "CBR mode!\n");
  MP3CbrInfo* cbr = static_cast<MP3CbrInfo*>(std::calloc(1, sizeof(MP3CbrInfo)));
  if (!cbr) return false;
  info->pCbrInfo = cbr;
  cbr->head = head;
  cbr->bitRate = MP3_GetBitRate(head.MpegVersion, head.Layer, head.BitrateIndex);
  cbr->frameSize = -1;
  const int rate = SampleRate(head);
  // k is the samples per frame times 125, for instance 1152 * 125 = 144000; at 128 kbit/s and
  // 44100 Hz that gives 417 bytes. Where k stays 0, frameSize remains -1. This size is only
  // reported: the frame count comes from MP3_GetFrameSize.
  int k = 0;
  if (head.BitrateIndex == 0) {
    MP3_LOG("MP3_GetCBRInfo", "\nThis a Free Rate MP3 File!\n");
  } else if (head.MpegVersion == kMpeg1) {
    k = head.Layer == kLayer1 ? 48000 : 144000;
  } else if (head.MpegVersion == kMpeg2) {
    k = head.Layer == kLayer1 ? 24000 : 72000;
  } else if (head.MpegVersion == kMpeg25) {
    if (head.Layer == kLayer1) {
      MP3_LOG("MP3_GetCBRInfo", "MPEG 2.5 layer 1, I do not know how to calculate the Frame Size");
    } else {
      k = 72000;
    }
  } else {
    MP3_LOG("MP3_GetCBRInfo", "Version error! version = %d\n", head.MpegVersion);
  }
  if (k != 0 && rate != 0 && cbr->bitRate > 0) cbr->frameSize = k * cbr->bitRate / rate;
  return true;
}

// The audio part of Open: false on failure (the caller frees everything).
bool MP3_ParseDataFrame(FILE* file, long file_length) {
  // Needs the results of both tag readers, which must have run before. The 10 is the tag header
  // that the stored size leaves out.
  const long start = MP3_Info.pTagID3V2 ? static_cast<long>(MP3_Info.tagID3V2Size) + 10 : 0;
  uint8_t header[4];
  long first = -1;
  if (std::fseek(file, start, SEEK_SET) == 0) first = MP3_FindFrameHeader(file, kWindow, header);
  if (first < 0) {
    MP3_LOG("MP3_ParseDataFrame", "No frame at all!\n");
    return false;
  }
  const FrameHeadInfo head = Unpack(header);
  int size, duration;
  MP3_GetFrameSize(head, &size, &duration);
  // Free-format files end here, as their size and duration are both -1.
  if (size <= 0 || duration <= 0) return false;

  MP3FileInfo* info = static_cast<MP3FileInfo*>(std::calloc(1, sizeof(MP3FileInfo)));
  if (!info) return false;
  // Stored before it is complete, so that FreeAll reaches it whichever way the function returns.
  MP3_Info.pFileInfo = info;
  info->frameDuration = duration;
  info->firstFrame = static_cast<int>(first);
  info->MpegVersion = head.MpegVersion;
  info->Layer = head.Layer;
  info->frameType = MP3_CheckFrameType(file, &head, info->firstFrame, size);
  // Counted from the start of the file, ID3v2 tag included, which makes it comparable with
  // firstFrame.
  const unsigned int without_v1 = static_cast<unsigned int>(file_length - MP3_Info.tagID3V1Length);

  switch (info->frameType) {
    case MP3_FRAME_XING:
    case MP3_FRAME_VBRI: {
      if (info->frameType == MP3_FRAME_XING ? !MP3_GetXingInfo(file, info, head) : !MP3_GetVBRIInfo(file, info)) {
        return false;
      }
      const MP3VbrInfo* vbr = info->pVbrInfo;
      info->dataSize = vbr->bytes ? vbr->bytes : without_v1;
      // A stated count includes the frame that holds the header, hence the 1 taken off. A count of
      // 0 means none was given, and the file is walked instead.
      info->frameCount = vbr->frames ? vbr->frames - 1 : MP3_CountFrames(file, info->firstFrame);
      info->bitRate = 0;
      return true;
    }
    case MP3_FRAME_CBR: {
      if (!MP3_GetCBRInfo(info, head)) return false;
      info->dataSize = without_v1;
      info->bitRate = MP3_GetBitRate(head.MpegVersion, head.Layer, head.BitrateIndex);
      // Frames from the first header to the end of the audio data (none when the header lies past it).
      const unsigned int first_frame = static_cast<unsigned int>(info->firstFrame);
      // With dataSize 4270, first_frame 100 and size 417 this gives 10 frames. Without the
      // comparison the unsigned subtraction could wrap to a huge count.
      info->frameCount = info->dataSize > first_frame ? (info->dataSize - first_frame) / static_cast<unsigned>(size) : 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" {

int MP3_CheckFrameType(FILE* file, const FrameHeadInfo* head, int offset, int size) {
  if (!file || !head || size <= 0) return -1;
  uint8_t* buffer = ReadAt(file, offset, static_cast<size_t>(size));
  if (!buffer) {
    MP3_ASSERT("cBuffer != ((void *)0)");
    return -1;
  }
  MP3_LOG("MP3_CheckFrameType", "FrameStart=%d\tFrameSize=%d\n", offset, size);
  MP3_LOG("MP3_CheckFrameType", "pFrameHeadInfo->MpegVersion=%d\tpFrameHeadInfo->ChannelMode=%d\n",
          head->MpegVersion, head->ChannelMode);
  int type = MP3_FRAME_CBR;
  const int xing = XingOffset(*head);
  // For MPEG 1 stereo both signatures would stand at byte 36, so the letters decide. The Xing test
  // wants more than 155 bytes because MP3_GetXingInfo reads 156; a 96-byte frame (32 kbit/s at
  // 48000 Hz) therefore counts as constant bit rate.
  if (size >= 40 && std::memcmp(buffer + 36, "VBRI", 4) == 0) {
    type = MP3_FRAME_VBRI;
  } else if (xing >= 0 && size > 155 && std::memcmp(buffer + xing, "Xing", 4) == 0) {
    type = MP3_FRAME_XING;
  }
  std::free(buffer);
  return type;
}

int Corv_Soundtags_MP3_Open(const char* path) {
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    MP3_LOG("Corv_Soundtags_MP3_Open", "Failed to open file:%s\n", path ? path : "(null)");
    return 1;
  }
  const long file_length = FileLength(file);
  MP3_ReadID3V2Tag(file, file_length);
  MP3_ReadID3V1Tag(file, file_length);
  // Opening without closing first fails and also frees the earlier file's data, so pointers
  // obtained from it become invalid. The next Open then starts clean.
  if (MP3_Info.pFileInfo) {
    MP3_ASSERT("MP3_Info.pFileInfo == ((void *)0)");
    std::fclose(file);
    FreeAll();
    return 1;
  }
  // The file is closed whatever the outcome; the query functions work from memory alone.
  const bool ok = MP3_ParseDataFrame(file, file_length);
  std::fclose(file);
  if (!ok) {
    FreeAll();
    return 1;
  }
  return 0;
}

// Hands out the internal structure, not a copy: it must not be freed by the caller and is valid
// until Close.
int Corv_Soundtags_MP3_GetFileInfo(MP3FileInfo** ppFileInfo) {
  if (!ppFileInfo) {
    MP3_ASSERT("ppFileInfo != ((void *)0)");
    return 2;
  }
  *ppFileInfo = MP3_Info.pFileInfo;
  return 0;
}

uint8_t* Corv_Soundtags_MP3_GetTagInfo(const char* pTagName, int* pTagLen) {
  if (!pTagName) {
    MP3_ASSERT("pTagName != ((void *)0)");
    return nullptr;
  }
  if (!pTagLen) {
    MP3_ASSERT("pTagLen != ((void *)0)");
    return nullptr;
  }
  // Without an ID3v1 tag this returns null and sets the length to 0.
  if (std::strcmp(pTagName, "T3V1") == 0) {
    *pTagLen = MP3_Info.tagID3V1Length;
    return MP3_Info.pTagID3V1;
  }
  for (MP3TagFrame* frame = MP3_Info.pTagID3V2; frame; frame = frame->next) {
    // Comparing all eight bytes takes in the terminating zero, so \"TIT\" does not match \"TIT2\".
    // When nothing matches, *pTagLen is left unchanged.
    if (std::strncmp(frame->id, pTagName, sizeof frame->id) == 0) {
      *pTagLen = frame->length;
      return frame->data;
    }
  }
  return nullptr;
}

int Corv_Soundtags_MP3_GetTags(char (*tags)[5], uint8_t* count) {
  if (!tags || !count) return 2;
  const unsigned capacity = *count;
  unsigned n = 0;
  if (MP3_Info.pTagID3V1) {
    if (n >= capacity) return 3;
    std::memcpy(tags[n++], "T3V1", 5);
  }
  for (MP3TagFrame* frame = MP3_Info.pTagID3V2; frame; frame = frame->next) {
    if (n >= capacity) return 3;
    std::memcpy(tags[n], frame->id, 4);
    tags[n][4] = '\0';
    n++;
    // Filling the last entry already counts as full: two ID3v2 frames with a capacity of 2 are
    // both written, yet the result is 3 and *count is not updated.
    if (n >= capacity) return 3;
  }
  *count = static_cast<uint8_t>(n);
  return 0;
}

unsigned int Corv_Soundtags_MP3_TimeToPlay(unsigned int position) {
  const MP3FileInfo* info = MP3_Info.pFileInfo;
  if (!info) return 0;
  const uint64_t first = static_cast<unsigned int>(info->firstFrame), end = info->dataSize;
  // Also keeps span below from being zero, which would divide by zero.
  if (end <= first) return 0;
  uint64_t p = position < first ? first : position;
  if (p > end) p = end;
  const uint64_t span = end - first;
  // Rounded to the nearest whole percent, so the time moves in steps of a hundredth of the file.
  // With first 100, end 1100, position 350 and 1000 frames: 25 percent, 250 frames, 6500 ms at 26
  // ms a frame. The 64-bit types keep 100 * (p - first) from overflowing.
  const uint64_t percent = (100 * (p - first) + span / 2) / span;
  const uint64_t frames = percent * info->frameCount / 100;
  return static_cast<unsigned int>(26 * frames);
}

// May be called with nothing open. Pointers handed out by GetFileInfo and GetTagInfo are invalid
// afterwards.
int Corv_Soundtags_MP3_Close(void) {
  FreeAll();
  return 0;
}

}  // extern "C"
