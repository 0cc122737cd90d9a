/*
 * Answers the search conditions for item 0 alone and passes the listed fields through to
 * DProgramSearch. A write to kUpdateTrigger stores no number: it goes through SetString, which
 * keeps the text and then redraws the data set by name.
 */
#include "DAppProgramSearch.h"

#include <cstring>

#include "DAppProgramSearchDate.h"
#include "slot_access.h"

DAppProgramSearch::DAppProgramSearch(peloxx::IDataSlot* slot) : DProgramSearch(1, slot) {}

int DAppProgramSearch::GetInteger(int item, int field) {
  if (!IsItem(item)) return 0;
  switch (field) {
    case kSource:
    case kLargeGenre:
    case kMiddleGenre:
    case kUpdateTrigger: return DProgramSearch::GetInteger(item, field);
    default: return 0;
  }
}

void DAppProgramSearch::SetInteger(int item, int field, int value) {
  if (!IsItem(item)) return;
  switch (field) {
    case kSource:
    case kLargeGenre:
    case kMiddleGenre: DProgramSearch::SetInteger(item, field, value); break;
    case kUpdateTrigger:
      // strnlen keeps the length within the buffer; 25 is the same encoding code the day labels
      // are answered with.
      SetString(item, kDate, DateString, static_cast<unsigned int>(strnlen(DateString, sizeof DateString)),
                peloxx::TextEncoding(25));
      break;
    default: break;
  }
}

void DAppProgramSearch::SetString(int item, int field, const void* data, unsigned int bytes,
                                  peloxx::TextEncoding encoding) {
  if (!IsItem(item) || field != kDate) return;
  DProgramSearch::SetString(item, field, data, bytes, encoding);
  peloapp::Redraw("DataProgramSearch");
}
