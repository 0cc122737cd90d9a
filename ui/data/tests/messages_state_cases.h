// The data sets of messages, network and screen state (board information, mail, network options,
// message box, strings, the screens' variables) as the screens know them: slot, item count and
// every field's (index, name, type, max, max length), typed from the screens' documentation and
// kept apart from the library's own tables.
#pragma once

#include <vector>

#include "data_set_harness.h"

namespace datatest {

const std::vector<SetCase>& MessagesAndStateCases();

}  // namespace datatest
