// The defaults file of the display layer (./Misc/vdl_dft.bin): building and checking it.
//
// The layout is described in platform/utility/README.md. Lookups go through
// Corv_Util_DM_GetItem (Utility.h); this header serves the tools and tests that make such files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace utility {

struct DefaultsItem {
  std::string name;
  bool container = false;
  std::vector<uint8_t> data;         // a leaf's bytes
  std::vector<DefaultsItem> items;   // a container's items, in file order
};

// Limits of the format.
constexpr size_t kDefaultsMaxName = 64;    // bytes of an item name
constexpr int kDefaultsMaxDepth = 16;      // containers inside the top container
constexpr size_t kDefaultsMaxItems = 65535;  // items of one container

// Encodes a file whose top container holds `items`. False, with a message naming the item, for an
// empty or too long name, a name byte outside '!'..'~', two items of one name in one container, a
// container nested too deep, too many items, or a file past 4 GiB.
bool EncodeDefaults(const std::vector<DefaultsItem>& items, std::vector<uint8_t>& out, std::string* error);

// Checks a whole file; with `items` given, also returns its content. False, with a message giving
// the byte offset, for anything malformed.
bool DecodeDefaults(const void* data, size_t size, std::vector<DefaultsItem>* items, std::string* error);

}  // namespace utility
