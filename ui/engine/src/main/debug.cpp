// Debug output, error objects and the engine's format version.
#include <cstdio>
#include <mutex>

#include "pelo/object.h"

namespace peloxx {
namespace {

// Carries debug and error text to one sink: the installed callback, or stdout while none is set.
// The peloDebugMessage overloads turn values into text and end in Write, so one report reaches the
// sink as several short pieces. An error object prints its own text through Output, and
// peloReportError adds the prefix and source position around it.
PeloDebugOutput g_output = nullptr;
void* g_outputContext = nullptr;

void Write(const char* text) {
  if (g_output)
    g_output(text, g_outputContext);
  else
    std::fputs(text, stdout);
}

}  // namespace

// A null output brings stdout back. The context is handed to the callback unchanged on every
// write.
void peloSetDebugOutput(PeloDebugOutput output, void* context) {
  g_output = output;
  g_outputContext = context;
}

void peloDebugMessage(unsigned int value) {
  // The largest 32-bit value, 4294967295, needs 10 digits and the terminator, so 16 bytes are
  // enough.
  char text[16];
  std::snprintf(text, sizeof(text), "%u", value);
  Write(text);
}

void peloDebugMessage(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  Write(text);
}

void peloDebugMessage(const char* text) { Write(text ? text : "(null)"); }

void peloError(const Error& error) { error.Output(); }

void peloReportError(const Error& error, const char* source, int line) {
  // One report at a time, so two threads' lines do not interleave.
  static std::recursive_mutex mutex;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  peloDebugMessage("Pelo++ ERROR: ");
  peloError(error);
  peloDebugMessage(" at ");
  peloDebugMessage(source);
  peloDebugMessage(":");
  peloDebugMessage(line);
  peloDebugMessage("\n");
}

// A null pointer skips that part. OSD::CreateOSD compares a file's version with these numbers.
void peloGetVersion(unsigned int* major, unsigned int* minor, unsigned int* patch) {
  if (major) *major = 2;
  if (minor) *minor = 11;
  if (patch) *patch = 9;
}

namespace {
bool g_designMode = false;
}

bool peloIsDesignMode() { return g_designMode; }

void EScriptFailure::Output() const {
  peloDebugMessage("script error: ");
  peloDebugMessage(text_);
}

void EFileFailure::Output() const {
  peloDebugMessage("failed to open file: ");
  peloDebugMessage(path_);
}

void EOutOfMemory::Output() const { peloDebugMessage("out of memory"); }

void EGraphicFailure::Output() const {
  peloDebugMessage("graphic engine returned error code ");
  peloDebugMessage(code_);
  // A kind without a case adds nothing, so the text then ends after the code.
  switch (kind_) {
    case kAllocateResource:
      peloDebugMessage(" when allocating resource");
      break;
    case kCreateFont:
      peloDebugMessage(" when creating font");
      break;
    case kGetFont:
      peloDebugMessage(" when getting font");
      break;
    default:
      break;
  }
}

void EResourceFailure::Output() const {
  peloDebugMessage("failed to load resource object with index ");
  peloDebugMessage(index_);
}

// Gives both versions, as in "expected 2.11.9 got 2.10.0".
void EUnexpectedVersion::Output() const {
  unsigned int major, minor, patch;
  peloGetVersion(&major, &minor, &patch);
  peloDebugMessage("unexpected Pelo++ version: ");
  peloDebugMessage("expected ");
  peloDebugMessage(major);
  peloDebugMessage(".");
  peloDebugMessage(minor);
  peloDebugMessage(".");
  peloDebugMessage(patch);
  peloDebugMessage(" got ");
  peloDebugMessage(major_);
  peloDebugMessage(".");
  peloDebugMessage(minor_);
  peloDebugMessage(".");
  peloDebugMessage(patch_);
}

void EInvalidFile::Output() const {
  peloDebugMessage("invalid UI description file: ");
  peloDebugMessage(what_);
  peloDebugMessage(" at offset ");
  peloDebugMessage(offset_);
}

void EPathTooLong::Output() const {
  peloDebugMessage("path longer than ");
  peloDebugMessage(limit_);
  peloDebugMessage(" characters refused: ");
  peloDebugMessage(path_);
}

void EInvalidSize::Output() const {
  peloDebugMessage(what_);
  peloDebugMessage(": size ");
  peloDebugMessage(width_);
  peloDebugMessage("x");
  peloDebugMessage(height_);
  peloDebugMessage(" cannot be used");
}

}  // namespace peloxx
