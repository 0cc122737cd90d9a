// Helpers of the stream generator's tests: the shared network, libaribb24's reading of coded text,
// and the forms in which half-width text comes back from a decoder.
#pragma once

extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arib_text.h"
#include "description.h"

namespace tsgentest {

// The shared network's description, read.
inline tsgen::Network ExampleNetwork() {
  tsgen::Network n;
  std::string error;
  EXPECT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &n, &error)) << error;
  return n;
}

// libaribb24's UTF-8 of coded text, from the default state.
inline std::string Libaribb24(const std::vector<uint8_t>& coded) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  std::vector<char> out(coded.size() * 8 + 64, 0);
  const size_t n = arib_decode_buffer(decoder, coded.data(), coded.size(), out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  return std::string(out.data(), n);
}

// Text as a receiver draws it from its code: the alphanumeric set and the half-width katakana come
// back in their full-width forms (their half width is a character size, not a code); a space is the
// ideographic space for libaribb24 and stays an ASCII space for the set.
inline std::u32string FullWidth(const std::string& utf8, bool ideographic_space) {
  static const char32_t kHalfKana[] =
      U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  std::u32string in, out;
  EXPECT_TRUE(tsgen::DecodeUtf8(utf8, &in));
  for (size_t i = 0; i < in.size(); i++) {
    const char32_t c = in[i];
    if (c == U' ') {
      out += ideographic_space ? U'\u3000' : U' ';
    } else if (c > 0x20 && c < 0x7F) {
      out += c + 0xFEE0;
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      char32_t k = kHalfKana[c - 0xFF61];
      const char32_t next = i + 1 < in.size() ? in[i + 1] : 0;
      if (next == 0xFF9E) k = k == U'ウ' ? U'ヴ' : k + 1, i++;
      else if (next == 0xFF9F) k += 2, i++;
      out += k;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::u32string U32(const std::string& utf8) {
  std::u32string s;
  EXPECT_TRUE(tsgen::DecodeUtf8(utf8, &s)) << utf8;
  return s;
}

inline std::vector<uint8_t> Coded(const std::string& utf8) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(tsgen::EncodeAribText(utf8, &b, &error)) << error;
  return b;
}

}  // namespace tsgentest
