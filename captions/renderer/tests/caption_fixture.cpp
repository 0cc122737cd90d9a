// The fixture's engine call log and golden comparison. The log comes from engine functions defined
// here: the test program exports them, so libcaptiondraw binds to these, which note the call and
// hand it on to libozmo's own.
#include "caption_fixture.h"

#include <dlfcn.h>

#include "tvtest/graphics_board.h"

namespace captest {

namespace {

// Guards g_recording and g_calls together, so switching the log on or off cannot interleave with a
// call being added.
std::mutex g_log_mutex;
bool g_recording = false;
std::vector<EngineCall> g_calls;

void Note(EngineCall call) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_recording) g_calls.push_back(std::move(call));
}

// RTLD_NEXT searches the objects loaded after this one, so it finds the engine's function. An
// ordinary lookup by name could return the wrapper below, which would then call itself without
// end.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Clears in both directions: switching on starts from an empty log, and switching off drops
// whatever was not taken.
void RecordCalls(bool on) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_recording = on;
  g_calls.clear();
}

// Swapping empties the log but leaves recording on, so each take returns only the calls since the
// previous one.
std::vector<EngineCall> TakeCalls() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::vector<EngineCall> out;
  out.swap(g_calls);
  return out;
}

void ExpectScreenMatchesGolden(const std::string& name, int width, int height, int flash_phase, uint32_t video) {
  simgfx::Scene scene;
  scene.width = width;
  scene.height = height;
  scene.video_rgb = video;
  scene.flash_phase = flash_phase;
  // Glyph edges are anti-aliased by FreeType: a channel may stray by 8, one pixel in 500 by more.
  const tvtest::Tolerance tolerance = {8, width * height / 500};
  // The pixel allowance is a whole-number division: a 960 by 540 screen gives 518400 / 500 = 1036
  // pixels.
  tvtest::ExpectMatchesGolden(simgfx::Compose(scene), std::string(CAPTION_GOLDEN_DIR) + "/" + name, tolerance);
}

}  // namespace captest

using captest::EngineCall;
using captest::Next;
using captest::Note;

extern "C" {

int Corv_Ozmo_TextOut_Ext_2(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                            int bytelen, int spaceWidth) {
  // Looked up once, on the first call; decltype keeps the pointer's type in step with the declared
  // signature.
  static const auto real = Next<decltype(&Corv_Ozmo_TextOut_Ext_2)>("Corv_Ozmo_TextOut_Ext_2");
  EngineCall call;
  call.what = "text";
  call.x = x;
  call.y = y;
  call.a = spaceWidth;
  // bytelen counts bytes, so 6 bytes give 3 char16_t units. With other encodings the call is still
  // logged, with empty text.
  if (encoding == 1 && text)
    call.text.assign(static_cast<const char16_t*>(text), static_cast<const char16_t*>(text) + bytelen / 2);
  // The colour is not an argument, so it is read from the drawing context; 0 stands for a context
  // that was not found.
  const DrawContext* c = find_ctx(context);
  call.colour = c ? c->foreColor : 0;
  // Note releases the lock before the real call runs, so an engine function that reaches another
  // wrapper does not deadlock.
  Note(call);
  return real(context, surface, x, y, encoding, text, bytelen, spaceWidth);
}

int Corv_Ozmo_DrawHLine(__dev_info* destination, int x1, int x2, int y, unsigned int colour) {
  static const auto real = Next<decltype(&Corv_Ozmo_DrawHLine)>("Corv_Ozmo_DrawHLine");
  EngineCall call;
  call.what = "hline";
  call.x = x1, call.y = y, call.a = x2, call.colour = colour;
  Note(call);
  return real(destination, x1, x2, y, colour);
}

int Corv_Ozmo_DrawVLine(__dev_info* destination, int x, int y1, int y2, unsigned int colour) {
  static const auto real = Next<decltype(&Corv_Ozmo_DrawVLine)>("Corv_Ozmo_DrawVLine");
  EngineCall call;
  call.what = "vline";
  call.x = x, call.y = y1, call.a = y2, call.colour = colour;
  Note(call);
  return real(destination, x, y1, y2, colour);
}

int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           __dev_info* target, int x, int y) {
  static const auto real = Next<decltype(&Corv_Ozmo_ShmToDevCopy)>("Corv_Ozmo_ShmToDevCopy");
  EngineCall call;
  call.what = "copy";
  // Only position and size are kept, so tests of the drawn colours have to read the surface
  // itself.
  call.x = x, call.y = y, call.a = width, call.b = height;
  Note(call);
  return real(pixels, width, height, bitsPerPixel, pitch, target, x, y);
}

}  // extern "C"
