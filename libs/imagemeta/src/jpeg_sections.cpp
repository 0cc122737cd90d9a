// The table of a JPEG file's marker segments: read from a file, found, copied and replaced by type,
// and written back over the file; the JFIF/frame marker fields; the error printers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"
#include "platform/files.h"

// Holds one JPEG file's header in a fixed global table, a slot per segment, and rebuilds the file
// from it. A load discards the old table, reads up to the scan (or to the end of the file when it
// may be saved) and binds the marker rows, which point straight into the section buffers.
// Replacing a section moves its buffer, so the rows are bound again; editing a marker writes
// through them. Both set FileModified, and SaveImageInfo writes only then. All this state is
// shared, with no locking.
ImageInfo_t ImageInfo;
// Set by ReplaceHeld and ModifyMarker, cleared by ResetJpgfile. While it is 0, SaveImageInfo
// reports success without writing.
int FileModified = 0;
// Becomes 1 when a segment with the Exif signature is kept.
int Exif = 0;
int ShowTags = 0;

namespace {

// Slots below SectionCount own their malloc'd data. A segment's data starts with its two length
// bytes and leaves out the marker, which is in type; the image-data slot has neither.
Section_t Sections[MAX_SECTIONS];
int SectionCount = 0;
// Set only once the rest of the file after the scan header has been read in full, so a partial
// table can never be written over the file.
int HaveImageData = 0;
// Borrowed, not copied: the caller's string must stay alive for a later save and for the error
// messages.
const char* CurrentFileName = nullptr;

const uint8_t kDefaultJfif[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                  0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Format 0 with a null Value means the row is not bound to any held byte. Format 3 is a 16-bit
// field, 1 a single byte.
MarkerRow MarkerTable[10] = {
    {1, "AppVersion", 0, nullptr},    {2, "AppUnits", 0, nullptr},        {3, "AppXDensity", 0, nullptr},
    {4, "AppYDensity", 0, nullptr},   {5, "AppXThumbnail", 0, nullptr},  {6, "AppYThumbnail", 0, nullptr},
    {7, "SofPrecision", 0, nullptr},  {8, "SofHeight", 0, nullptr},      {9, "SofWidth", 0, nullptr},
    {10, "SofNComponent", 0, nullptr}};

// The id must be one of the table's, as the row is used without a null check.
void Bind(int id, int format, uint8_t* value) {
  MarkerRow* row = FindMarker(id);
  row->Format = format;
  row->Value = value;
}

// Binds the marker rows to the first JFIF APP0 and the first frame header held, and fills the
// matching fields of ImageInfo. Called whenever the held data may have moved.
void BindMarkers() {
  // Starting from a cleared table keeps a row from pointing into a buffer that has been freed when
  // its section is gone.
  ResetMarkerTable();
  bool app0 = false, sof = false;
  for (int i = 0; i < SectionCount; i++) {
    Section_t& s = Sections[i];
    if (!s.data) continue;
    // Offset 15 is the highest byte read below, hence a size of at least 16. The compare covers
    // five bytes, so the zero after JFIF must match too.
    if (!app0 && s.type == 0xE0 && s.size >= 16 && std::memcmp(s.data + 2, "JFIF", 5) == 0) {
      app0 = true;
      Bind(MARKER_APP_VERSION, 3, s.data + 7);
      Bind(MARKER_APP_UNITS, 1, s.data + 9);
      Bind(MARKER_APP_XDENSITY, 3, s.data + 10);
      Bind(MARKER_APP_YDENSITY, 3, s.data + 12);
      Bind(MARKER_APP_XTHUMBNAIL, 1, s.data + 14);
      Bind(MARKER_APP_YTHUMBNAIL, 1, s.data + 15);
      ImageInfo.DensityUnit = static_cast<int8_t>(s.data[9]);
      ImageInfo.XDensity = static_cast<uint16_t>(Get16m(s.data + 10));
      ImageInfo.YDensity = static_cast<uint16_t>(Get16m(s.data + 12));
      ImageInfo.XThumbnail = s.data[14];
      ImageInfo.YThumbnail = s.data[15];
    } else if (!sof && meta::IsSofMarker(s.type) && s.size >= 8) {
      // Size 8 just covers offset 7, the component count. Later frame headers are ignored once
      // this is set.
      sof = true;
      Bind(MARKER_SOF_PRECISION, 1, s.data + 2);
      Bind(MARKER_SOF_HEIGHT, 3, s.data + 3);
      Bind(MARKER_SOF_WIDTH, 3, s.data + 5);
      Bind(MARKER_SOF_NCOMPONENT, 6, s.data + 7);
      ImageInfo.Precision = s.data[2];
      ImageInfo.Height = static_cast<uint16_t>(Get16m(s.data + 3));
      ImageInfo.Width = static_cast<uint16_t>(Get16m(s.data + 5));
      ImageInfo.Components = s.data[7];
      // A single component is a greyscale picture.
      ImageInfo.IsColor = s.data[7] != 1;
      ImageInfo.Process = static_cast<int>(s.type);
    }
  }
}

// APP1 is shared with XMP and others, so the signature after the two length bytes decides; 2 + 6
// gives the minimum of 8.
bool IsExifSegment(const Section_t& s) {
  return s.type == 0xE1 && s.size >= 8 && std::memcmp(s.data + 2, "Exif\0\0", 6) == 0;
}

// Undoes the latest append. There must be at least one section, or the count would go negative.
void DropLast() {
  SectionCount--;
  std::free(Sections[SectionCount].data);
  Sections[SectionCount] = Section_t{nullptr, 0, 0};
}

// Fills the table and returns 1 on reaching the scan header, 0 on any failure. Sections read
// before a failure stay in the table, and ReadJpegFile discards them.
int ReadSections(FILE* in, int readMode) {
  if (std::fgetc(in) != 0xFF || std::fgetc(in) != 0xD8) return 0;
  bool haveComment = false;
  for (;;) {
    if (SectionCount >= MAX_SECTIONS) {
      ErrFatal("Too many sections in jpg file");
      return 0;
    }
    int marker = 0;
    int fill = 0;
    // FF FF E1 leaves fill at 2 and marker at 0xE1; seven FF bytes in a row are taken as a broken
    // file.
    for (; fill < 7; fill++) {
      marker = std::fgetc(in);
      if (marker != 0xFF) break;
    }
    if (fill >= 7) {
      std::printf("too many padding bytes\n");
      return 0;
    }
    if (marker == 0xD9) {  // an end of image carries no length
      std::printf("No image in jpeg!\n");
      return 0;
    }
    const int hi = std::fgetc(in);
    const int lo = std::fgetc(in);
    // The end of the file reads as a length below 2.
    const int length = (hi == EOF || lo == EOF) ? 0 : ((hi << 8) | lo);
    if (length < 2) {
      ErrFatal("invalid marker");
      return 0;
    }
    Section_t& s = Sections[SectionCount];
    s.type = static_cast<uint32_t>(marker);
    s.size = static_cast<uint32_t>(length);
    // length is at least 2 here, so the two stored length bytes fit and length - 2 below cannot go
    // negative.
    s.data = static_cast<uint8_t*>(std::malloc(length));
    if (!s.data) {
      ErrFatal("Could not allocate memory");
      return 0;
    }
    s.data[0] = static_cast<uint8_t>(hi);
    s.data[1] = static_cast<uint8_t>(lo);
    // Counted before the body is read, so that after a short read DiscardData still finds and
    // frees the buffer.
    SectionCount++;
    if (std::fread(s.data + 2, 1, length - 2, in) != size_t(length - 2)) {
      ErrFatal("Premature end of file?");
      return 0;
    }
    // Kept in any mode, because BindMarkers takes the density, size and colour fields from them.
    if (meta::IsSofMarker(s.type) || marker == 0xE0) continue;
    switch (marker) {
      // A read that keeps the image data is one that may be written back: it keeps every
      // segment, so that the save loses nothing.
      case 0xFE:
        // With metadata alone, the first comment is kept and a second one dropped; with image
        // data, all of them stay.
        if (((readMode & READ_METADATA) && !haveComment) || (readMode & READ_IMAGE)) {
          haveComment = true;
        } else {
          DropLast();
        }
        break;
      case 0xE1:
        if (!IsExifSegment(s)) {
          if (ShowTags) std::printf("Jpeg section marker 0x%02x size %d\n", marker, length);  // XMP and others: kept
        } else if (readMode & (READ_METADATA | READ_IMAGE)) {
          Exif = 1;
        } else {
          DropLast();
        }
        break;
      case 0xDA: {
        // Without image data the walk ends here, leaving the scan header in the last slot.
        // FindSection relies on that slot never being metadata.
        if (!(readMode & READ_IMAGE)) return 1;
        const long here = std::ftell(in);
        if (here < 0 || std::fseek(in, 0, SEEK_END) != 0) {
          ErrFatal("could not read the rest of the image");
          return 0;
        }
        const long end = std::ftell(in);
        if (end < here || std::fseek(in, here, SEEK_SET) != 0) {
          ErrFatal("could not read the rest of the image");
          return 0;
        }
        // Everything after the scan header counts, the end marker included: a position of 600 in a
        // file of 5600 bytes leaves 5000.
        const size_t rest = size_t(end - here);
        // Checked again because the scan header may have taken the last free slot.
        if (SectionCount >= MAX_SECTIONS) {
          ErrFatal("Too many sections in jpg file");
          return 0;
        }
        Section_t& image = Sections[SectionCount];
        // malloc(0) may return null, which would look like running out of memory; asking for one
        // byte avoids that.
        image.data = static_cast<uint8_t*>(std::malloc(rest ? rest : 1));
        if (!image.data) {
          ErrFatal("could not allocate data for entire image");
          return 0;
        }
        image.type = SECTION_IMAGE_DATA;
        image.size = static_cast<uint32_t>(rest);
        SectionCount++;
        if (std::fread(image.data, 1, rest, in) != rest) {
          ErrFatal("could not read the rest of the image");
          return 0;
        }
        HaveImageData = 1;
        return 1;
      }
      default:
        if (ShowTags) std::printf("Jpeg section marker 0x%02x size %d\n", marker, length);
        break;
    }
  }
}

// Null at means nothing of that kind is held, and gives 0. The markers are bound again even if the
// copy failed, since CopySection has freed the old buffer by then.
int ReplaceHeld(Section_t* at, const Section_t* src) {
  if (!at || !src || !src->data) return 0;
  const int ok = CopySection(at, src);
  BindMarkers();  // the replaced data may have held bound fields
  if (!ok) return 0;
  FileModified = 1;
  return 1;
}

// The file as WriteJpegFile lays it out.
bool ComposeFile(std::vector<uint8_t>& out) {
  out = {0xFF, 0xD8};
  if (SectionCount == 0) return true;
  // A file whose first segment is neither APP0 nor APP1 gets the default JFIF header, put in right
  // after the start marker.
  if (Sections[0].type != 0xE0 && Sections[0].type != 0xE1) out.insert(out.end(), kDefaultJfif, kDefaultJfif + 18);
  if (SectionCount == 1) {
    out.insert(out.end(), Sections[0].data, Sections[0].data + Sections[0].size);
    return true;
  }
  for (int i = 0; i < SectionCount - 1; i++) {
    // The marker is written here because the held data begins at the length field.
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(Sections[i].type));
    out.insert(out.end(), Sections[i].data, Sections[i].data + Sections[i].size);
  }
  // The last slot is the compressed image data, which carries no marker or length and goes out as
  // it is. WriteJpegFile makes sure it is there before calling.
  const Section_t& last = Sections[SectionCount - 1];
  out.insert(out.end(), last.data, last.data + last.size);
  return true;
}

}  // namespace

namespace meta {

// C4, C8 and CC fall in the same range but are not frame headers: Huffman tables, a reserved code
// and arithmetic-coding settings.
bool IsSofMarker(uint32_t type) {
  return (type >= 0xC0 && type <= 0xC3) || (type >= 0xC5 && type <= 0xC7) || (type >= 0xC9 && type <= 0xCB) ||
         (type >= 0xCD && type <= 0xCF);
}

MarkerRow* MarkerRows() { return MarkerTable; }

}  // namespace meta

namespace {

// Where a save of `path` lands and with which permissions. A symbolic link is followed to the file
// it names, so that the new content replaces that file (beside it, in its folder) and the link
// stays a link; a link that leads nowhere is refused. The file keeps its permissions; a new file
// gets 0644.
bool SaveTarget(const char* path, std::string* target, mode_t* mode) {
  struct stat st;
  // lstat looks at the link itself. Only a missing name counts as a new file; any other error,
  // such as a folder that may not be searched, refuses the save.
  if (::lstat(path, &st) != 0) {
    if (errno != ENOENT) return false;
    *target = path;
    *mode = 0644;
    return true;
  }
  if (!S_ISLNK(st.st_mode)) {
    *target = path;
    *mode = st.st_mode & 07777;
    // Directories, devices and the like are refused; target and mode are already filled in by
    // then, so go by the result.
    return S_ISREG(st.st_mode);
  }
  // With a null buffer realpath allocates its answer, which is freed once copied.
  char* resolved = ::realpath(path, nullptr);
  if (!resolved) return false;
  *target = resolved;
  std::free(resolved);
  if (::stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *mode = st.st_mode & 07777;
  return true;
}

}  // namespace

extern "C" {

int ReadJpegSections(FILE* in, int readMode) {
  if (!in) return 0;
  const int result = ReadSections(in, readMode);
  // Runs even after a failed read, so that the rows match whatever the table now holds.
  BindMarkers();
  return result;
}

int ReadJpegFile(const char* path, int readMode) {
  FILE* in = path ? std::fopen(path, "rb") : nullptr;
  if (!in) {
    std::fprintf(stderr, "can't open '%s'\n", path ? path : "");
    return 0;
  }
  const int result = ReadJpegSections(in, readMode);
  std::fclose(in);
  if (!result) {
    std::printf("Not JPEG: %s\n", path);
    // Frees the partly read table. A caller going through ReadJpegSections directly has to do this
    // itself.
    DiscardData();
  }
  return result;
}

// The whole file is built in memory before anything is written. A null path is not tested for
// here.
int WriteJpegFile(const char* path) {
  if (!HaveImageData) {
    ErrFatal("Can't write back - didn't read all");
    return 0;
  }
  std::string target;
  mode_t mode = 0644;
  if (!SaveTarget(path, &target, &mode)) {
    ErrFatal("Could not open file for write");
    return 0;
  }
  std::vector<uint8_t> bytes;
  ComposeFile(bytes);
  if (!plat::WriteFileAtomic(target, bytes.data(), bytes.size(), mode)) {
    ErrFatal("Could not open file for write");
    return 0;
  }
  return 1;
}

int LoadImageInfoMode(const char* path, int readMode) {
  if (!path) return 0;
  DiscardData();  // a table still held from an earlier load would leak
  CurrentFileName = path;
  // Has to follow DiscardData, since it wipes the slots without freeing them.
  ResetJpgfile();
  std::memset(&ImageInfo, 0, sizeof ImageInfo);
  // Zero is a meaningful value here: flash 0 prints as No and white balance 0 as Auto, so absence
  // needs -1.
  ImageInfo.FlashUsed = -1;
  ImageInfo.Whitebalance = -1;
  ImageInfo.MeteringMode = -1;
  struct stat st;
  if (::stat(path, &st) == 0) {
    ImageInfo.FileDate = static_cast<int32_t>(st.st_mtime);
    ImageInfo.FileSize = static_cast<uint16_t>(st.st_size);
  } else {
    // Only reports; the load carries on and fails when ReadJpegFile cannot open the file.
    ErrFatal("No such file");
  }
  std::snprintf(ImageInfo.FileName, sizeof ImageInfo.FileName, "%s", path);
  return ReadJpegFile(path, readMode) ? 1 : 0;
}

int LoadImageInfo(const char* path) { return LoadImageInfoMode(path, READ_METADATA); }

// With nothing modified, success means there was nothing to do. A modified file needs a load that
// included READ_IMAGE.
int SaveImageInfo(void) {
  if (!CurrentFileName) return 0;
  if (!FileModified) return 1;
  std::printf("Modified: %s\n\n", CurrentFileName);
  if (!HaveImageData) {
    ErrFatal("Can't write back - didn't read all");
    return 0;
  }
  // The new content goes to a temporary file that replaces the original only once it is complete
  // and on disk; a failed write leaves the original as it was.
  return WriteJpegFile(CurrentFileName);
}

// Leaves CurrentFileName, FileModified and Exif alone. ImageInfo becomes all zero, so the -1 marks
// for absent fields are lost as well.
void DiscardData(void) {
  for (int i = 0; i < SectionCount; i++) {
    std::free(Sections[i].data);
    Sections[i].data = nullptr;
  }
  std::memset(&ImageInfo, 0, sizeof ImageInfo);
  SectionCount = 0;
  HaveImageData = 0;
  ResetMarkerTable();
}

// For a table that is already discarded: pointers are wiped, not freed.
void ResetJpgfile(void) {
  std::memset(Sections, 0, sizeof Sections);
  SectionCount = 0;
  HaveImageData = 0;
  FileModified = 0;
  Exif = 0;
  ResetMarkerTable();
}

Section_t* FindSection(uint32_t type) {
  // Leaves out the last slot, which after a successful load is the scan header or the image data.
  // The first match wins.
  for (int i = 0; i < SectionCount - 1; i++) {
    if (Sections[i].type == type) return &Sections[i];
  }
  return nullptr;
}

// dst->data must be null or malloc'd, and must not be the same buffer as src->data, as it is freed
// before the bytes are copied. If memory runs out, dst ends up empty with the new type.
int CopySection(Section_t* dst, const Section_t* src) {
  if (!dst || !src) return 0;
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(src->size ? src->size : 1));
  std::free(dst->data);
  dst->data = nullptr;
  dst->type = src->type;
  dst->size = 0;
  if (!copy) return 0;
  if (src->size) std::memcpy(copy, src->data, src->size);
  dst->data = copy;
  dst->size = src->size;
  return 1;
}

int ModifySection(uint32_t type, const Section_t* src) { return ReplaceHeld(FindSection(type), src); }

Section_t* FindExifSection(void) {
  for (int i = 0; i < SectionCount - 1; i++) {
    if (IsExifSegment(Sections[i])) return &Sections[i];
  }
  return nullptr;
}

int ModifyExifSection(const Section_t* src) { return ReplaceHeld(FindExifSection(), src); }

int GetSectionCount(void) { return SectionCount; }

// Unlike FindSection this also reaches the last slot. An index out of range gives null.
Section_t* GetHeldSection(int index) { return index >= 0 && index < SectionCount ? &Sections[index] : nullptr; }

MarkerRow* FindMarker(int id) {
  for (MarkerRow& row : MarkerTable) {
    if (row.Id == id) return &row;
  }
  return nullptr;
}

// Returns 0 only for an unknown id. A 16-bit field arrives as a native uint16_t, so stored bytes
// 00 48 give 72, and out needs room for two bytes.
int GetMarkerValue(int id, void* out) {
  MarkerRow* row = FindMarker(id);
  if (!row) return 0;
  if (!row->Value || row->Format == 0 || !out) return 1;
  if (row->Format == 3) {
    const uint16_t v = static_cast<uint16_t>(Get16m(row->Value));
    std::memcpy(out, &v, 2);
  } else if (row->Format == 1 || row->Format == 6) {
    *static_cast<uint8_t*>(out) = *row->Value;
  }
  return 1;
}

// Writes straight into the held section's buffer, so the save picks it up. ImageInfo is not
// refreshed and keeps the earlier value.
int ModifyMarker(int id, const void* in) {
  MarkerRow* row = FindMarker(id);
  if (!row || !row->Value || row->Format == 0 || !in) return 0;
  if (row->Format == 1) {
    *row->Value = *static_cast<const uint8_t*>(in);
  } else if (row->Format == 3) {
    uint16_t v;
    // Copied bytewise, as in may not be aligned for a 16-bit read.
    std::memcpy(&v, in, 2);
    Put16m(row->Value, v);
  } else {
    std::printf("Unknown format %d:", row->Format);
  }
  FileModified = 1;
  return 1;
}

// Needed whenever section buffers are freed, or the rows would dangle.
void ResetMarkerTable(void) {
  for (MarkerRow& row : MarkerTable) {
    row.Format = 0;
    row.Value = nullptr;
  }
}

// Stores the high byte first, as JPEG does: 300 becomes 01 2C. Bits above the lowest 16 are
// dropped.
void Put16m(void* p, int value) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(value >> 8);
  b[1] = static_cast<uint8_t>(value);
}

int Get16m(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (b[0] << 8) | b[1];
}

// Despite the name it only prints and returns, so the caller has to stop and report failure
// itself.
void ErrFatal(const char* message) {
  std::fprintf(stderr, "Error : %s\n", message);
  if (CurrentFileName) std::fprintf(stderr, "in file '%s'\n", CurrentFileName);
}

void ErrNonfatal(const char* format, int a, int b) {
  std::fprintf(stderr, "Nonfatal Error : ");
  if (CurrentFileName) std::fprintf(stderr, "'%s' ", CurrentFileName);
  // The format must consume exactly two ints or fewer, since a and b are passed whatever it says.
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\n");
}

}  // extern "C"

// Keeps the pointer only, so the string has to outlive its use.
void meta::SetCurrentFileName(const char* path) { CurrentFileName = path; }
