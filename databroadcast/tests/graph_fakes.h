// Fakes of the toolkit's display and channel calls the graphics planes make (each noted through
// hostfake::Note as "ttk ..."), and the network and service the still plane's broadcaster check
// reads.
#pragma once

#include <cstdint>

namespace graphfake {

void SetNetworkAndService(uint32_t network, uint16_t service);

}  // namespace graphfake
