// The stand-in engine's document path over the network: one object of an http:// reference read
// through the host's socket calls (slimTCP*Peer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmlengine {

// The largest object body taken (bytes); a longer one fails the fetch.
constexpr size_t kHttpBodyMax = 8u << 20;

// Fetches "http://A.B.C.D:PORT/path" (a dotted IPv4 host, no names) with one GET: open, connect,
// send the request, read to the end, close. The waits run on the platform clock in short slices,
// `limit_ms` for the whole fetch. True with the body of a 200 answer; false with the reason.
bool FetchHttp(const std::string& url, std::vector<uint8_t>* body, std::string* error, uint64_t limit_ms = 30000);

// One scenario step of the time and socket calls: false when `call` is not one of them (or its
// arguments do not fit); otherwise the call's result as text. Calls: slimGetTZOffsetPeer;
// slimGetCurrentDatePeer (year month day hour minute second millisecond, month 0-11);
// slimTCPFetch URL (the body's size and CRC-32 as "SIZE/CRC", or the reason it failed).
bool RunNetStep(const std::string& call, const std::vector<std::string>& args, std::string* result);

}  // namespace bmlengine
