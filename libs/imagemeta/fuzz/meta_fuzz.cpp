// Fuzz target of the metadata readers: the input as a JPEG file (sections, EXIF parse, listings,
// generation and a second parse of the generated block), then as a raw camera file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "tvtest/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the readers report on stdout
  (void)quiet;
  // One scratch file, named like a raw file (the JPEG reader ignores the name).
  static const std::string path = tvtest::FuzzScratch("imagemeta_fuzz") + "/input.nef";
  tvtest::PutFile(path, data, size);
  Section_t app1;
  Corv_ImageUtil_InitSection_t(&app1);
  if (Corv_ImageUtil_getMeta(path.c_str(), &app1)) {
    ExifTagList* list = nullptr;
    Corv_ImageUtil_GetTagList(&app1, &list);
    ShowImageInfo(1);
    ShowAllTags();
    PrintTagList();
    if (Section_t* again = Generate_EXIF()) {
      process_EXIF(again->data, again->size);
      std::free(again->data);
      std::free(again);
    }
  }
  Corv_ImageUtil_CleanSection_t(&app1);
  int w, h;
  Corv_ImageUtil_GetResFromSections(path.c_str(), &w, &h);
  RawMetadata raw = {};
  Corv_ImageUtil_ParseRawMetadata(path.c_str(), &raw);
  Section_t exif;
  Corv_ImageUtil_InitSection_t(&exif);
  if (Corv_ImageUtil_GetRawMetadata(path.c_str(), &exif) == 1) Corv_ImageUtil_CleanSection_t(&exif);
  uint32_t off, len;
  Corv_ImageUtil_GetJpegOffset(path.c_str(), &off, &len);
  ClearImageInfo();
  return 0;
}
