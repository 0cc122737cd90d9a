// The factory store's state as a fresh process has it, for the tests of the store and of its
// restorer under the fuzzer (each case starts from a fresh store); and the enabled-source count the
// input module's source-list rebuild keeps with the store.
#pragma once

#include <cstdint>
#include <functional>

#include "APP_factory.h"

namespace fac {

// The record and the panel record all zero, no defaults generated, write counters at 0.
void ResetStore();

// Stores the count APP_FAC_GetSourceListsCount gives (the input module's source-list rebuild).
void SetSourceListsCount(int32_t count);

// ---- record access for the factory modules (calibration, hotel, services)
// Runs `edit` on the record and the panel record (white-balance index, min/max index) under the
// store's lock. `edit` only reads and changes fields: it calls nothing outside the store. Saving is
// the caller's (APP_FAC_SaveInfo).
void Edit(const std::function<void(FacInfo& info, uint8_t panel[APP_FAC_PANEL_RECORD_SIZE])>& edit);
// Files written since ResetStore: the record (/etc/arib/FacInfo), the panel record.
int RecordWrites();
int PanelWrites();

}  // namespace fac
