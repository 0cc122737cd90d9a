// Fakes of the toolkit's display and channel calls the graphics planes make (each noted as
// "ttk ..."), and the network and service the still plane's broadcaster check reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graphfake {

void SetNetworkAndService(uint32_t network, uint16_t service);
std::vector<std::string> Calls();
void ClearCalls();
void Note(const std::string& line);

}  // namespace graphfake
