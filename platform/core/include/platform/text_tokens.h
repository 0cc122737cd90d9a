// Numbers and quoted texts as the host tools' description texts write them (vdldft, mvbmake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The next logical line of a text from `pos`: physical lines joined where one ends with a
// backslash (which becomes a space), without line ends ("\n" or "\r\n"). `lines` counts the
// physical lines read; `pos` ends after the last of them.
std::string NextLogicalLine(const std::string& text, size_t& pos, int& lines);

// A number, decimal or 0x hexadecimal, with an optional sign, that fits `bits` bits (8 to 64)
// unsigned, or signed when negative. The value is given in `bits` bits, a negative one as its
// two's complement. False with the reason ("bad number ...", "... does not fit in N bits").
bool ParseTextNumber(const std::string& token, int bits, uint64_t* value, std::string* why);

// A quoted text starting at text[pos] == '"', with the escapes \" \\ \n \t \r \0 \xHH; `pos` ends
// after the closing quote and the bytes are appended to `out`. False with the reason.
bool ParseQuotedText(const std::string& text, size_t& pos, std::string* out, std::string* why);

}  // namespace plat
