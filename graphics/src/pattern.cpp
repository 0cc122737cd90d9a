// Fill patterns: the user patterns with their ids, loading pattern words into the engine, and the
// pattern of a context at the start of an operation.
//
// The built-in hatches 0-5 are the engine's own (horizontal, vertical, forward diagonal,
// backward diagonal, cross, diagonal cross). A mono user pattern is two words: row r is bits
// 31 - 8 (r mod 4) downwards of word r / 4, leftmost pixel first, 1 the pattern foreground and 0
// the background. A colour pattern is 8 x 8 pixels at the destination's depth, packed from bit 0
// of each word like the data port. Each pattern register is written once; the engine takes a
// register written a second time before the next operation as the second half (words 32-63) of a
// 32-bit colour pattern.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_pattern";

OzmoListHead pattern_list = {&pattern_list, &pattern_list};
int nr_max_pattern = 0;
int nr_pattern = 0;
std::mutex g_id_lock;
std::mutex g_list_lock;

FillPattern* FromLink(OzmoListHead* link) { return Container<FillPattern>(link, offsetof(FillPattern, link)); }

constexpr int kMaxWords = 64;  // a 32-bit colour pattern; further offsets are other registers

int WordCount(const FillPattern* p) { return p->mono ? 2 : 2 * p->bpp; }

}  // namespace

void WritePatternWords(__dev_info* d, int count, const uint32_t* words) {
  if (count > kMaxWords) count = kMaxWords;
  for (int i = 0; i < count; i++) SetGERegD(d, kRegPattern + 4 * uint32_t(i % 32), words[i]);
}

void ForgetPatterns() {
  {
    std::lock_guard<std::mutex> lock(g_list_lock);
    while (pattern_list.next != &pattern_list) {
      FillPattern* p = FromLink(pattern_list.next);
      ListDel(&p->link);
      std::free(p->data);
      std::free(p);
    }
    nr_pattern = 0;
  }
  std::lock_guard<std::mutex> lock(g_id_lock);
  nr_max_pattern = 0;
}

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_NewPattern(int mono, int bpp, uint32_t* data) {
  OZMO_TRACE(5, "Entering...\n");
  if (!data) {
    OZMO_TRACE(0, "bad parameter for new pPattern\n");
    return -1;
  }
  int id;
  {
    std::lock_guard<std::mutex> lock(g_id_lock);
    id = ++nr_max_pattern;
  }
  auto* p = static_cast<FillPattern*>(std::calloc(1, sizeof(FillPattern)));
  if (!p) {
    OZMO_TRACE(0, "no memory to allocate\n");
    return -1;
  }
  p->id = id;
  p->mono = uint8_t(mono);
  p->bpp = uint8_t(bpp);
  p->patternSize = 8;
  p->data = data;
  int count;
  {
    std::lock_guard<std::mutex> lock(g_list_lock);
    ListAddTail(&p->link, &pattern_list);
    count = ++nr_pattern;
  }
  OZMO_TRACE(6, "\nThe new pPattern %d has been inserted into pPattern list(%d ctxes)\n", id, count);
  OZMO_TRACE(5, "Exiting...\n");
  return id;
}

int Corv_Ozmo_NewPatternFromFile(int mono, int bpp, const char* path) {
  const int n = uint8_t(mono) ? 2 : 2 * uint8_t(bpp);
  if (!path) return -1;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    OZMO_TRACE(0, "can't open file: %s\n", path);
    return -1;
  }
  auto* words = static_cast<uint32_t*>(std::calloc(size_t(n > 0 ? n : 1), sizeof(uint32_t)));
  if (!words) {
    OZMO_TRACE(0, "no memory to allocate\n");
    std::fclose(f);
    return -1;
  }
  for (int i = 0; i < n; i++) {
    unsigned int v = 0;
    if (std::fscanf(f, "%x", &v) != 1) break;
    words[i] = v;
  }
  std::fclose(f);
  const int id = Corv_Ozmo_NewPattern(mono, bpp, words);
  if (id < 0) std::free(words);
  return id;
}

int Corv_Ozmo_FreePattern(int id) {
  OZMO_TRACE(5, "Entering...\n");
  FillPattern* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_list_lock);
    for (OzmoListHead* l = pattern_list.next; l != &pattern_list; l = l->next)
      if (FromLink(l)->id == id) p = FromLink(l);
    if (!p) return -1;
    ListDel(&p->link);
    nr_pattern--;
  }
  std::free(p->data);
  std::free(p);
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

FillPattern* find_pattern(int id) {
  std::lock_guard<std::mutex> lock(g_list_lock);
  for (OzmoListHead* l = pattern_list.next; l != &pattern_list; l = l->next)
    if (FromLink(l)->id == id) return FromLink(l);
  return nullptr;
}

FillPattern* Corv_Ozmo_GetPatternByID(int id) { return find_pattern(id); }

int Corv_Ozmo_SetPattern(__dev_info* destination, FillPattern* pattern) {
  if (!destination || !pattern || !KnownDev(destination)) return -1;
  if (!pattern->data) return 1;
  if (!pattern->mono && pattern->bpp != destination->bpp) return -1;
  const int n = WordCount(pattern);
  WritePatternWords(destination, n, pattern->data);
  return 1;
}

int Corv_Ozmo_SetPatternByID(__dev_info* destination, int id) {
  FillPattern* p = find_pattern(id);
  if (!p) return -1;
  return Corv_Ozmo_SetPattern(destination, p);
}

void Set_Pattern(__dev_info* destination, int count, const uint32_t* words) {
  if (!destination || !words || !KnownDev(destination)) return;
  WritePatternWords(destination, count, words);
}

void Set_CurPattern(DrawContext* ctx, __dev_info* d) {
  if (ctx->hatch >= 8) {
    ctx->hatch = 7;
    return;
  }
  auto colours = [&] {
    SetGERegD(d, kRegFore, GEColorVal(ctx->patternForeColor, d->bpp));
    SetGERegD(d, kRegBack, GEColorVal(ctx->patternBackColor, d->bpp));
  };
  if (ctx->hatch < 6) {
    Cmd() = (Cmd() & ~kCmdPatternIndex) | kCmdPatternOn | (uint32_t(ctx->hatch) << 18);
    colours();
    return;
  }
  if (ctx->hatch != 7 || !RopUsesPattern(ctx->rop)) return;
  if (ctx->patternId == 0) {
    OZMO_TRACE(0, "Set_CurPattern:haven't set the new pattern in context!!");
    return;
  }
  FillPattern* p = find_pattern(ctx->patternId);
  if (!p) {
    OZMO_TRACE(0, "Set_CurPattern:can't get pattern!!");
    return;
  }
  if (p->mono) {
    Cmd() |= kCmdPatternOn | kCmdPatternIndex;
    colours();
  }
  Corv_Ozmo_SetPattern(d, p);
}

}  // extern "C"
