// The settings' and the factory's data sets as the screens know them: slot, item count and every
// field's (index, name, type, max, max length, min), typed from the screens' documentation and kept
// apart from the library's own tables.
#pragma once

#include <vector>

#include "data_set_harness.h"

namespace datatest {

const std::vector<SetCase>& SettingsAndFactoryCases();

}  // namespace datatest
