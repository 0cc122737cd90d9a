/*
 * Serves 24 hour rows and wraps later items: 25 reads row 1.
 */
#include "DAppEPGHour.h"

DAppEPGHour::DAppEPGHour(peloxx::IDataSlot* slot, peloxx::IOSD* root) : DEPGHour(24, slot), root_(root) {}

int DAppEPGHour::GetInteger(int item, int field) { return DEPGHour::GetInteger(item >= 0 ? item % 24 : item, field); }
