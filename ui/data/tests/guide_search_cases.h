// The programme guide's and the programme search's data sets as the screens know them: slot, item
// count and every field's (index, name, type, max, max length), typed from the screens'
// documentation and kept apart from the library's own tables.
#pragma once

#include <vector>

#include "data_set_harness.h"

namespace datatest {

const std::vector<SetCase>& GuideAndSearchCases();

}  // namespace datatest
