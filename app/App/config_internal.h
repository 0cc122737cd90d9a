// The stored layout of the user settings records: one description of each record's fields, read
// and written through the bounded byte reader and writer. Shared by the store, its tests and the
// restore fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "APP_config.h"

namespace appcfg {

// The record's stored bytes (big-endian fields, zero padding), store word included as it is.
void EncodeInfo(const APPInfo& info, uint8_t out[APP_CFG_INFO_SIZE]);
void EncodeBacklight(const APPBacklightInfo& info, uint8_t out[APP_CFG_BACKLIGHT_SIZE]);

// A stored record: true only for exactly the record's size starting with the store's word; `out`
// is written only then.
bool DecodeInfo(const uint8_t* data, size_t size, APPInfo* out);
bool DecodeBacklight(const uint8_t* data, size_t size, APPBacklightInfo* out);

// The number of stored writes since start-up (each store's write counter).
uint32_t InfoWrites();
uint32_t BacklightWrites();

// Copies of the records in memory.
APPInfo InfoSnapshot();
APPBacklightInfo BacklightSnapshot();

// Both records back to the state of a fresh program (zero-filled) and the link monitor to its
// start-up state, for tests.
void ClearForTest();

}  // namespace appcfg
