// The graphics engine's hot paths on the simulated board, each against a reference in the same run:
// fills and blits against memset and memcpy of the same bytes, text drawn from the glyph cache
// against FreeType rendering the same characters, and the conversion of real programme-guide
// strings against glibc's iconv.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "arib_samples.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "sim/board.h"
#include "simgfx/gfx.h"
#include "tvtest/bench.h"

namespace {

const char kFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kWidth = 640, kHeight = 480;

// The engine started once on a simulated board in a private root.
struct Board {
  bool ok = false;
  Board() {
    char dir[] = "/tmp/ozmobench-XXXXXX";
    if (!mkdtemp(dir)) return;
    setenv("TV_ROOT", dir, 1);
    setenv("TV_NO_RT", "1", 1);
    sim::SetChipIdRegister(0x8900);
    ok = simgfx::AttachGraphics() && kshim::Insmod(kshim_module_blitter()) == 0 && Corv_Ozmo_Init() == 1;
  }
};

Board& TheBoard() {
  static Board board;
  return board;
}

__dev_info* NewSurface() {
  __dev_info* d = nullptr;
  if (!TheBoard().ok || Corv_Ozmo_NewSurf(kWidth, kHeight, 32, &d) < 0) return nullptr;
  return d;
}

void BM_FillAgainstMemset(benchmark::State& state) {
  __dev_info* d = NewSurface();
  if (!d) return state.SkipWithError("no engine");
  std::vector<uint8_t> plain(size_t(d->lineLen) * kHeight);
  uint32_t colour = 0xFF102040;
  tvbench::AgainstReference(
      state, [&] { Corv_Ozmo_DrawRect(d, 0, 0, kWidth - 1, kHeight - 1, colour++); },
      [&] {
        std::memset(plain.data(), int(colour++ & 0xFF), plain.size());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  Corv_Ozmo_FreeSurf(d->surfId);
}
BENCHMARK(BM_FillAgainstMemset)->Unit(benchmark::kMicrosecond);

void BM_BlitAgainstMemcpy(benchmark::State& state) {
  __dev_info* from = NewSurface();
  __dev_info* to = NewSurface();
  if (!from || !to) return state.SkipWithError("no engine");
  std::vector<uint8_t> a(size_t(from->lineLen) * kHeight), b(a.size());
  tvbench::AgainstReference(
      state, [&] { Corv_Ozmo_Bitblt(to, 0, 0, kWidth, kHeight, from, 0, 0); },
      [&] {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  Corv_Ozmo_FreeSurf(to->surfId);
  Corv_Ozmo_FreeSurf(from->surfId);
}
BENCHMARK(BM_BlitAgainstMemcpy)->Unit(benchmark::kMicrosecond);

// A line of a programme title (EUC-JP) drawn from the glyph cache, against FreeType rendering the
// same characters (no cache) into its own bitmaps.
void BM_TextFromGlyphCacheAgainstFreeType(benchmark::State& state) {
  __dev_info* d = NewSurface();
  if (!d || access(kFont, R_OK) != 0) return state.SkipWithError("no engine or no font");
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_FontInfo(ctx, kFont, 24, 0);
  Corv_Ozmo_SetCtx_ForeColor(ctx, 0xFFFFFFFF);
  Corv_Ozmo_SetCtx_BackColor(ctx, 0xFFFFFFFF);
  // "ＮＨＫニュース７　天気予報と関東甲信越のニュース"
  const std::string title =
      "\xA3\xCE\xA3\xC8\xA3\xCB\xA5\xCB\xA5\xE5\xA1\xBC\xA5\xB9\xA3\xB7\xA1\xA1\xC5\xB7\xB5\xA4\xCD\xBD\xCA\xF3"
      "\xA4\xC8\xB4\xD8\xC5\xEC\xB9\xC3\xBF\xAE\xB1\xDB\xA4\xCE\xA5\xCB\xA5\xE5\xA1\xBC\xA5\xB9";
  std::vector<unsigned short> units(title.size());
  units.resize(size_t(Convert2Unicode(title.data(), 5, units.data(), unsigned(title.size()))));
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Face(library, kFont, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, 24);
  tvbench::AgainstReference(
      state, [&] { Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 5, title.data(), int(title.size())); },
      [&] {
        for (unsigned short u : units) FT_Load_Char(face, u, FT_LOAD_RENDER | FT_LOAD_MONOCHROME);
      });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  Corv_Ozmo_FreeContext(ctx);
  Corv_Ozmo_FreeSurf(d->surfId);
}
BENCHMARK(BM_TextFromGlyphCacheAgainstFreeType)->Unit(benchmark::kMicrosecond);

// The programme-guide and service strings of the fixtures (as EUC-JP) to Unicode, against glibc's
// iconv converting the same bytes to UTF-16.
void BM_GuideTextsAgainstIconv(benchmark::State& state) {
  const char* fixtures = std::getenv("TV_FIXTURES");
  std::vector<std::string> texts;
  for (const auto& t : aribsamples::FixtureTableTexts(fixtures ? fixtures : TV_FIXTURES_DEFAULT)) {
    std::string euc = aribsamples::ToEucJp(t);
    if (!euc.empty()) texts.push_back(std::move(euc));
  }
  if (texts.empty()) return state.SkipWithError("no fixtures");
  size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  std::vector<unsigned short> out(4096);
  iconv_t cd = iconv_open("UTF-16LE", "EUC-JP");
  std::vector<char> iout(8192);
  tvbench::AgainstReference(
      state,
      [&] {
        for (const std::string& t : texts) {
          out.resize(std::max(out.size(), t.size()));
          benchmark::DoNotOptimize(Convert2Unicode(t.data(), 5, out.data(), unsigned(t.size())));
        }
      },
      [&] {
        for (const std::string& t : texts) {
          char* in = const_cast<char*>(t.data());
          size_t left = t.size(), room = iout.size();
          char* o = iout.data();
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
          iconv(cd, &in, &left, &o, &room);
          benchmark::DoNotOptimize(o);
        }
      });
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_GuideTextsAgainstIconv)->Unit(benchmark::kMicrosecond);

}  // namespace
