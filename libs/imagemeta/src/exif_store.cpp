// The EXIF tag store: parses an EXIF APP1 section into the tag list (every entry, for generating
// the block again), the table of 99 known tags (values changed in place) and the camera fields of
// ImageInfo. Every offset from the block is checked against the block before it is followed.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"

// Bytes per value, indexed by the format code from a directory entry. Codes 1 to 12 are valid, and
// the 0 at index 0 makes ForEachNumber yield no values. Three values of a 2-byte format take 6
// bytes, more than the 4 an entry holds, so they are stored elsewhere in the block.
const int BytesPerFormat[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Next is the first node and Prev the last; both are null when the list is empty. The list owns
// its nodes and their Value buffers, which stay in the block's byte order, not the machine's.
ExifTagList ExifSect = {nullptr, nullptr, 0, 0};
// Derived from the list by Recount, so they must be refreshed after nodes are linked or unlinked.
int Ifd0Count = 0, ExifIfdCount = 0, GpsIfdCount = 0, InteropIfdCount = 0, Ifd1Count = 0;

namespace {

// Lookups scan from the top, so the rows need no particular order. Format, ByteCount and Value are
// filled by ScanExifDir, and Value points into the parsed block itself, not to a copy, so the
// block must outlive its use here. When a tag occurs in several directories, the entry parsed last
// holds the row. The closing 0xFFFF row lies outside FindTag's range.
TagTableRow TagTable[meta::kTagRows + 1] = {
    {0x0001, "InteropIndex", 0, 0, nullptr}, {0x0002, "InteropVersion", 0, 0, nullptr},
    {0x0100, "ImageWidth", 0, 0, nullptr}, {0x0101, "ImageLength", 0, 0, nullptr},
    {0x0102, "BitsPerSample", 0, 0, nullptr}, {0x0103, "Compression", 0, 0, nullptr},
    {0x0106, "PhotometricInterpretation", 0, 0, nullptr}, {0x010A, "FillOrder", 0, 0, nullptr},
    {0x010D, "DocumentName", 0, 0, nullptr}, {0x010E, "ImageDescription", 0, 0, nullptr},
    {0x010F, "Make", 0, 0, nullptr}, {0x0110, "Model", 0, 0, nullptr},
    {0x0111, "StripOffsets", 0, 0, nullptr}, {0x0112, "Orientation", 0, 0, nullptr},
    {0x0115, "SamplesPerPixel", 0, 0, nullptr}, {0x0116, "RowsPerStrip", 0, 0, nullptr},
    {0x0117, "StripByteCounts", 0, 0, nullptr}, {0x011A, "XResolution", 0, 0, nullptr},
    {0x011B, "YResolution", 0, 0, nullptr}, {0x011C, "PlanarConfiguration", 0, 0, nullptr},
    {0x0128, "ResolutionUnit", 0, 0, nullptr}, {0x012D, "TransferFunction", 0, 0, nullptr},
    {0x0131, "Software", 0, 0, nullptr}, {0x0132, "DateTime", 0, 0, nullptr},
    {0x013B, "Artist", 0, 0, nullptr}, {0x013E, "WhitePoint", 0, 0, nullptr},
    {0x013F, "PrimaryChromaticities", 0, 0, nullptr}, {0x0156, "TransferRange", 0, 0, nullptr},
    {0x0200, "JPEGProc", 0, 0, nullptr}, {0x0201, "ThumbnailOffset", 0, 0, nullptr},
    {0x0202, "ThumbnailLength", 0, 0, nullptr}, {0x0211, "YCbCrCoefficients", 0, 0, nullptr},
    {0x0212, "YCbCrSubSampling", 0, 0, nullptr}, {0x0213, "YCbCrPositioning", 0, 0, nullptr},
    {0x0214, "ReferenceBlackWhite", 0, 0, nullptr}, {0x1001, "RelatedImageWidth", 0, 0, nullptr},
    {0x1002, "RelatedImageLength", 0, 0, nullptr}, {0x828D, "CFARepeatPatternDim", 0, 0, nullptr},
    {0x828E, "CFAPattern", 0, 0, nullptr}, {0x828F, "BatteryLevel", 0, 0, nullptr},
    {0x8298, "Copyright", 0, 0, nullptr}, {0x829A, "ExposureTime", 0, 0, nullptr},
    {0x829D, "FNumber", 0, 0, nullptr}, {0x83BB, "IPTC/NAA", 0, 0, nullptr},
    {0x8769, "ExifOffset", 0, 0, nullptr}, {0x8773, "InterColorProfile", 0, 0, nullptr},
    {0x8822, "ExposureProgram", 0, 0, nullptr}, {0x8824, "SpectralSensitivity", 0, 0, nullptr},
    {0x8825, "GPS Dir offset", 0, 0, nullptr}, {0x8827, "ISOSpeedRatings", 0, 0, nullptr},
    {0x8828, "OECF", 0, 0, nullptr}, {0x9000, "ExifVersion", 0, 0, nullptr},
    {0x9003, "DateTimeOriginal", 0, 0, nullptr}, {0x9004, "DateTimeDigitized", 0, 0, nullptr},
    {0x9101, "ComponentsConfiguration", 0, 0, nullptr}, {0x9102, "CompressedBitsPerPixel", 0, 0, nullptr},
    {0x9201, "ShutterSpeedValue", 0, 0, nullptr}, {0x9202, "ApertureValue", 0, 0, nullptr},
    {0x9203, "BrightnessValue", 0, 0, nullptr}, {0x9204, "ExposureBiasValue", 0, 0, nullptr},
    {0x9205, "MaxApertureValue", 0, 0, nullptr}, {0x9206, "SubjectDistance", 0, 0, nullptr},
    {0x9207, "MeteringMode", 0, 0, nullptr}, {0x9208, "LightSource", 0, 0, nullptr},
    {0x9209, "Flash", 0, 0, nullptr}, {0x920A, "FocalLength", 0, 0, nullptr},
    {0x927C, "MakerNote", 0, 0, nullptr}, {0x9286, "UserComment", 0, 0, nullptr},
    {0x9290, "SubSecTime", 0, 0, nullptr}, {0x9291, "SubSecTimeOriginal", 0, 0, nullptr},
    {0x9292, "SubSecTimeDigitized", 0, 0, nullptr}, {0xA000, "FlashPixVersion", 0, 0, nullptr},
    {0xA001, "ColorSpace", 0, 0, nullptr}, {0xA002, "ExifImageWidth", 0, 0, nullptr},
    {0xA003, "ExifImageLength", 0, 0, nullptr}, {0xA004, "RelatedAudioFile", 0, 0, nullptr},
    {0xA005, "InteroperabilityOffset", 0, 0, nullptr}, {0xA20B, "FlashEnergy", 0, 0, nullptr},
    {0xA20C, "SpatialFrequencyResponse", 0, 0, nullptr}, {0xA20E, "FocalPlaneXResolution", 0, 0, nullptr},
    {0xA20F, "FocalPlaneYResolution", 0, 0, nullptr}, {0xA210, "FocalPlaneResolutionUnit", 0, 0, nullptr},
    {0xA214, "SubjectLocation", 0, 0, nullptr}, {0xA215, "ExposureIndex", 0, 0, nullptr},
    {0xA217, "SensingMethod", 0, 0, nullptr}, {0xA300, "FileSource", 0, 0, nullptr},
    {0xA301, "SceneType", 0, 0, nullptr}, {0xA302, "CFA Pattern", 0, 0, nullptr},
    {0xA401, "CustomRendered", 0, 0, nullptr}, {0xA402, "ExposureMode", 0, 0, nullptr},
    {0xA403, "WhiteBalance", 0, 0, nullptr}, {0xA404, "DigitalZoomRatio", 0, 0, nullptr},
    {0xA405, "FocalLengthIn35mmFilm", 0, 0, nullptr}, {0xA406, "SceneCaptureType", 0, 0, nullptr},
    {0xA407, "GainControl", 0, 0, nullptr}, {0xA408, "Contrast", 0, 0, nullptr},
    {0xA409, "Saturation", 0, 0, nullptr}, {0xA40A, "Sharpness", 0, 0, nullptr},
    {0xA40C, "SubjectDistanceRange", 0, 0, nullptr}, {0xFFFF, "NULL", 0, 0, nullptr}};

// Set by process_EXIF from the "II" or "MM" marker and used by Get16u, Get32u and the lower-case
// Put functions. The list values are kept in this order, so changing it while a list exists would
// make them read wrongly.
int BigEndianExif = 0;

// Heap copy owned by this store and separate from the block. ScanExifDir frees the old one before
// it takes another.
uint8_t* ThumbnailCopy = nullptr;
uint32_t ThumbnailOffset = 0;
uint32_t ThumbnailSize = 0;

// What one parse remembers besides the list.
struct ParseState {
  // Offsets in the block count from here, 8 bytes into the section, after the two length bytes and
  // the six of "Exif\0\0".
  uint8_t* base = nullptr;  // TIFF header
  uint32_t length = 0;      // TIFF data length
  // Feeds only the size printed at the end of process_EXIF when ShowTags is set.
  uint32_t dataEnd = 0;     // end of the data referred to so far
  // Also the mark that an orientation was seen: the first one parsed wins, so the thumbnail's
  // directory can't replace that of the main image.
  const uint8_t* orientationAt = nullptr;
  int orientationFormat = 0;
  double focalPlaneXRes = 0, focalPlaneUnits = 0;
  // The larger of the two EXIF image dimensions, so the sensor calculation uses the long side for
  // portrait pictures too.
  int largestWidth = 0;
  std::set<uint32_t> walked;  // directory offsets already walked (loops)
};
ParseState P;

// Storage behind ImageInfo.CameraMake and CameraModel. The text in the block may lack a
// terminator, so those pointers refer to these strings and change with the next assignment.
std::string MakeText, ModelText;

void FreeList() {
  ExifTagNode* n = ExifSect.Next;
  while (n) {
    // The successor is read before the node is freed. Nodes and values are released with free(),
    // so both must come from the malloc family.
    ExifTagNode* next = n->Next;
    std::free(n->Value);
    std::free(n);
    n = next;
  }
  ExifSect = ExifTagList{nullptr, nullptr, 0, 0};
}

// Appending keeps parse order: a sub-directory's entries come directly after the entry that points
// to it, since ScanExifDir descends as soon as that entry is linked.
void LinkTail(ExifTagNode* n) {
  n->Next = nullptr;
  n->Prev = ExifSect.Prev;
  if (ExifSect.Prev) ExifSect.Prev->Next = n; else ExifSect.Next = n;
  ExifSect.Prev = n;
  ExifSect.Count++;
}

void LinkBefore(ExifTagNode* at, ExifTagNode* n) {
  n->Next = at;
  n->Prev = at->Prev;
  // Without a predecessor the new node becomes the list head. LinkAfter does the same for the
  // tail.
  if (at->Prev) at->Prev->Next = n; else ExifSect.Next = n;
  at->Prev = n;
  ExifSect.Count++;
}

void LinkAfter(ExifTagNode* at, ExifTagNode* n) {
  n->Prev = at;
  n->Next = at->Next;
  if (at->Next) at->Next->Prev = n; else ExifSect.Prev = n;
  at->Next = n;
  ExifSect.Count++;
}

// Detaches the node without freeing it; the caller still owns it and its value.
void Unlink(ExifTagNode* n) {
  if (n->Prev) n->Prev->Next = n->Next; else ExifSect.Next = n->Next;
  if (n->Next) n->Next->Prev = n->Prev; else ExifSect.Prev = n->Prev;
  ExifSect.Count--;
}

// The directory counts are those of the entries linked, so the generator's walk always matches.
void Recount() {
  // Indexed by the DIR_ constants, so each node's Dir has to stay within 0 to 4.
  int counts[5] = {0, 0, 0, 0, 0};
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) counts[n->Dir]++;
  Ifd0Count = counts[DIR_IFD0];
  ExifIfdCount = counts[DIR_EXIF];
  GpsIfdCount = counts[DIR_GPS];
  InteropIfdCount = counts[DIR_INTEROP];
  Ifd1Count = counts[DIR_IFD1];
}

// Copies text of at most `max` bytes from a value of `size` bytes, terminated.
void CopyText(char* out, size_t outSize, const uint8_t* value, size_t size, size_t max) {
  size_t n = 0;
  // Stops at the end of the value, the limit, the last free byte of the buffer or a zero byte,
  // whichever comes first. One byte is kept for the terminator, so outSize must be at least 1.
  while (n < size && n < max && n + 1 < outSize && value[n]) {
    out[n] = static_cast<char>(value[n]);
    n++;
  }
  out[n] = 0;
}

void TakeComment(const uint8_t* value, int byteCount) {
  // Works on a copy because the trimming below writes into the text, and the block must stay as it
  // was read.
  std::vector<uint8_t> text(value, value + byteCount);
  for (int a = byteCount - 1; a >= 0 && text[a] == ' '; a--) text[a] = 0;
  size_t from = 0;
  // Skips a leading "ASCII" code and its padding. With "ASCII", three zero bytes and "Hi", the
  // search over positions 5 to 9 stops at 8 and "Hi" is copied. If those positions hold nothing
  // but zeros and spaces, the comment is left as it was.
  if (byteCount >= 5 && std::memcmp(text.data(), "ASCII", 5) == 0) {
    from = SIZE_MAX;
    for (int a = 5; a < 10 && a < byteCount; a++) {
      if (text[a] != 0 && text[a] != ' ') {
        from = size_t(a);
        break;
      }
    }
    if (from == SIZE_MAX) return;
  }
  CopyText(ImageInfo.Comments, sizeof ImageInfo.Comments, text.data() + from, text.size() - from, 199);
}

void TakeDate(const uint8_t* value, int byteCount, bool original) {
  // The original date replaces whatever is there; the other date tags only fill a field that
  // doesn't begin with a digit yet. The outcome therefore doesn't depend on whether the original
  // date comes before or after them.
  if (original || !(ImageInfo.DateTime[0] >= '0' && ImageInfo.DateTime[0] <= '9')) {
    CopyText(ImageInfo.DateTime, sizeof ImageInfo.DateTime, value, size_t(byteCount), 19);
  }
  if (ImageInfo.numDateTimeTags >= 10) {
    ErrNonfatal("More than %d date fields!  This is nuts", 10, 0);
    return;
  }
  // Keeps pointers into the block, one per date field, so they are valid only as long as the block
  // is.
  ImageInfo.DateTimeOffsets[ImageInfo.numDateTimeTags++] = value;
}

// Numbers from the block as integers, clamped (a cast of an out-of-range double is undefined).
int ToInt(double v) {
  // The negated comparison also catches NaN, which compares false with everything, and turns it
  // into INT_MIN. ToU32 uses the same form to turn NaN into 0.
  if (!(v > INT_MIN)) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return int(v);
}
float ToFloat(double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return float(v);
}
uint32_t ToU32(double v) {
  if (!(v > 0)) return 0;
  if (v > 4294967295.0) return UINT32_MAX;
  return uint32_t(v);
}

// The tag's meaning in ImageInfo; `held` is the value inside the block.
void TakeTag(int tag, int format, int byteCount, const uint8_t* held) {
  // A count of 0 holds no number: nothing is read beyond the value.
  const double v = byteCount >= BytesPerFormat[format] ? ConvertAnyFormat(held, format) : 0;
  switch (tag) {
    case 0x010F:
      MakeText.assign(reinterpret_cast<const char*>(held), strnlen(reinterpret_cast<const char*>(held), byteCount));
      ImageInfo.CameraMake = MakeText.c_str();
      break;
    case 0x0110:
      ModelText.assign(reinterpret_cast<const char*>(held), strnlen(reinterpret_cast<const char*>(held), byteCount));
      ImageInfo.CameraModel = ModelText.c_str();
      break;
    case 0x0112:
      // A later orientation entry, such as one in IFD1, is ignored.
      if (P.orientationAt) break;
      P.orientationAt = held;
      P.orientationFormat = format;
      ImageInfo.Orientation = ToInt(v);
      if (ImageInfo.Orientation < 1 || ImageInfo.Orientation > 8) {
        ErrNonfatal("Undefined rotation value %d", ImageInfo.Orientation, 0);
        ImageInfo.Orientation = 0;
      }
      break;
    case 0x9003: TakeDate(held, byteCount, true); break;
    case 0x0132:
    case 0x9004: TakeDate(held, byteCount, false); break;
    case 0x829A: ImageInfo.ExposureTime = ToFloat(v); break;
    case 0x829D: ImageInfo.ApertureFNumber = ToFloat(v); break;
    case 0x9201:
      // The value is a base-2 logarithm: time = 2^-v, so v = 5 gives 1/32 s. It is used only while
      // no exposure time is known; tag 0x829A assigns without a check, so the direct value wins in
      // either order.
      if (ImageInfo.ExposureTime == 0) ImageInfo.ExposureTime = ToFloat(1 / std::exp(v * std::log(2.0)));
      break;
    case 0x9202:
    case 0x9205:
      // F-number = 2^(v/2), so v = 4 gives F4. Like the shutter speed, this is only a fallback for
      // the direct tag 0x829D.
      if (ImageInfo.ApertureFNumber == 0) ImageInfo.ApertureFNumber = ToFloat(std::exp(v * std::log(2.0) * 0.5));
      break;
    case 0x9204: ImageInfo.ExposureBias = ToFloat(v); break;
    case 0x9206: ImageInfo.Distance = ToFloat(v); break;
    case 0x9207: ImageInfo.MeteringMode = ToInt(v); break;
    case 0x9208: ImageInfo.LightSource = ToInt(v); break;
    case 0x9209: ImageInfo.FlashUsed = ToInt(v); break;
    case 0x920A: ImageInfo.FocalLength = ToFloat(v); break;
    case 0x9286: TakeComment(held, byteCount); break;
    case 0x8822: ImageInfo.ExposureProgram = ToInt(v); break;
    case 0x8827:
      ImageInfo.ISOequivalent = ToInt(v);
      // Small numbers are taken as a coded scale: 2 becomes 400, while 100 stays. Zero remains
      // zero, so tag 0xA215 can still supply a value. The lower bound keeps the multiplication
      // from overflowing on large negative input.
      if (ImageInfo.ISOequivalent < 50 && ImageInfo.ISOequivalent > INT_MIN / 200) ImageInfo.ISOequivalent *= 200;
      break;
    case 0xA215:
      if (ImageInfo.ISOequivalent == 0) ImageInfo.ISOequivalent = ToInt(v);
      break;
    case 0xA002:
    case 0xA003:
      if (ToInt(v) > P.largestWidth) P.largestWidth = ToInt(v);
      break;
    case 0xA20E: P.focalPlaneXRes = v; break;
    case 0xA210:
      // Millimetres per resolution unit: inch, centimetre, millimetre and micrometre. An unknown
      // code leaves the earlier value, which is 0 at the start of a parse.
      switch (ToInt(v)) {
        case 1:
        case 2: P.focalPlaneUnits = 25.4; break;
        case 3: P.focalPlaneUnits = 10; break;
        case 4: P.focalPlaneUnits = 1; break;
        case 5: P.focalPlaneUnits = 0.001; break;
        default: break;
      }
      break;
    case 0xA402: ImageInfo.ExposureMode = ToInt(v); break;
    case 0xA403: ImageInfo.Whitebalance = ToInt(v); break;
    case 0xA404: ImageInfo.DigitalZoomRatio = ToFloat(v); break;
    case 0xA405: ImageInfo.FocalLength35mmEquiv = ToInt(v) & 0xFFFF; break;
    default: break;
  }
}

void Indent(int level) {
  for (int i = 0; i < level; i++) std::printf("    ");
}

// Walks one directory: checks its bounds, copies each entry into the list, points the matching
// table row at the value in the block, passes the value to TakeTag and descends at pointer
// entries. After the entries it follows the link to the next directory and then takes the
// thumbnail. Offsets are relative to P.base, and `dir` is recorded in each node.
void ScanExifDir(uint32_t dirOffset, int level, int dir) {
  if (level > 4) {
    ErrNonfatal("Maximum directory nesting exceeded (corrupt exif header)", 0, 0);
    return;
  }
  // The sum is formed in 64 bits, so an offset near the 32-bit limit can't wrap round and pass the
  // check.
  if (uint64_t(dirOffset) + 2 > P.length) {
    ErrNonfatal("Illegally sized directory", 0, 0);
    return;
  }
  // The set covers the whole parse, not just the current chain of calls, so a directory that two
  // entries point to is read only once.
  if (!P.walked.insert(dirOffset).second) {
    ErrNonfatal("Directory loop in exif header", 0, 0);
    return;
  }
  uint8_t* const start = P.base + dirOffset;
  const int n = Get16u(start);
  // End of the entries, where the 4-byte link follows. A directory at offset 8 with 2 entries ends
  // at 8 + 2 + 24 = 34.
  const uint64_t end = uint64_t(dirOffset) + 2 + 12ull * n;
  bool hasLink = true;
  if (end + 4 > P.length) {
    // A block that ends right after the entries, or two bytes later, has no room for a link; its
    // entries are still read.
    if (end == P.length || end + 2 == P.length) {
      hasLink = false;
    } else {
      ErrNonfatal("Illegally sized directory", 0, 0);
      return;
    }
  }
  if (ShowTags) std::printf("(dir has %d entries)\n", n);
  uint32_t thumbOffset = 0, thumbSize = 0;
  for (int i = 0; i < n; i++) {
    uint8_t* entry = start + 2 + 12 * i;
    const int tag = Get16u(entry);
    const int format = Get16u(entry + 2);
    const uint32_t count = Get32u(entry + 4);
    if (format < 1 || format > 12) {
      ErrNonfatal("Illegal number format %d for tag %04x", format, tag);
      // An unknown format gives up the remaining entries of this directory, whereas a bad value
      // pointer further down costs only its own entry. The link and any thumbnail found so far are
      // still handled.
      break;
    }
    const uint64_t byteCount = uint64_t(count) * BytesPerFormat[format];
    uint8_t* held = entry + 8;
    uint32_t valueOffset = 0;
    // Values of up to 4 bytes sit in the entry's last field; for larger ones that field holds the
    // offset of the value.
    if (byteCount > 4) {
      valueOffset = Get32u(entry + 8);
      if (uint64_t(valueOffset) + byteCount > P.length) {
        ErrNonfatal("Illegal value pointer for tag %04x", tag, 0);
        continue;
      }
      held = P.base + valueOffset;
      if (valueOffset + byteCount > P.dataEnd) P.dataEnd = uint32_t(valueOffset + byteCount);
    }
    const int bc = int(byteCount);
    ExifTagNode* node = static_cast<ExifTagNode*>(std::calloc(1, sizeof(ExifTagNode)));
    // At least 4 bytes even for shorter values: Generate_EXIF copies four bytes for an inline
    // value and writes a 4-byte offset into the values of pointer entries.
    uint8_t* value = node ? static_cast<uint8_t*>(std::calloc(bc > 4 ? bc : 4, 1)) : nullptr;
    if (!value) {
      std::free(node);
      std::printf("memory overflow..\n");
      return;
    }
    std::memcpy(value, held, bc > 4 ? bc : 4);
    node->Tag = uint16_t(tag);
    node->Format = format;
    node->ByteCount = bc;
    node->Offset = valueOffset;
    node->Value = value;
    node->Dir = dir;
    // The row refers to the block so that ModifyTag can change it in place, while the list node
    // has its own copy. A change made through one is not seen through the other.
    if (TagTableRow* row = FindTag(tag)) {
      row->Format = format;
      row->ByteCount = bc;
      row->Value = held;
    }
    LinkTail(node);
    if (ShowTags) {
      Indent(level);
      if (const char* name = meta::TagName(tag)) std::printf("    %s = ", name);
      else std::printf("    Unknown Tag %04x Value = ", tag);
      meta::PrintValue(value, format, bc, true);
    }
    TakeTag(tag, format, bc, held);
    // An entry with a count of 0 is legal but has no number to convert.
    const bool hasNumber = bc >= BytesPerFormat[format];
    if (tag == 0x0201 && hasNumber) thumbOffset = ToU32(ConvertAnyFormat(held, format));
    if (tag == 0x0202 && hasNumber) thumbSize = ToU32(ConvertAnyFormat(held, format));

    int sub = -1;
    const char* bad = nullptr;
    const char* title = nullptr;
    if (tag == 0x8769) sub = DIR_EXIF, bad = "Illegal exif  offset directory link", title = "    Exif Dir:";
    if (tag == 0x8825) sub = DIR_GPS, bad = "Illegal gps offset directory link", title = "    GPS Dir:";
    if (tag == 0xA005) sub = DIR_INTEROP, bad = "Illegal interop offset directory link", title = "    Interop Dir:";
    // Get32u reads the target whatever the entry's format; `held` has four readable bytes even for
    // a short value, because the entry's value field is that wide.
    if (sub >= 0) {
      const uint32_t target = Get32u(held);
      if (uint64_t(target) + 2 > P.length) {
        ErrNonfatal(bad, 0, 0);
      } else {
        if (ShowTags) {
          Indent(level);
          std::printf("%s", title);
        }
        // Descending here, before the next entry, puts the sub-directory's nodes directly behind
        // their pointer node.
        ScanExifDir(target, level + 1, sub);
      }
    }
  }
  if (hasLink) {
    const uint32_t link = Get32u(P.base + end);
    if (link) {
      if (uint64_t(link) + 2 > P.length) {
        ErrNonfatal("Illegal subdirectory link", 0, 0);
      } else {
        if (ShowTags) {
          Indent(level);
          std::printf("    Continued directory ");
        }
        // Whatever a link leads to is filed as IFD1, the thumbnail's directory, and FindListTag
        // leaves those entries out.
        ScanExifDir(link, level + 1, DIR_IFD1);
      }
    }
  }
  // Offset and length must come from the same directory, as both are locals of this call. An
  // offset equal to the block length passes and gives an empty thumbnail.
  if (thumbOffset && thumbSize && thumbOffset <= P.length) {
    // A thumbnail running past the block is cut at its end.
    const uint32_t size = std::min<uint32_t>(thumbSize, P.length - thumbOffset);
    std::free(ThumbnailCopy);
    ThumbnailCopy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (ThumbnailCopy) {
      if (size) std::memcpy(ThumbnailCopy, P.base + thumbOffset, size);
      ThumbnailOffset = thumbOffset;
      ThumbnailSize = size;
      ImageInfo.ThumbnailPointer = P.base + thumbOffset;
      ImageInfo.ThumbnailSize = uint16_t(size);
      if (ShowTags) std::printf("Thumbnail size: %d bytes\n", int(size));
    } else {
      ThumbnailSize = 0;
    }
  }
}

// Native numbers (caller's side) <-> the block's byte order, up to 16 values of `format`.
template <typename Encode>
void ForEachNumber(int format, int byteCount, Encode encode) {
  const int size = BytesPerFormat[format];
  // Only whole values count: 7 bytes of a 2-byte format give 3 values, and the odd byte is not
  // visited.
  int values = size ? byteCount / size : 0;
  if (values > 16) values = 16;
  for (int i = 0; i < values; i++) encode(i, size);
}

// These formats are byte sequences, copied without regard to byte order.
bool IsText(int format) { return format == FMT_STRING || format == FMT_UNDEFINED; }

// Decodes values held in the block's order into native numbers in `out` (capacity outSize).
void DecodeValue(void* out, unsigned outSize, const uint8_t* held, int format, int byteCount) {
  uint8_t* o = static_cast<uint8_t*>(out);
  if (IsText(format)) {
    // The copy is cut to the caller's buffer. A string that fills all n bytes gets no terminator;
    // a shorter one is padded with zeros.
    const unsigned n = std::min<unsigned>(unsigned(byteCount), outSize);
    if (format == FMT_STRING) {
      std::strncpy(reinterpret_cast<char*>(o), reinterpret_cast<const char*>(held), n);
    } else {
      std::memcpy(o, held, n);
    }
    return;
  }
  // Floating-point values are not converted, and `out` keeps its contents.
  if (format == FMT_SINGLE || format == FMT_DOUBLE) return;
  ForEachNumber(format, byteCount, [&](int i, int size) {
    // A value that would not fit completely is skipped: with 12 bytes of room, only the first
    // 8-byte rational is written.
    if (unsigned(i + 1) * unsigned(size) > outSize) return;
    const uint8_t* h = held + i * size;
    uint8_t* at = o + i * size;
    switch (format) {
      case FMT_BYTE:
      case FMT_SBYTE: *at = *h; break;
      case FMT_USHORT:
      case FMT_SSHORT: {
        const uint16_t v = uint16_t(Get16u(h));
        // Copied bytewise because the caller's buffer need not be aligned for the number type.
        std::memcpy(at, &v, 2);
        break;
      }
      case FMT_ULONG:
      case FMT_SLONG: {
        const uint32_t v = Get32u(h);
        std::memcpy(at, &v, 4);
        break;
      }
      default: {  // rationals
        const uint32_t v[2] = {Get32u(h), Get32u(h + 4)};
        std::memcpy(at, v, 8);
        break;
      }
    }
  });
}

}  // namespace

namespace meta {

TagTableRow* TagRows() { return TagTable; }

const char* TagName(int tag) {
  for (const TagTableRow& row : TagTable) {
    if (row.Tag == tag) return row.Desc;
  }
  return nullptr;
}

}  // namespace meta

extern "C" {

int ExifIsBigEndian(void) { return BigEndianExif; }

// Reads two bytes in the block's order as a number from 0 to 65535: bytes 01 02 give 0x0102 in
// Motorola order and 0x0201 in Intel order. Signed formats are narrowed by ConvertAnyFormat
// afterwards.
int Get16u(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return BigEndianExif ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0];
}

uint32_t Get32u(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (BigEndianExif) return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
}

int32_t Get32s(const void* p) { return int32_t(Get32u(p)); }

void Put16u(void* p, int value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  if (BigEndianExif) {
    b[0] = uint8_t(value >> 8);
    b[1] = uint8_t(value);
  } else {
    Put16U(p, value);
  }
}

void Put32u(void* p, uint32_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  if (BigEndianExif) {
    for (int i = 0; i < 4; i++) b[i] = uint8_t(value >> (24 - 8 * i));
  } else {
    Put32U(p, value);
  }
}

void Put32s(void* p, int32_t value) { Put32u(p, uint32_t(value)); }

// The capital U marks the fixed little-endian versions, which ignore BigEndianExif; Put16u and
// Put32u call them for Intel-order blocks.
void Put16U(void* p, int value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(value);
  b[1] = uint8_t(value >> 8);
}

void Put32U(void* p, uint32_t value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; i++) b[i] = uint8_t(value >> (8 * i));
}

// Expects the value in the block's byte order, with at least BytesPerFormat[format] readable
// bytes; callers check that first. Text and undefined data give 0.
double ConvertAnyFormat(const void* value, int format) {
  const uint8_t* v = static_cast<const uint8_t*>(value);
  switch (format) {
    case FMT_BYTE: return *v;
    case FMT_SBYTE: return int8_t(*v);
    case FMT_USHORT: return Get16u(v);
    case FMT_SSHORT: return int16_t(Get16u(v));
    case FMT_ULONG: return Get32u(v);
    case FMT_SLONG: return Get32s(v);
    case FMT_URATIONAL:
    case FMT_SRATIONAL: {
      const int32_t num = Get32s(v), den = Get32s(v + 4);
      // A zero denominator gives 0 instead of an infinity or NaN, and TakeTag treats 0 as "not
      // known" for several fields.
      return den == 0 ? 0 : double(num) / double(den);
    }
    case FMT_SINGLE: {  // in the block's byte order, like every other number
      const uint32_t bits = Get32u(v);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case FMT_DOUBLE: {
      // The high half comes first in Motorola order and second in Intel order; Get32u sorts out
      // the bytes within each half.
      const uint64_t hi = Get32u(BigEndianExif ? v : v + 4), lo = Get32u(BigEndianExif ? v + 4 : v);
      const uint64_t bits = (hi << 32) | lo;
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: return 0;
  }
}

void process_EXIF(uint8_t* data, unsigned int size) {
  // All state of the previous parse is dropped before the header is checked, so a rejected block
  // leaves an empty store rather than old tags.
  P = ParseState{};
  for (TagTableRow& row : TagTable) {  // the rows of an earlier block point into its data
    row.Format = 0;
    row.ByteCount = 0;
    row.Value = nullptr;
  }
  FreeList();
  std::free(ThumbnailCopy);
  ThumbnailCopy = nullptr;
  ThumbnailOffset = ThumbnailSize = 0;
  Ifd0Count = ExifIfdCount = GpsIfdCount = InteropIfdCount = Ifd1Count = 0;
  // 16 bytes is the least that holds the length, "Exif\0\0" and the 8-byte TIFF header read below.
  if (!data || size < 16 || std::memcmp(data + 2, "Exif\0\0", 6) != 0) {
    ErrNonfatal("Incorrect Exif header", 0, 0);
    return;
  }
  if (ShowTags) std::printf("Exif header %u bytes long\n", size);
  if (data[8] == 'I' && data[9] == 'I') {
    BigEndianExif = 0;
    if (ShowTags) std::printf("Exif section in Intel order\n");
  } else if (data[8] == 'M' && data[9] == 'M') {
    BigEndianExif = 1;
    if (ShowTags) std::printf("Exif section in Motorola order\n");
  } else {
    ErrNonfatal("Invalid Exif alignment marker.", 0, 0);
    return;
  }
  if (Get16u(data + 10) != 42) {
    ErrNonfatal("Invalid Exif start (1)", 0, 0);
    return;
  }
  const uint32_t first = Get32u(data + 12);
  // Only a warning: the offset is still followed, and ScanExifDir refuses it if it lies outside
  // the block.
  if (first < 8 || first > 16) ErrNonfatal("Suspicious offset of first IFD value", 0, 0);
  P.base = data + 8;
  P.length = size - 8;
  ScanExifDir(first, 0, DIR_IFD0);
  Recount();
  // Sensor width in mm = pixels * mm per unit / pixels per unit. With 3000 pixels, inches and a
  // resolution of 3810 this is 3000 * 25.4 / 3810 = 20 mm; a 50 mm lens then gives 50 / 20 * 36 =
  // 90 mm equivalent. Without a known unit the width is 0 and the equivalent is not computed, and
  // a value from the block is not replaced.
  if (P.focalPlaneXRes != 0) {
    ImageInfo.CCDWidth = ToFloat(P.largestWidth * P.focalPlaneUnits / P.focalPlaneXRes);
    if (ImageInfo.FocalLength != 0 && ImageInfo.FocalLength35mmEquiv == 0 && ImageInfo.CCDWidth != 0) {
      ImageInfo.FocalLength35mmEquiv = ToInt(double(ImageInfo.FocalLength) / ImageInfo.CCDWidth * 36 + 0.5);
    }
  }
  if (ShowTags) std::printf("Non settings part of Exif header: %d bytes\n", int(P.length - std::min(P.dataEnd, P.length)));
}

// Searches the known tags without the closing row. A row that is found may still be empty, so
// callers check Value before using it.
TagTableRow* FindTag(int tag) {
  for (int i = 0; i < meta::kTagRows; i++) {
    if (TagTable[i].Tag == tag) return &TagTable[i];
  }
  return nullptr;
}

// Reads from the block through the table, so it reflects ModifyTag but not SetTag_L. Returns 0 for
// an unknown, absent or empty tag.
int GetTagValue(int tag, void* out, unsigned int outSize) {
  TagTableRow* row = FindTag(tag);
  if (!row || !row->Value || row->Format == 0 || row->ByteCount == 0 || !out) return 0;
  DecodeValue(out, outSize, row->Value, row->Format, row->ByteCount);
  return 1;
}

int ModifyTag(int tag, const void* in) {
  TagTableRow* row = FindTag(tag);
  if (!row || !row->Value || row->Format == 0 || row->ByteCount == 0 || !in) return 0;
  // Format and size stay those of the existing entry, so nothing in the block moves. A longer
  // string is cut to the old length, and numeric or binary input must supply as many bytes as the
  // conversion reads.
  SaveTagValue(row->Value, in, row->Format, row->ByteCount);
  FileModified = 1;
  return 1;
}

// The reverse of DecodeValue: native numbers in, the block's byte order out. `dst` needs byteCount
// bytes.
void SaveTagValue(void* dst, const void* src, int format, int byteCount) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (format < 1 || format > 12 || byteCount <= 0) return;
  if (IsText(format)) {
    // Clears what is left of a longer old string before the new one is written.
    std::memset(d, 0, size_t(byteCount));
    if (format == FMT_STRING) {
      std::strncpy(reinterpret_cast<char*>(d), reinterpret_cast<const char*>(s), size_t(byteCount));
    } else {
      std::memcpy(d, s, size_t(byteCount));  // binary: zero bytes are part of the value
    }
    return;
  }
  ForEachNumber(format, byteCount, [&](int i, int size) {
    const uint8_t* from = s + i * size;
    uint8_t* at = d + i * size;
    switch (format) {
      case FMT_BYTE:
      case FMT_SBYTE: *at = *from; break;
      case FMT_USHORT:
      case FMT_SSHORT: {
        uint16_t v;
        std::memcpy(&v, from, 2);
        Put16u(at, v);
        break;
      }
      case FMT_ULONG:
      case FMT_SLONG: {
        uint32_t v;
        std::memcpy(&v, from, 4);
        Put32u(at, v);
        break;
      }
      case FMT_URATIONAL:
      case FMT_SRATIONAL: {
        uint32_t v[2];
        std::memcpy(v, from, 8);
        Put32u(at, v[0]);
        Put32u(at + 4, v[1]);
        break;
      }
      default: break;  // FLOAT and DOUBLE are not converted
    }
  });
}

namespace {
// The entries reached by the list operations: every directory but the thumbnail's.
ExifTagNode* FindListTag(int tag) {
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) {
    // The thumbnail's directory repeats tags of the main image, such as the resolution, so its
    // entries must not be matched here.
    if (n->Dir != DIR_IFD1 && n->Tag == tag) return n;
  }
  return nullptr;
}
}  // namespace

// Fills the record with a native-order copy of the list entry. The record's old Value is freed, so
// it must be null or heap memory; the new one belongs to the caller. If the tag isn't found, the
// record stays untouched.
int GetTag_L(void* /*ignored*/, ExifTag_t* record) {
  if (!record || record->Tag == 0) return 0;
  ExifTagNode* n = FindListTag(record->Tag);
  if (!n) return 0;
  std::free(record->Value);
  record->Value = static_cast<uint8_t*>(std::calloc(n->ByteCount > 0 ? n->ByteCount : 1, 1));
  if (!record->Value) return 0;
  record->Format = n->Format;
  record->ByteCount = n->ByteCount;
  record->Offset = 0;
  DecodeValue(record->Value, unsigned(n->ByteCount), n->Value, n->Format, n->ByteCount);
  return 1;
}

// Deletes, edits or adds a list entry: a null Value deletes, otherwise the tag is replaced if
// present and added if not. The block itself is unchanged; the result shows up in what
// Generate_EXIF builds.
int SetTag_L(void* /*ignored*/, const ExifTag_t* record) {
  if (!record) return 0;
  // The pointers to sub-directories are refused because Generate_EXIF computes their values and
  // reaches those directories only through them.
  if (record->Tag == 0x8769 || record->Tag == 0x8825 || record->Tag == 0xA005) return 0;
  if (record->Value && (record->Format < 1 || record->Format > 12 || record->ByteCount <= 0 ||
                        record->ByteCount > 0xFFFF)) {
    return 0;
  }
  ExifTagNode* found = FindListTag(record->Tag);
  if (found && !record->Value) {
    std::printf("Del tag...\n");
    Unlink(found);
    std::free(found->Value);
    std::free(found);
    Recount();
    return 1;
  }
  if (!record->Value) return 0;
  const int bc = record->ByteCount;
  // The new value is complete before the old one is freed, so a failed allocation leaves the entry
  // intact.
  uint8_t* value = static_cast<uint8_t*>(std::calloc(bc > 4 ? bc : 4, 1));
  if (!value) return 0;
  SaveTagValue(value, record->Value, record->Format, bc);
  if (found) {
    std::printf("Edit tag...\n");
    std::free(found->Value);
    found->Value = value;
    found->ByteCount = bc;
    return 1;
  }
  // The entry pointing to the EXIF directory is the anchor for new tags.
  ExifTagNode* pointer = FindListTag(0x8769);
  if (!pointer) {  // no place for it
    std::free(value);
    return 0;
  }
  ExifTagNode* node = static_cast<ExifTagNode*>(std::calloc(1, sizeof(ExifTagNode)));
  if (!node) {
    std::free(value);
    return 0;
  }
  std::printf("Add new tag...\n");
  node->Tag = record->Tag;
  node->Format = record->Format;
  node->ByteCount = bc;
  node->Value = value;
  // Lower tags join the pointer's own directory just before it, so 0x010E lands among the main
  // image's tags. Higher ones, such as 0x9286, become the first entry of the EXIF directory, whose
  // nodes follow the pointer.
  if (record->Tag <= 0x8769) {
    node->Dir = pointer->Dir;
    LinkBefore(pointer, node);
  } else {
    node->Dir = DIR_EXIF;
    LinkAfter(pointer, node);
  }
  Recount();
  return 1;
}

// Empties the store without touching the block. Pointers from ExifThumbnail and to list nodes are
// invalid afterwards.
void ResetTagTable(void) {
  for (TagTableRow& row : TagTable) {
    row.Format = 0;
    row.ByteCount = 0;
    row.Value = nullptr;
  }
  std::free(ThumbnailCopy);
  ThumbnailCopy = nullptr;
  ThumbnailOffset = ThumbnailSize = 0;
  FreeList();
  Ifd0Count = ExifIfdCount = GpsIfdCount = InteropIfdCount = Ifd1Count = 0;
}

void ClearImageInfo(void) {
  DiscardData();
  ResetTagTable();
  meta::SetCurrentFileName(nullptr);
}

// The pointer is borrowed: it ends with the next parse or reset and must not be freed. Without a
// thumbnail it is null and the size is 0.
const uint8_t* ExifThumbnail(unsigned int* size) {
  if (size) *size = ThumbnailCopy ? ThumbnailSize : 0;
  return ThumbnailCopy;
}

}  // extern "C"
