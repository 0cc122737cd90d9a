// EXIF generation: writes the tag list (with its changes) out as a fresh APP1 section in the byte
// order of the parsed block. Every value gets a new place: each directory is followed by its
// values, a sub-directory is placed where its pointer entry is met, IFD1 comes after the main
// directories and the thumbnail after all of IFD1's values.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"

namespace {

constexpr uint32_t kMaxSection = 65535;  // the length field of one segment

struct Directory {
  std::vector<ExifTagNode*> nodes;
  uint32_t position = 0;  // from the TIFF header
  bool placed = false;
};

int SubDirectory(int tag) {
  switch (tag) {
    case 0x8769: return DIR_EXIF;
    case 0x8825: return DIR_GPS;
    case 0xA005: return DIR_INTEROP;
    default: return -1;
  }
}

struct Layout {
  Directory dirs[5];
  uint32_t offset = 8;  // running layout offset: after the TIFF header
  uint32_t ifd1 = 0;

  void Place(int kind) {
    Directory& d = dirs[kind];
    d.placed = true;
    d.position = offset;
    offset += 2 + 12 * uint32_t(d.nodes.size()) + 4;
    for (ExifTagNode* n : d.nodes) {
      if (n->ByteCount > 4) {
        n->Offset = offset;
        offset += uint32_t(n->ByteCount);
      } else {
        n->Offset = 0;
      }
      const int sub = SubDirectory(n->Tag);
      if (sub < 0) continue;
      if (!dirs[sub].placed) {
        Put32u(n->Value, offset);
        Place(sub);
      } else {
        Put32u(n->Value, dirs[sub].position);
      }
    }
  }
};

void PutNumber(ExifTagNode* n, uint32_t value) {
  if (n->Format == FMT_USHORT || n->Format == FMT_SSHORT) Put16u(n->Value, int(value));
  else Put32u(n->Value, value);
}

void WriteDirectory(uint8_t* tiff, const Directory& d, uint32_t link) {
  uint8_t* at = tiff + d.position;
  Put16u(at, int(d.nodes.size()));
  at += 2;
  for (const ExifTagNode* n : d.nodes) {
    Put16u(at, n->Tag);
    Put16u(at + 2, n->Format);
    const int size = n->Format >= 1 && n->Format <= 12 ? BytesPerFormat[n->Format] : 1;
    Put32u(at + 4, uint32_t(n->ByteCount / size));
    if (n->ByteCount > 4) {
      std::memcpy(tiff + n->Offset, n->Value, size_t(n->ByteCount));
      Put32u(at + 8, n->Offset);
    } else {
      std::memcpy(at + 8, n->Value, 4);
    }
    at += 12;
  }
  Put32u(at, link);
}

}  // namespace

extern "C" {

Section_t* Generate_EXIF(void) {
  Layout layout;
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) layout.dirs[n->Dir].nodes.push_back(n);
  layout.Place(DIR_IFD0);
  unsigned thumbSize = 0;
  const uint8_t* thumb = ExifThumbnail(&thumbSize);
  uint32_t thumbAt = 0;
  if (!layout.dirs[DIR_IFD1].nodes.empty() && !layout.dirs[DIR_IFD1].placed) {
    layout.ifd1 = layout.offset;
    layout.Place(DIR_IFD1);
    for (ExifTagNode* n : layout.dirs[DIR_IFD1].nodes) {
      if (thumb && n->Tag == 0x0201) {
        thumbAt = layout.offset;
        PutNumber(n, thumbAt);
      }
    }
    if (thumbAt) {
      for (ExifTagNode* n : layout.dirs[DIR_IFD1].nodes) {
        if (n->Tag == 0x0202) PutNumber(n, thumbSize);  // the copy may have been cut to the block
      }
      layout.offset += thumbSize;
    }
  }
  // Two length bytes and "Exif\0\0" before the TIFF data, 8 spare bytes after it.
  const uint64_t size = uint64_t(layout.offset) + 16;
  if (size >= kMaxSection) {
    ErrFatal("Exif block too large for one segment");
    return nullptr;
  }
  Section_t* record = static_cast<Section_t*>(std::malloc(sizeof(Section_t)));
  uint8_t* data = record ? static_cast<uint8_t*>(std::calloc(size, 1)) : nullptr;
  if (!data) {
    ErrFatal("Could not allocate memory");
    std::free(record);
    return nullptr;
  }
  record->data = data;
  record->type = 0xE1;
  record->size = uint32_t(size);
  Put16m(data, int(size));
  std::memcpy(data + 2, "Exif\0\0", 6);
  uint8_t* tiff = data + 8;
  std::memcpy(tiff, ExifIsBigEndian() ? "MM" : "II", 2);
  Put16u(tiff + 2, 42);
  Put32u(tiff + 4, 8);
  for (int kind = DIR_IFD0; kind <= DIR_IFD1; kind++) {
    if (layout.dirs[kind].placed) {
      WriteDirectory(tiff, layout.dirs[kind], kind == DIR_IFD0 ? layout.ifd1 : 0);
    }
  }
  if (thumbAt) std::memcpy(tiff + thumbAt, thumb, thumbSize);
  return record;
}

}  // extern "C"
