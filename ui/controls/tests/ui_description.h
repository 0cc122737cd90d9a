// A whole UI description written under the test's root and the root object made on it, for the
// tests that run screens on the simulated board: the files with the resource index that lists
// them, an OSD description of one scene's size, and the planes hidden again afterwards.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/osd.h"
#include "pelo_testing/ui_files.h"
#include "tvtest/graphics_board.h"

namespace controltest {

struct UiEntry {
  std::string kind;  // bin, fnt, str, img, pal
  std::string file;
  pelotest::Bytes bytes;
};

inline pelotest::Bytes FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return pelotest::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline pelotest::Bytes SansFont() { return FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

// An OSD description laid out and drawn at width x height in 32-bit colour.
inline pelotest::OsdFile SceneOsd(short width, short height) {
  pelotest::OsdFile osd;
  osd.layoutWidth = osd.canvasWidth = static_cast<uint16_t>(width);
  osd.layoutHeight = osd.canvasHeight = static_cast<uint16_t>(height);
  osd.colourMode = 5;
  return osd;
}

// The global chunk that opens scene 1 over the whole screen on `background`, shows it, and
// forwards a session S to form F, made from entry 2.
inline pelotest::Bytes SessionOnFormTwo(short width, short height, uint32_t background) {
  char chunk[200];
  std::snprintf(chunk, sizeof chunk,
                "OSD.Open(1, 0, 0, %d, %d) OSD.SetSceneBackground(1, 0x%06X, 255) OSD.Show(1)\n"
                "S = newSession() F = newForm(2, 1) S.Forward(F, 0)",
                width, height, static_cast<unsigned int>(background));
  return pelotest::Text(chunk);
}

// Writes the entries into $TV_ROOT/Res with a resource index that lists them in that order (the
// first is the OSD description) and makes the root object of a width x height screen on plane 8.
// The caller holds the answer; null when it could not be made.
inline peloxx::IOSD* OpenUi(const std::vector<UiEntry>& entries, short width, short height) {
  const std::string folder = tvtest::Root() + "/Res";
  std::vector<pelotest::ResourceEntry> index;
  for (const UiEntry& e : entries) {
    tvtest::WriteFile(folder + "/" + e.file, e.bytes.data(), e.bytes.size());
    index.push_back({e.kind, e.file});
  }
  const pelotest::Bytes rs = pelotest::BuildResourceIndex(index);
  tvtest::WriteFile(folder + "/resource.rs", rs.data(), rs.size());
  peloxx::IOSD* osd = peloxx::peloCreateOSD((folder + "/resource.rs").c_str(), 1, 4, 0, 0, width, height, 0, 8);
  if (osd) osd->Hold();
  return osd;
}

// Lets the root object go and hides the planes it showed.
inline void CloseUi(peloxx::IOSD** osd) {
  if (*osd) (*osd)->Release();
  *osd = nullptr;
  for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
}

}  // namespace controltest
