// Fuzz target: the OSD binary reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pelo/osd.h"

// Parses the input and, when it is accepted, reads every byte that the commands, slots and global
// chunk point at, so a pointer or length past the input becomes a faulty read here. The volatile
// sum keeps the compiler from dropping those reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peloxx::OsdBinaryContent content;
  const char* fault = nullptr;
  unsigned int offset = 0;
  if (!peloxx::ReadOsdBinary(data, size, &content, &fault, &offset)) return 0;
  // Everything the reader hands out lies inside the file: touch it all.
  volatile unsigned int sum = 0;
  for (unsigned int i = 0; i < content.commandCount; i++) {
    for (unsigned int k = 0; k < content.commands[i].length; k++) sum += content.commands[i].chunk[k];
    sum += peloxx::IsPrecompiledChunk(content.commands[i].chunk, content.commands[i].length);
  }
  for (unsigned int i = 0; i < content.slotCount; i++)
    for (unsigned int k = 0; k < content.slots[i].length; k++) sum += static_cast<unsigned char>(content.slots[i].text[k]);
  for (unsigned int i = 0; i < content.bindingCount; i++) {
    // Checked before the next line uses the index; a value equal to slotCount is already outside.
    if (content.bindings[i].value >= content.slotCount) __builtin_trap();
    sum += content.slots[content.bindings[i].value].length;
  }
  for (unsigned int k = 0; k < content.globalChunkSize; k++) sum += content.globalChunk[k];
  (void)sum;
  return 0;
}
