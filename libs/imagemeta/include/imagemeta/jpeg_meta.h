/*
 * libimagemeta: the metadata half of the picture viewer. A JPEG file is read as its table of
 * marker segments (sections), its EXIF APP1 section is parsed into a tag list and a table of known
 * tags, the metadata is printed as text, tags are changed or added and a fresh EXIF section is
 * generated, and the whole table is written back over the file (safely: a temporary file, synced,
 * renamed over the original). Raw camera files give their shooting data and embedded JPEG.
 *
 * Calling order of a file-level change: Corv_ImageUtil_* does load, change and save in one call.
 * Working on a tag list: Corv_ImageUtil_getMeta, Corv_ImageUtil_SetTag (as often as needed),
 * Generate_EXIF, Corv_ImageUtil_setMeta with the generated record.
 *
 * Threads: every function here works on process-wide state (one file, one EXIF block at a time);
 * callers serialise. Messages go to standard output and standard error as each function says.
 */
#ifndef IMAGEMETA_JPEG_META_H
#define IMAGEMETA_JPEG_META_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ sections */

#define MAX_SECTIONS 40
#define SECTION_IMAGE_DATA 0x123 /* everything after the start-of-scan segment */

/* One marker segment: data holds it from its two length bytes on (size = the length field), or
 * for SECTION_IMAGE_DATA the bytes after the start of scan. The holder owns data (malloc). */
typedef struct Section_t {
  uint8_t* data;
  uint32_t type;
  uint32_t size;
} Section_t;

/* What a load and the EXIF parse learnt about the file (printed by ShowImageInfo). */
typedef struct ImageInfo_t {
  char FileName[1025];
  int32_t FileDate;  /* modification time, seconds */
  uint16_t FileSize; /* the low 16 bits of the size */
  int8_t DensityUnit; /* JFIF: 1 inch, 2 cm */
  uint16_t XDensity, YDensity;
  uint8_t XThumbnail, YThumbnail;
  uint8_t Precision; /* frame header */
  uint16_t Height, Width;
  uint8_t Components;
  const char* CameraMake;  /* terminated copies of the EXIF texts; valid until the next parse */
  const char* CameraModel;
  char DateTime[20];
  int Orientation; /* 1-8, 0 undefined */
  int IsColor;     /* 0 black and white */
  int Process;     /* SOF marker code */
  int FlashUsed;   /* -1 absent */
  float FocalLength, ExposureTime, ApertureFNumber, Distance, CCDWidth, ExposureBias, DigitalZoomRatio;
  int FocalLength35mmEquiv;
  int Whitebalance;  /* -1 absent */
  int MeteringMode;  /* -1 absent */
  int ExposureProgram, ExposureMode, ISOequivalent, LightSource;
  char Comments[2000];
  const uint8_t* ThumbnailPointer; /* inside the parsed section data */
  uint16_t ThumbnailSize;
  const uint8_t* DateTimeOffsets[10];
  int numDateTimeTags;
  int GpsInfoPresent;
  char GpsLat[31], GpsLong[31];
} ImageInfo_t;

extern ImageInfo_t ImageInfo;
extern int FileModified; /* a section, marker or tag changed since the load */
extern int Exif;         /* an "Exif" APP1 section was kept */
extern int ShowTags;     /* nonzero: the readers print trace lines */

/* Read mode bits of ReadJpegSections / ReadJpegFile. */
#define READ_METADATA 1 /* keep the first comment and the Exif APP1 */
#define READ_IMAGE 2    /* keep the image data (needed to write the file back) */

int ReadJpegSections(FILE* in, int readMode);
int ReadJpegFile(const char* path, int readMode);
int WriteJpegFile(const char* path);
int LoadImageInfo(const char* path); /* metadata only (READ_METADATA) */
int LoadImageInfoMode(const char* path, int readMode);
int SaveImageInfo(void);
void DiscardData(void);
void ResetJpgfile(void);
Section_t* FindSection(uint32_t type);
int CopySection(Section_t* dst, const Section_t* src);
int ModifySection(uint32_t type, const Section_t* src);
/* The first APP1 section that holds EXIF (other APP1 segments, such as XMP, are kept as they are),
 * and its replacement. */
Section_t* FindExifSection(void);
int ModifyExifSection(const Section_t* src);
/* Held sections (the image data last); for listings and tests. */
int GetSectionCount(void);
Section_t* GetHeldSection(int index);

/* Named single-value fields of the JFIF APP0 and frame (SOF) headers, bound while reading. */
typedef struct MarkerRow {
  uint16_t Id;
  const char* Name;
  int Format;     /* 1 byte, 3 16-bit big-endian, 6 byte read only; 0 unbound */
  uint8_t* Value; /* inside a held section */
} MarkerRow;
enum {
  MARKER_APP_VERSION = 1, MARKER_APP_UNITS, MARKER_APP_XDENSITY, MARKER_APP_YDENSITY, MARKER_APP_XTHUMBNAIL,
  MARKER_APP_YTHUMBNAIL, MARKER_SOF_PRECISION, MARKER_SOF_HEIGHT, MARKER_SOF_WIDTH, MARKER_SOF_NCOMPONENT
};
MarkerRow* FindMarker(int id);
int GetMarkerValue(int id, void* out);
int ModifyMarker(int id, const void* in);
void ResetMarkerTable(void);

void Put16m(void* p, int value);
int Get16m(const void* p);
void ErrFatal(const char* message);
void ErrNonfatal(const char* format, int a, int b);

/* ------------------------------------------------------------------ EXIF tag store */

enum {
  FMT_BYTE = 1, FMT_STRING, FMT_USHORT, FMT_ULONG, FMT_URATIONAL, FMT_SBYTE, FMT_UNDEFINED, FMT_SSHORT,
  FMT_SLONG, FMT_SRATIONAL, FMT_SINGLE, FMT_DOUBLE
};
extern const int BytesPerFormat[13];

/* A caller's tag: values in native numbers (bytes, 16-bit, 32-bit, pairs of 32-bit for rationals,
 * text for ASCII and UNDEFINED). */
typedef struct ExifTag_t {
  uint16_t Tag;
  int Format;
  int ByteCount;
  uint32_t Offset; /* not used by the caller */
  uint8_t* Value;  /* malloc'd by the library on a get; the caller frees it */
} ExifTag_t;

/* Which directory an entry of the tag list stands in. */
enum { DIR_IFD0 = 0, DIR_EXIF, DIR_GPS, DIR_INTEROP, DIR_IFD1 };

/* One directory entry found; the first five fields are those of ExifTag_t. Values are held in the
 * block's byte order, at least 4 bytes. */
typedef struct ExifTagNode {
  uint16_t Tag;
  int Format;
  int ByteCount;
  uint32_t Offset; /* where the value lies (or was laid out) from the TIFF header; 0 for short ones */
  uint8_t* Value;
  struct ExifTagNode* Next; /* null after the last entry */
  struct ExifTagNode* Prev; /* null before the first */
  int Dir;                  /* DIR_* */
} ExifTagNode;

/* The tag list in parse order: IFD0's entries, each pointer entry followed by its directory's
 * entries, then IFD1's. Walk from Next until null. */
typedef struct ExifTagList {
  ExifTagNode* Next; /* first entry */
  ExifTagNode* Prev; /* last entry */
  int Spare;
  int Count;
} ExifTagList;
extern ExifTagList ExifSect;
extern int Ifd0Count, ExifIfdCount, GpsIfdCount, InteropIfdCount, Ifd1Count;

/* Known tags: points into the parsed section data (valid while that data lives). */
typedef struct TagTableRow {
  uint16_t Tag;
  const char* Desc;
  int Format;
  int ByteCount;
  uint8_t* Value;
} TagTableRow;

int Get16u(const void* p);
int32_t Get32s(const void* p);
uint32_t Get32u(const void* p);
void Put16u(void* p, int value);
void Put32u(void* p, uint32_t value);
void Put32s(void* p, int32_t value);
void Put16U(void* p, int value);      /* little-endian whatever the block's order */
void Put32U(void* p, uint32_t value); /* little-endian */
int ExifIsBigEndian(void);
double ConvertAnyFormat(const void* value, int format);

/* Parses one EXIF APP1 section (from its length bytes). Problems are reported on standard error;
 * what was parsed before them stays. */
void process_EXIF(uint8_t* data, unsigned int size);
TagTableRow* FindTag(int tag);
/* Reads a known tag's value into out (at most outSize bytes; numbers native, at most 16). */
int GetTagValue(int tag, void* out, unsigned int outSize);
int ModifyTag(int tag, const void* in);
int GetTag_L(void* ignored, ExifTag_t* record);
int SetTag_L(void* ignored, const ExifTag_t* record);
void SaveTagValue(void* dst, const void* src, int format, int byteCount);
void ResetTagTable(void);
void ClearImageInfo(void);
/* The thumbnail copied by the last parse (cut to the block), or null. */
const uint8_t* ExifThumbnail(unsigned int* size);

/* ------------------------------------------------------------------ text */

void PrintFormatNumber(const void* value, int format, int byteCount);
void PrintNumber(const void* value, int format);
void ShowMarker(const MarkerRow* row);
void ShowAllMarkers(void);
void ShowSection(uint32_t type);
void ShowAllSections(void);
void ShowTag(const TagTableRow* row);
void ShowAllTags(void);
void ShowListTag(const ExifTagNode* node);
int PrintTagList(void);
int GetIFDTotalSize(void);
void ShowImageInfo(int showFileInfo);

/* ------------------------------------------------------------------ generation */

/* A fresh APP1 section (type 0xE1) of the tag list; the caller frees data and the record. Null when
 * memory runs out or the block would not fit one segment (65535 bytes or more). */
Section_t* Generate_EXIF(void);

/* ------------------------------------------------------------------ file interface */

void Corv_ImageUtil_InitSection_t(Section_t* record);
void Corv_ImageUtil_CleanSection_t(Section_t* record);
int Corv_ImageUtil_getMeta(const char* path, Section_t* record);
int Corv_ImageUtil_GetSection(const char* path, Section_t* record);
int Corv_ImageUtil_setMeta(const char* path, const Section_t* record);
int Corv_ImageUtil_SetSection(const char* path, const Section_t* record);
int Corv_ImageUtil_getRawTag(const char* path, int tag, void* out, unsigned int outSize);
int Corv_ImageUtil_setRawTag(const char* path, int tag, const void* in);
int Corv_ImageUtil_GetMarker(const char* path, int id, void* out);
int Corv_ImageUtil_SetMarker(const char* path, int id, const void* in);
/* 225 when the record is not an APP1; else the list head's address (also stored through out). */
uintptr_t Corv_ImageUtil_GetTagList(Section_t* record, ExifTagList** out);
int Corv_ImageUtil_SetTag(Section_t* record, const ExifTag_t* tag);
int Corv_ImageUtil_GetTag(void* ignored, ExifTag_t* tag);
/* 0 with the frame size, 1 when the file is no JPEG or has no frame header, 5 for bad arguments or
 * a file that cannot be opened. */
int Corv_ImageUtil_GetResFromSections(const char* path, int* width, int* height);

/* ------------------------------------------------------------------ raw camera files */

typedef struct RawMetadata {
  uint32_t ImageWidth, ImageHeight;
  uint16_t ISO, ExposureProgram, MeteringMode, LightSource;
  char Make[64], Model[64];
  char ImageDescription[512];
  char Software[64], DateTime[64];
  float ShutterSpeed; /* x of 1/x seconds */
  float FNumber, ExposureBias;
} RawMetadata;

int Corv_ImageUtil_ParseRawMetadata(const char* path, RawMetadata* out);
int SelectJpegLocator(const char* path);
int Corv_ImageUtil_GetJpegOffset(const char* path, uint32_t* offset, uint32_t* length);
int Corv_ImageUtil_GetRawMetadata(const char* path, Section_t* out);
int Corv_ImageUtil_GetJpegfile(const char* rawPath, const char* outPath, int withExif);

#ifdef __cplusplus
}
#endif

#endif /* IMAGEMETA_JPEG_META_H */
