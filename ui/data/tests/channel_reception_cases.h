// The data sets of channels and reception (area, banner, channel list, channel scan, input
// sources, status) as the screens know them: slot, item count and every field's (index, name,
// type, max, max length, min), typed from the screens' documentation and kept apart from the
// library's own tables.
#pragma once

#include <vector>

#include "data_set_harness.h"

namespace datatest {

const std::vector<SetCase>& ChannelAndReceptionCases();

}  // namespace datatest
