// Text in a coding read back by iconv (an oracle the tests did not write).
#pragma once

#include <iconv.h>

#include <cstring>
#include <string>

namespace apptest {

// Bytes from one coding to another by iconv: false when iconv cannot convert them whole.
inline bool Convert(const char* to, const char* from, const std::string& bytes, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  out->assign(in.size() * 4 + 8, '\0');
  char* src = &in[0];
  size_t src_left = in.size();
  char* dst = &(*out)[0];
  size_t dst_left = out->size();
  const size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  out->resize(out->size() - dst_left);
  return done != static_cast<size_t>(-1);
}

// Text from one coding to UTF-32 (host order) by iconv; empty when it cannot be read. Lenient:
// characters without a code in the coding (the additional symbols' rows) are left out.
inline std::u32string Decode(const std::string& bytes, const char* coding, bool lenient = false) {
  std::string out;
  if (!Convert(lenient ? "UTF-32LE//IGNORE" : "UTF-32LE", coding, bytes, &out) && !lenient) return U"";
  std::u32string text(out.size() / 4, U'\0');
  if (!text.empty()) std::memcpy(&text[0], out.data(), text.size() * 4);
  return text;
}

// UTF-8 text in another coding by iconv; empty when it cannot be written.
inline std::string Encode(const std::string& utf8, const char* coding) {
  std::string out;
  return Convert(coding, "UTF-8", utf8, &out) ? out : "";
}

}  // namespace apptest
