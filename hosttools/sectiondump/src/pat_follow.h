// Following the PAT: the PMT PIDs a PAT section names, and whether a packet of the PAT's PID can go
// on without the tool starting filters for it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace sectiondump {

// The PMT PIDs of a PAT section (table id 0) at `section`, `size` bytes (a copy buffer may hold
// padding after it), in the order of its programs; program 0 (the network PID) is left out. Empty
// for anything else, for a section whose length runs past `size` and for one too short to hold its
// header and CRC.
std::vector<uint16_t> PmtPidsOfPat(const uint8_t* section, size_t size);

// Whether a transport packet of PID 0 names nothing new: it starts a payload unit at its first
// byte (pointer field 0), every section that starts in it ends in it, and the PAT sections among
// them name only PIDs in `watched`. Then its sections need no filter started before the next
// packet. False for a packet that continues a section begun earlier or begins one it does not end
// (the section is only known once it is whole), and for anything that is not a 188-byte packet.
bool PatPacketNamesNothingNew(const uint8_t* packet, size_t length, const std::set<uint16_t>& watched);

}  // namespace sectiondump
