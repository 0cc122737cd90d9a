// Fuzz target of the metadata readers: the input as a JPEG file (sections, EXIF parse, listings,
// generation and a second parse of the generated block), then as a raw camera file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr);
  (void)quiet;
  static const std::string path = [] {
    char name[] = "/tmp/imagemeta_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name) + ".nef";  // a raw file name; the JPEG reader ignores it
  }();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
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
