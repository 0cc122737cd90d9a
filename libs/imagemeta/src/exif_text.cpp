// The metadata as text on standard output: the one-screen summary of a picture, listings of the
// held sections, markers, known tags and the tag list. Printing changes no state.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"

namespace {

// Formats metadata from the shared globals (ImageInfo, the marker rows, the tag rows and the
// ExifSect list) as lines of text. Tag values pass through PrintAny, which sends text to PrintText
// and the other formats to PrintFormatNumber; marker fields use PrintNumber, which reads 16-bit
// values high byte first. ShowImageInfo works from the already decoded ImageInfo and turns its
// codes into words through Lookup. A load or parse has to come first, because rows and nodes
// without a value print nothing. The mode below settles how control bytes and bytes from 0x80 up
// appear in text.
enum class TextMode { kSigned, kUnsigned, kTrace };

// Text values in double quotes: printable bytes as they are; control bytes are skipped, or in the
// trace one "?" stands for each run of them (none for a run at the end).
void PrintText(const uint8_t* value, int byteCount, TextMode mode) {
  std::printf("\"");
  bool inRun = false;
  for (int a = 0; a < byteCount; a++) {
    // In the signed mode a byte from 0x80 up turns negative and is skipped like a control byte:
    // 0xE9 becomes -23. The other two modes see 233 and print the byte.
    const int c = mode == TextMode::kSigned ? int(int8_t(value[a])) : int(value[a]);
    if (c >= 32) {
      // The mark waits for the next printable byte, so in the trace A, 0, 0, B prints as A?B,
      // while zero padding after the last letter leaves no mark.
      if (inRun && mode == TextMode::kTrace) std::printf("?");
      inRun = false;
      std::putchar(c);
    } else {
      inRun = true;
    }
  }
  std::printf("\"\n");
}

// PrintText ends its own line but PrintFormatNumber does not, so the newline is added here for
// numbers only. Both branches therefore finish exactly one line.
void PrintAny(const uint8_t* value, int format, int byteCount, TextMode mode) {
  if (format == FMT_STRING || format == FMT_UNDEFINED) {
    PrintText(value, byteCount, mode);
    return;
  }
  PrintFormatNumber(value, format, byteCount);
  std::printf("\n");
}

// Indexed directly by the orientation code, so a caller must keep the index within 0 to 8.
const char* const kOrientation[9] = {"Undefined",  "Normal",   "flip horizontal", "rotate 180", "flip vertical",
                                     "transpose", "rotate 90", "transverse",      "rotate 270"};

// A code and the text printed for it. The tables are searched by value, so gaps between codes need
// no filler rows.
struct Named {
  int value;
  const char* text;
};

// Suffixes for a flash that fired: the codes are all odd, because ShowImageInfo searches here only
// when bit 0 is set. A code such as 1 that is not listed prints a plain Yes.
const Named kFlash[] = {{5, " (Strobe light not detected)"},
                        {7, " (Strobe light detected) "},
                        {9, " (manual)"},
                        {13, " (manual, return light not detected)"},
                        {15, " (maual, return light  detected)"},
                        {25, " (auto)"},
                        {29, " (auto, return light not detected)"},
                        {31, " (auto, return light detected)"},
                        {65, " (red eye reduction mode)"},
                        {69, " (red eye reduction mode return light not detected)"},
                        {71, " (red eye reduction mode return light  detected)"},
                        {73, " (manual, red eye reduction mode)"},
                        {77, " (manual, red eye reduction mode, return light not detected)"},
                        {79, " (red eye reduction mode, red eye reduction mode, return light detected)"},
                        {89, " (auto, red eye reduction mode)"},
                        {93, " (auto, red eye reduction mode, return light not detected)"},
                        {95, " (auto, red eye reduction mode, return light detected)"}};

// These texts are whole output lines, label included, so a code that is not listed gives no line
// at all.
const Named kLight[] = {{1, "Light Source : Daylight"}, {2, "Light Source : Fluorescent"},
                        {3, "Light Source : Incandescent"}, {4, "Light Source : Flash"},
                        {9, "Light Source : Fine weather"}, {11, "Light Source : Shade"}};

const Named kProgram[] = {{1, "Exposure     : Manual"},
                          {2, "Exposure     : program (auto)"},
                          {3, "Exposure     : aperture priority (semi-auto)"},
                          {4, "Exposure     : shutter priority (semi-auto)"},
                          {5, "Exposure     : Creative Program (based towards depth of field"},
                          {6, "Exposure     : Action program (based towards fast shutter speed)"},
                          {7, "Exposure     : Portrait Mode"},
                          {8, "Exposure     : LandscapeMode "}};

// The codes are the same 13 that meta::IsSofMarker accepts; a frame type added there needs a row
// here, or it prints as Unknown.
const Named kProcess[] = {{0xC0, "Baseline"},
                          {0xC1, "Extended sequential"},
                          {0xC2, "Progressive"},
                          {0xC3, "Lossless"},
                          {0xC5, "Differential sequential"},
                          {0xC6, "Differential progressive"},
                          {0xC7, "Differential lossless"},
                          {0xC9, "Extended sequential, arithmetic coding"},
                          {0xCA, "Progressive, arithmetic coding"},
                          {0xCB, "Lossless, arithmetic coding"},
                          {0xCD, "Differential sequential, arithmetic coding"},
                          {0xCE, "Differential progressive, arithmetic coding"},
                          {0xCF, "Differential lossless, arithmetic coding"}};

// The array length comes from the argument, so a table can grow without a count to update. Null
// means the code is not listed, and callers test for it before printing.
template <size_t N>
const char* Lookup(const Named (&table)[N], int value) {
  for (const Named& n : table) {
    if (n.value == value) return n.text;
  }
  return nullptr;
}

}  // namespace

namespace meta {

void PrintValue(const uint8_t* value, int format, int byteCount, bool trace) {
  // Only the trace and unsigned modes can be reached from here; the signed mode belongs to
  // ShowTag.
  PrintAny(value, format, byteCount, trace ? TextMode::kTrace : TextMode::kUnsigned);
}

}  // namespace meta

extern "C" {

// Prints as many whole values as fit in byteCount, separated by commas, and leaves the line open
// for the caller to end. Text formats and codes outside 1 to 12 are turned away before
// BytesPerFormat is indexed.
void PrintFormatNumber(const void* value, int format, int byteCount) {
  const uint8_t* v = static_cast<const uint8_t*>(value);
  if (format < 1 || format > 12 || format == FMT_STRING || format == FMT_UNDEFINED) {
    std::printf("Unknown format %d:", format);
    return;
  }
  const int size = BytesPerFormat[format];
  int shown = 0;
  // A value is read only if all its bytes lie inside byteCount, so a partial value at the end is
  // left out and a count of zero prints nothing.
  for (int used = 0; used + size <= byteCount;) {
    const uint8_t* at = v + used;
    switch (format) {
      case FMT_BYTE:
      case FMT_SBYTE: std::printf("%02x", *at); break;
      case FMT_USHORT: std::printf("%d", Get16u(at)); break;
      case FMT_SSHORT: std::printf("%hd", int16_t(Get16u(at))); break;
      case FMT_ULONG:
      case FMT_SLONG: std::printf("%d", Get32s(at)); break;
      case FMT_URATIONAL:
      // A rational is two 32-bit numbers, numerator then denominator. They are printed as a pair
      // and not divided, so a zero denominator does no harm here.
      case FMT_SRATIONAL: std::printf("%d/%d", Get32s(at), Get32s(at + 4)); break;
      default: std::printf("%f", ConvertAnyFormat(at, format)); break;  // FLOAT, DOUBLE
    }
    used += size;
    // Leaving before the separator keeps a comma from trailing after the last value.
    if (used + size > byteCount) break;
    std::printf(", ");
    // Counts separators, so the dots appear only when a 17th value exists: 16 two-byte values (32
    // bytes) print in full, while 17 (34 bytes) print 16 values and then the dots.
    if (++shown >= 16) {
      std::printf("...");
      break;
    }
  }
}

void PrintNumber(const void* value, int format) {
  const uint8_t* v = static_cast<const uint8_t*>(value);
  if (format == 1) {
    std::printf("%02x", *v);
  } else if (format == 3) {
    std::printf("%d", Get16m(v));
  } else {
    std::printf("Unknown format %d:", format);
  }
}

// A row that BindMarkers has not bound has a null value and format 0, and is passed over without a
// line.
void ShowMarker(const MarkerRow* row) {
  if (!row || !row->Value || !row->Format) return;
  std::printf("    %s = ", row->Name);
  PrintNumber(row->Value, row->Format);
  std::printf("\n");
}

void ShowAllMarkers(void) {
  // The bound matches the ten rows of MarkerTable in jpeg_sections.cpp and has to change with it.
  for (int i = 0; i < 10; i++) ShowMarker(&meta::MarkerRows()[i]);
}

namespace {
void DumpSection(const Section_t* s) {
  std::printf("Section %x Content is:  \n ", s->type);
  // For a segment read from a file, the first two bytes shown are its length field. Bytes are not
  // padded, so 0x0A prints as a.
  for (uint32_t i = 0; i < s->size; i++) std::printf("%x ", s->data[i]);
  std::printf("\n");
}
}  // namespace

void ShowSection(uint32_t type) {
  if (const Section_t* s = FindSection(type)) DumpSection(s);
}

void ShowAllSections(void) {
  const int count = GetSectionCount();
  // Stops before the last slot. After a successful load that slot holds the scan header or, when
  // the image data was read too, the compressed data, which would flood the listing.
  for (int i = 0; i < count - 1; i++) DumpSection(GetHeldSection(i));
}

void ShowTag(const TagTableRow* row) {
  if (!row || !row->Value || !row->Format || !row->ByteCount) return;
  std::printf("    %s = ", row->Desc);
  // Signed mode: in text tags, bytes from 0x80 up are left out, unlike in ShowListTag.
  PrintAny(row->Value, row->Format, row->ByteCount, TextMode::kSigned);
}

void ShowAllTags(void) {
  for (int i = 0; i < meta::kTagRows; i++) ShowTag(&meta::TagRows()[i]);
}

void ShowListTag(const ExifTagNode* node) {
  if (!node || !node->Value) return;
  PrintAny(node->Value, node->Format, node->ByteCount, TextMode::kUnsigned);
}

// Estimates the size of the EXIF directories and prints it in hex as a side effect. With 10 tags,
// one value of 20 bytes, a non-empty Exif directory and no thumbnail: 12 * 10 + 6 = 126, plus 20,
// plus 6, gives 152, printed as 98.
int GetIFDTotalSize(void) {
  int total = 12 * ExifSect.Count + 6;
  for (const ExifTagNode* n = ExifSect.Next; n; n = n->Next) {
    // A value of up to four bytes sits inside its 12-byte directory entry, so only longer ones
    // take extra room.
    if (n->ByteCount > 4) total += n->ByteCount;
  }
  for (int count : {ExifIfdCount, GpsIfdCount, InteropIfdCount, Ifd1Count}) {
    // A further directory that has entries adds its 2-byte entry count and 4-byte link to the next
    // directory; the entries themselves are already in the total.
    if (count) total += 6;
  }
  unsigned thumb = 0;
  if (ExifThumbnail(&thumb)) total += int(thumb);
  std::printf("IFD totalSize(Hex) %x \n", total);
  return total;
}

// Returns what GetIFDTotalSize computes, not the number of tags. The row index is decimal, while
// tag, byte count and offset are in hex.
int PrintTagList(void) {
  int i = 0;
  for (const ExifTagNode* n = ExifSect.Next; n; n = n->Next, i++) {
    std::printf("%p  Tag %d = %x ByteCount = %x Offset = %x  : ", static_cast<const void*>(n), i, n->Tag,
                n->ByteCount, n->Offset);
    ShowListTag(n);
  }
  std::printf("total %d \n", ExifSect.Count);
  std::printf("IFD0Count %d - Exif Count %d - Interop Count %d - GPS Count %d  Thumb Count %d \n", Ifd0Count,
              ExifIfdCount, InteropIfdCount, GpsIfdCount, Ifd1Count);
  return GetIFDTotalSize();
}

// Most fields print only when they hold something. Zero means absent for many of them, but flash
// and white balance use -1, set by LoadImageInfoMode, because 0 is a real value there.
void ShowImageInfo(int showFileInfo) {
  const ImageInfo_t& I = ImageInfo;
  if (showFileInfo) {
    std::printf("File name    : %s\n", I.FileName);
    std::printf("File size    : %d bytes\n", I.FileSize);
    char date[32] = "";
    const time_t when = I.FileDate;
    struct tm local;
    // If the time cannot be converted, date keeps its empty initial value and the label prints
    // alone.
    if (localtime_r(&when, &local)) std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &local);
    std::printf("File date    : %s\n", date);
  }
  if (I.DensityUnit == 1) std::printf("Units        : inch\n");
  if (I.DensityUnit == 2) std::printf("Units        : cm\n");
  if (I.XDensity) std::printf("Xdensity     : %u \n", I.XDensity);
  if (I.YDensity) std::printf("Ydensity     : %u \n", I.YDensity);
  if (I.XThumbnail) std::printf("XThumbnail   : %u \n", I.XThumbnail);
  if (I.YThumbnail) std::printf("YThumbnail   : %u \n", I.YThumbnail);
  std::printf("Precision    : %d \n", I.Precision);
  std::printf("Resolution   : %d x %d\n", I.Width, I.Height);
  std::printf("Components   : %d\n", I.Components);
  if (I.CameraMake) std::printf("Camera make  : %s\n", I.CameraMake);
  if (I.DateTime[0]) std::printf("Date/Time    : %s\n", I.DateTime);
  // The range keeps the index inside the nine names, and also leaves out 0 and 1, which call for
  // no turning.
  if (I.Orientation >= 2 && I.Orientation <= 8) std::printf("Orientation  : %s\n", kOrientation[I.Orientation]);
  if (I.IsColor == 0) std::printf("Color/bw     : Black and white\n");
  if (I.FlashUsed >= 0) {
    // Bit 0 says whether the flash fired: 9 prints Yes (manual), 24 prints No (auto), 16 prints a
    // plain No.
    if (I.FlashUsed & 1) {
      std::printf("Flash used   : Yes");
      if (const char* suffix = Lookup(kFlash, I.FlashUsed)) std::printf("%s", suffix);
    } else {
      std::printf("Flash used   : No");
      if (I.FlashUsed == 24) std::printf(" (auto)");
    }
    std::printf("\n");
  }
  if (I.FocalLength) {
    std::printf("Focal length : %4.1fmm", double(I.FocalLength));
    if (I.FocalLength35mmEquiv) std::printf("  (35mm equivalent: %dmm)", I.FocalLength35mmEquiv);
    std::printf("\n");
  }
  if (I.DigitalZoomRatio > 1.0f) std::printf("Digital Zoom : %1.3fx\n", double(I.DigitalZoomRatio));
  if (I.CCDWidth) std::printf("CCD width    : %4.2fmm\n", double(I.CCDWidth));
  if (I.ExposureTime) {
    // Times under a hundredth of a second get four decimals, since three would blur them: 0.0005
    // needs the fourth.
    if (I.ExposureTime < 0.010f) {
      std::printf("Exposure time: %6.4f s ", double(I.ExposureTime));
    } else {
      std::printf("Exposure time: %5.3f s ", double(I.ExposureTime));
    }
    if (I.ExposureTime <= 0.5f) {
      // Adding 0.5 makes the cut to int round to nearest for positive times: 0.004 s gives 250.5
      // and prints 1/250. The limits on the next line keep a tiny time from overflowing int, where
      // the conversion would be undefined.
      const double fraction = 0.5 + 1 / double(I.ExposureTime);
      std::printf(" (1/%d)", fraction > 2e9 ? 2000000000 : fraction < -2e9 ? -2000000000 : int(fraction));
    }
    std::printf("\n");
  }
  if (I.ApertureFNumber) std::printf("Aperture     : f/%3.1f\n", double(I.ApertureFNumber));
  if (I.Distance) {
    // Zero means no distance is known, and a negative one stands for infinity.
    if (I.Distance > 0) std::printf("Focus dist.  : %4.2fm\n", double(I.Distance));
    else std::printf("Focus dist.  : Infinite\n");
  }
  if (I.ISOequivalent) std::printf("ISO equiv.   : %2d\n", I.ISOequivalent);
  if (I.ExposureBias) std::printf("Exposure bias: %4.2f\n", double(I.ExposureBias));
  if (I.Whitebalance == 0) std::printf("Whitebalance : Auto\n");
  if (I.Whitebalance == 1) std::printf("Whitebalance : Manual\n");
  if (const char* light = Lookup(kLight, I.LightSource)) std::printf("%s\n", light);
  if (I.MeteringMode == 2) std::printf("Metering Mode: center weight\n");
  if (I.MeteringMode == 3) std::printf("Metering Mode: spot\n");
  if (I.MeteringMode == 5) std::printf("Metering Mode: matrix\n");
  if (const char* program = Lookup(kProgram, I.ExposureProgram)) std::printf("%s\n", program);
  if (I.ExposureMode == 1) std::printf("Exposure Mode: Manual\n");
  if (I.ExposureMode == 2) std::printf("Exposure Mode: Auto bracketing\n");
  // Baseline is the ordinary case and gets no line. A Process of 0, left when no frame header was
  // held, prints as Unknown.
  if (I.Process != 0xC0) {
    if (const char* process = Lookup(kProcess, I.Process)) std::printf("Jpeg process : %s\n", process);
    else std::printf("Jpeg process : Unknown\n");
  }
  if (I.GpsInfoPresent) {
    std::printf("GPS Latitude : %s\n", I.GpsLat);
    std::printf("GPS Longitude: %s\n", I.GpsLong);
  }
  if (I.Comments[0]) {
    std::printf("Comment      : ");
    // Caps the scan at 2000 characters, even if no terminator comes earlier.
    const size_t n = strnlen(I.Comments, 2000);
    for (size_t a = 0; a < n; a++) {
      if (I.Comments[a] == '\n') {
        // A line break starts a new labelled row, unless it is the last character: a, newline, b,
        // newline gives two rows and no empty third.
        if (a + 1 < n) std::printf("\nComment      : ");
      } else {
        std::putchar(I.Comments[a]);
      }
    }
    std::printf("\n\n");
  } else {
    std::printf("\n");
  }
}

}  // extern "C"
