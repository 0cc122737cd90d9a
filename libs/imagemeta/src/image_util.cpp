// The file-level metadata interface: each call loads a JPEG file's sections, reads or changes a
// section, an EXIF tag or a marker field, and saves the file again; the tag-list calls work on a
// caller's EXIF section; the frame-size probe reads only up to the frame header.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"

// Wraps the section table, the EXIF parser and the writer into calls that take a path. Each of
// those calls starts with Load, which replaces the globally held file, so only one file is held at
// a time and the calls must not overlap. Changing calls alter the held data and then run
// SaveImageInfo; any failure before that returns 0 with the file untouched. Sections go out as
// copies, because the held ones are freed by the next load. The frame-size probe stands apart: it
// opens the file itself and leaves the held table alone.
#define PROBE_LOG(...) \
  MSG_TRACE_NAMED(0, -1, "Src/corv_jpeg_meta", "Corv_ImageUtil_GetResFromSections", __VA_ARGS__)

namespace {

// Changes are loaded with the image data so that the save can write the whole file back.
constexpr int kLoadForRead = READ_METADATA;
// Reading the image data is also what sets HaveImageData, without which WriteJpegFile refuses to
// write.
constexpr int kLoadForChange = READ_METADATA | READ_IMAGE;

bool Load(const char* path, int mode) {
  ClearImageInfo();
  return LoadImageInfoMode(path, mode) != 0;
}

void ParseHeldExif() {
  ResetTagTable();
  // Looks for the Exif signature, not just type 0xE1, since XMP uses that type too. Without such a
  // section nothing is parsed after the reset.
  if (Section_t* app1 = FindExifSection()) process_EXIF(app1->data, app1->size);
}

// A replacement segment must carry its own length: the writer stores it as it is.
bool WellFormedSegment(const Section_t* record) {
  // The length field has 16 bits and counts its own two bytes, hence the range 2 to 0xFFFF. A
  // record of size 10 must begin with the bytes 00 0A.
  return record && record->data && record->size >= 2 && record->size <= 0xFFFF &&
         uint32_t(Get16m(record->data)) == record->size;
}

// type 0xE1 stands for the EXIF section.
int ReplaceAndSave(const char* path, uint32_t type, const Section_t* record) {
  // The record is checked before the load, so a malformed one costs no file access and does not
  // disturb the held data.
  if (!WellFormedSegment(record)) return 0;
  if (!Load(path, kLoadForChange)) return 0;
  if (!(type == 0xE1 ? ModifyExifSection(record) : ModifySection(type, record))) return 0;
  return SaveImageInfo() ? 1 : 0;
}

// Only prints in the style of a failed assert; the program goes on and the caller returns its
// error code.
void AssertLine(int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", "Src/corv_jpeg_meta", line,
               "Corv_ImageUtil_GetResFromSections", condition);
}

// Walks the segments up to the first frame header. Returns 0 with both sizes set, or 1 with
// neither written. The caller owns and closes the stream.
int ProbeFrame(FILE* in, int* width, int* height) {
  if (std::fgetc(in) != 0xFF || std::fgetc(in) != 0xD8) {
    PROBE_LOG("Not Jpeg File\n");
    return 1;
  }
  for (;;) {
    int marker = 0, fill = 0;
    // Reads past fill bytes: FF FF C0 leaves fill at 2 and marker at 0xC0. Seven FF bytes in a row
    // end the loop with fill at 7, which is rejected below.
    for (; fill < 7; fill++) {
      marker = std::fgetc(in);
      if (marker != 0xFF) break;
    }
    if (marker == EOF) {
      PROBE_LOG("End of file\n");
      return 1;
    }
    if (fill >= 7) {
      PROBE_LOG("too many padding bytes\n");
      return 1;
    }
    if (marker == 0xD9) {
      PROBE_LOG("No image in jpeg!\n");
      return 1;
    }
    const int hi = std::fgetc(in), lo = std::fgetc(in);
    // The length is stored high byte first and includes itself, so 00 11 means 17 bytes, of which
    // 15 follow. A missing byte gives 0 and fails the next test.
    const int length = (hi == EOF || lo == EOF) ? 0 : (hi << 8) | lo;
    if (length < 2) {
      PROBE_LOG("invalid marker %d\n", marker);
      return 1;
    }
    if (meta::IsSofMarker(uint32_t(marker))) {
      if (length < 7) {
        PROBE_LOG("Section error length\n");
        return 1;
      }
      uint8_t segment[7];  // the length, precision, height and width are all that is needed
      segment[0] = uint8_t(hi);
      segment[1] = uint8_t(lo);
      // Five bytes follow the length: one of precision, two of height, two of width. Height comes
      // before width, at offsets 3 and 5.
      if (std::fread(segment + 2, 1, 5, in) != 5) {
        PROBE_LOG("Premature end of file?\n");
        return 1;
      }
      *height = Get16m(segment + 3);
      *width = Get16m(segment + 5);
      return 0;
    }
    if (marker != 0xDA && marker != 0xE0 && marker != 0xE1 && marker != 0xFE && trace_levels[0] >= 5) {
      MSG_TRACE_NAMED(0, 5, "Src/corv_jpeg_meta", "Corv_ImageUtil_GetResFromSections",
                      "Jpeg section marker 0x%02x size %d\n", marker, length);
    }
    // Two of the length bytes are already consumed. Seeking beyond the end of a file normally
    // succeeds, so a cut-off segment shows up as EOF at the next marker read.
    if (std::fseek(in, length - 2, SEEK_CUR) != 0) {
      PROBE_LOG("End of file\n");
      return 1;
    }
  }
}

}  // namespace

extern "C" {

// Frees nothing, so it is for a fresh record; one that already owns data goes through
// Corv_ImageUtil_CleanSection_t.
void Corv_ImageUtil_InitSection_t(Section_t* record) {
  if (!record) return;
  record->data = nullptr;
  record->type = 0;
  record->size = 0;
}

void Corv_ImageUtil_CleanSection_t(Section_t* record) {
  if (!record) return;
  std::free(record->data);
  // Clearing the pointer after the free makes a second clean harmless.
  Corv_ImageUtil_InitSection_t(record);
}

// The record must be initialised first, because CopySection frees whatever its data points to. The
// caller then owns the copy.
int Corv_ImageUtil_getMeta(const char* path, Section_t* record) {
  if (!record || !Load(path, kLoadForRead)) return 0;
  Section_t* app1 = FindExifSection();
  return app1 ? CopySection(record, app1) : 0;
}

// record->type is the search key on entry. If nothing matches, the record stays as it was.
int Corv_ImageUtil_GetSection(const char* path, Section_t* record) {
  if (!record || !Load(path, kLoadForRead)) return 0;
  Section_t* found = FindSection(record->type);
  return found ? CopySection(record, found) : 0;
}

// The record's type is copied into the slot and later written as the marker byte, so it has to be
// 0xE1.
int Corv_ImageUtil_setMeta(const char* path, const Section_t* record) { return ReplaceAndSave(path, 0xE1, record); }

// Replaces the first held section of the record's type. For 0xE1 that may be an XMP segment,
// whereas Corv_ImageUtil_setMeta goes by the Exif signature.
int Corv_ImageUtil_SetSection(const char* path, const Section_t* record) {
  if (!record) return 0;
  if (!WellFormedSegment(record) || !Load(path, kLoadForChange) || !ModifySection(record->type, record)) return 0;
  return SaveImageInfo() ? 1 : 0;
}

int Corv_ImageUtil_getRawTag(const char* path, int tag, void* out, unsigned int outSize) {
  if (!Load(path, kLoadForRead)) return 0;
  ParseHeldExif();
  return GetTagValue(tag, out, outSize);
}

int Corv_ImageUtil_setRawTag(const char* path, int tag, const void* in) {
  if (!Load(path, kLoadForChange)) return 0;
  ParseHeldExif();
  if (!ModifyTag(tag, in)) return 0;
  return SaveImageInfo() ? 1 : 0;
}

// A known id returns 1 even when the file has no such field, and then out is not written; give it
// a starting value to tell the cases apart.
int Corv_ImageUtil_GetMarker(const char* path, int id, void* out) {
  if (!Load(path, kLoadForRead)) return 0;
  return GetMarkerValue(id, out);
}

int Corv_ImageUtil_SetMarker(const char* path, int id, const void* in) {
  if (!Load(path, kLoadForChange)) return 0;
  if (!ModifyMarker(id, in)) return 0;
  return SaveImageInfo() ? 1 : 0;
}

// A null record skips the parse and hands back the list as it stands. The result points at the
// shared ExifSect, not at a copy, so a later parse changes what the caller sees.
uintptr_t Corv_ImageUtil_GetTagList(Section_t* record, ExifTagList** out) {
  if (record) {
    if (record->type != 0xE1) return 225;
    process_EXIF(record->data, record->size);
  }
  if (out) *out = &ExifSect;
  return reinterpret_cast<uintptr_t>(&ExifSect);
}

int Corv_ImageUtil_SetTag(Section_t* record, const ExifTag_t* tag) {
  if (record) {
    if (record->type != 0xE1) return 0;
    process_EXIF(record->data, record->size);
  }
  return SetTag_L(nullptr, tag);
}

int Corv_ImageUtil_GetTag(void* /*ignored*/, ExifTag_t* tag) { return GetTag_L(nullptr, tag); }

// Returns 0 on success, 1 if the stream holds no usable frame header, and 5 for a null argument or
// a file that cannot be opened.
int Corv_ImageUtil_GetResFromSections(const char* path, int* width, int* height) {
  if (!path) {
    AssertLine(__LINE__, "strfileName!=((void *)0)");
    return 5;
  }
  if (!width) {
    AssertLine(__LINE__, "width!=((void *)0)");
    return 5;
  }
  if (!height) {
    AssertLine(__LINE__, "height!=((void *)0)");
    return 5;
  }
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    PROBE_LOG("Open file error\n");
    return 5;
  }
  const int result = ProbeFrame(in, width, height);
  std::fclose(in);
  return result;
}

}  // extern "C"
