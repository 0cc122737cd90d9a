// Reading the OSD binary, the UI description file of the root object.
//
// Layout (big-endian): version (u16 major, u8 minor, u8 patch); layout width, layout height, canvas
// width, canvas height (u16 each); colour mode (u32); command count and command records (id u32,
// length u32, chunk, padding to 4); slot count and name records (length u16, value u16, name,
// padding to 4); binding count and name records (value = the slot's index); global chunk size
// (u32) and chunk.
#include <new>

#include "pelo/osd.h"
#include "platform/bytes.h"

namespace peloxx {
namespace {

size_t Padding(size_t length) { return (4 - length % 4) % 4; }

// Allocates `count` entries, refusing counts that the rest of the file cannot hold (every record
// is at least `minBytes` long), so a forged count cannot make a huge allocation.
template <class T>
bool AllocateEntries(plat::ByteReader& in, unsigned int count, size_t minBytes, T** out) {
  *out = nullptr;
  if (count == 0) return true;
  if (count > in.remaining() / minBytes) return false;
  *out = new (std::nothrow) T[count];
  return *out != nullptr;
}

bool ReadNames(plat::ByteReader& in, unsigned int count, OsdBinaryContent::Name* names) {
  for (unsigned int i = 0; i < count; i++) {
    names[i].length = in.U16();
    names[i].value = in.U16();
    names[i].text = reinterpret_cast<const char*>(in.Bytes(names[i].length));
    in.Skip(Padding(names[i].length));
    if (!in.ok()) return false;
  }
  return true;
}

}  // namespace

OsdBinaryContent::~OsdBinaryContent() {
  delete[] commands;
  delete[] slots;
  delete[] bindings;
}

bool IsPrecompiledChunk(const void* chunk, size_t length) {
  // Lua's loader takes any chunk that starts with the escape byte as precompiled.
  return length > 0 && static_cast<const uint8_t*>(chunk)[0] == 0x1B;
}

bool ReadOsdBinary(const void* data, size_t size, OsdBinaryContent* c, const char** fault, unsigned int* faultOffset) {
  plat::ByteReader in(data, size);
  const char* what = "truncated header";
  auto fail = [&](const char* text) {
    *fault = text;
    *faultOffset = static_cast<unsigned int>(in.position());
    return false;
  };

  c->major = in.U16();
  c->minor = in.U8();
  c->patch = in.U8();
  c->layoutWidth = in.U16();
  c->layoutHeight = in.U16();
  c->canvasWidth = in.U16();
  c->canvasHeight = in.U16();
  c->colourMode = in.U32();
  c->commandCount = in.U32();
  if (!in.ok()) return fail(what);

  if (!AllocateEntries(in, c->commandCount, 8, &c->commands)) return fail("command count beyond the file");
  for (unsigned int i = 0; i < c->commandCount; i++) {
    OsdBinaryContent::Command& cmd = c->commands[i];
    cmd.id = in.U32();
    cmd.length = in.U32();
    if (!in.ok()) return fail("truncated command record");
    cmd.chunk = in.Bytes(cmd.length);
    if (!cmd.chunk) return fail("command chunk beyond the file");
    if (!in.Skip(Padding(cmd.length))) return fail("truncated command padding");
  }

  c->slotCount = in.U32();
  if (!in.ok()) return fail("truncated slot count");
  if (!AllocateEntries(in, c->slotCount, 4, &c->slots)) return fail("slot count beyond the file");
  if (!ReadNames(in, c->slotCount, c->slots)) return fail("slot name beyond the file");

  c->bindingCount = in.U32();
  if (!in.ok()) return fail("truncated binding count");
  if (!AllocateEntries(in, c->bindingCount, 4, &c->bindings)) return fail("binding count beyond the file");
  if (!ReadNames(in, c->bindingCount, c->bindings)) return fail("binding name beyond the file");
  for (unsigned int i = 0; i < c->bindingCount; i++) {
    if (c->bindings[i].value >= c->slotCount) return fail("binding slot index past the slot table");
  }

  c->globalChunkSize = in.U32();
  if (!in.ok()) return fail("truncated global chunk size");
  if (c->globalChunkSize) {
    c->globalChunk = in.Bytes(c->globalChunkSize);
    if (!c->globalChunk) return fail("global chunk beyond the file");
  }
  return true;
}

}  // namespace peloxx
