// The attribute database's loader over hostile bytes: the bytes as given, and a seed file damaged
// by them with its CRC made right again (so that the damage reaches past the CRC check into every
// section). A file that loads is walked whole: modules, states, selection, values, tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hxd_format.h"
#include "platform/crc.h"
#include "system_internal.h"
#include "zuno/zuno_obj_imp.h"

ZUNO_NO_MODULE()

namespace {

void Walk(TIHXDManager* db, TIHXDDictionary* dict, const std::vector<uint32_t>& tables) {
  TIHXDFilter* filter = db->CreateFilter();
  for (uint32_t a = 0; a < dict->GetAttrCount(); a++) {
    const uint16_t attribute = dict->GetAttrAt(a);
    if (dict->GetAttrItemCount(attribute)) filter->Add(dict->GetAttrItemAt(attribute, 0));
    dict->GetAttrName(attribute);
  }
  for (uint32_t m = 0; m < db->GetModuleCount(); m++) {
    TIHXDModule* module = db->GetModuleAt(m);
    module->SelectByFilter(filter);
    for (uint32_t s = 0; s < module->GetStateCount(); s++) {
      const void* data = nullptr;
      uint32_t length = 0;
      if (ZU_SUCCEEDED(module->GetStateData(s, &data, &length)) && length) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; i++) sum = uint8_t(sum + static_cast<const uint8_t*>(data)[i]);
      }
      TIHXDState* state = module->GetState(s);
      for (uint32_t k = 0; k < state->GetSelectorCount(); k++) {
        const uint32_t item = state->GetSelector(k);
        dict->CheckAttrGroupContains(uint16_t(item >> 16), item, item);
        TIVector* values = nullptr;
        if (ZU_SUCCEEDED(module->GetStateAttrValues(s, uint16_t(item >> 16), &values))) values->Release();
      }
    }
  }
  db->WriteModules(filter);
  filter->Release();
  for (uint32_t id : tables) {
    TIMvbTable* table = dict->GetMvbTable(id);
    if (!table) __builtin_trap();  // every table of a loaded file is there
    for (uint32_t r = 0; r < table->GetRowCount(); r++)
      for (uint32_t f = 0; f < table->GetFieldCount(); f++) table->GetRow(r)->GetValue(f);
    const uint32_t* column = nullptr;
    uint32_t count = 0;
    if (ZU_SUCCEEDED(table->GetValues(0, &column, &count)) && count) {
      volatile uint32_t last = column[count - 1];
      (void)last;
    }
  }
}

void Exercise(const uint8_t* data, size_t size) {
  TIHXDManager* db = nullptr;
  if (ZU_FAILED(hyxsys::CreateHXDManager(nullptr, IID_TIHXDManager, reinterpret_cast<void**>(&db)))) return;
  TIHXDDictionary* dict = nullptr;
  db->QueryInterface(IID_TIHXDDictionary, reinterpret_cast<void**>(&dict));
  std::vector<uint8_t> file(data, data + size);  // exactly sized, so the sanitizers see any over-read
  hxd::Catalog catalog;
  const bool valid = hxd::Parse(file.data(), file.size(), catalog, nullptr);
  const bool loaded = ZU_SUCCEEDED(db->LoadBuffer(file.data(), uint32_t(file.size())));
  if (valid != loaded) __builtin_trap();
  if (loaded) {
    std::vector<uint32_t> tables;
    for (const hxd::TableView& t : catalog.tables) tables.push_back(t.id);
    Walk(db, dict, tables);
  }
  dict->Release();
  db->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size);
  // The input as a damage to a file that passes the CRC check.
  if (size >= hxd::kHeaderSize + 8 && memcmp(data, "HXDB", 4) == 0) {
    std::vector<uint8_t> damaged(data, data + size);
    for (size_t i = 0; i + 1 < size && i < 8; i += 2) damaged[hxd::kHeaderSize + data[i] % (size - hxd::kHeaderSize)] ^= data[i + 1];
    const uint32_t crc = plat::Crc32(0, damaged.data() + hxd::kHeaderSize, damaged.size() - hxd::kHeaderSize);
    for (int i = 0; i < 4; i++) damaged[12 + i] = uint8_t(crc >> (24 - 8 * i));
    Exercise(damaged.data(), damaged.size());
  }
  return 0;
}
