// Fuzz target of the base library's table walks: TOT, NIT (with the channel numbers), SDT with its
// service and logo descriptors, BIT, a CDT chain of several sections, the NBIT reference and
// information sections, the LDT description search, and the SDTT's layout of several sections in a
// buffer of exactly its length. The first byte picks the walk; every walk
// must stay inside its section and leave its record within its limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 9;
  data++;
  size--;
  const uint32_t n = static_cast<uint32_t>(size);
  switch (kind) {
    case 0: {
      AribTotInfo info = {};
      Base_TotParseSection(data, n, &info);
      AribDateTime t = {};
      _si_Arib_MJD_JTCtoDateTime(info.JST_time, &t);
      _si_Arib_TotConvert_Systime_to_unimin(&t);
      break;
    }
    case 1: {
      AribNitService rec = {};
      // Two sections' worth into one record, as a new version adds to it.
      Base_NitParseSection(data, n, &rec);
      Base_NitParseSection(data, n, &rec);
      Base_NitChannelNumbers(&rec);
      if (rec.fService_num > ARIB_NIT_MAX_SERVICES || rec.delivery_num > ARIB_NIT_MAX_DELIVERY ||
          rec.netnamelen > 20 || rec.tsnamelen > 20)
        __builtin_trap();
      break;
    }
    case 2: {
      AribSdt sdt = {};
      Base_SdtParseSection(data, n, &sdt);
      Base_SdtParseSection(data, n, &sdt);
      if (sdt.service_num > ARIB_SDT_MAX_SERVICES) __builtin_trap();
      break;
    }
    case 3: {
      AribBit bit = {};
      Base_BitAnalyzeSection(data, n, &bit);
      Base_BitAnalyzeSection(data, n, &bit);
      if (bit.entrycount >= ARIB_BIT_MAX_BROADCASTERS) __builtin_trap();
      for (const AribBitBroadcaster& b : bit.broadcasters)
        if (b.affiliation_id_num > 15 || b.broadcaster_id_num > 15) __builtin_trap();
      break;
    }
    case 4: {
      // The input cut into sections by their own lengths, analysed into one chain, then read back.
      Base_CdtBeginChain();
      uint32_t at = 0;
      for (int i = 0; i < 6 && at + 3 <= n; i++) {
        const uint32_t length = Base_SectionLength(data + at, n - at) + 3;
        const uint32_t take = length < n - at ? length : n - at;
        Base_CdtAnalyzeLocked(data + at, take);
        at += take;
      }
      static uint8_t logo[ARIB_CDT_LOGO_MAX];
      for (uint8_t type = 0; type < 6; type++) {
        TTK_LogoRequest request = {};
        request.logo_type = type;
        request.data = logo;
        if (_prgArib_SiGetCdtLogoData(&request) == 0 && request.data_size > ARIB_CDT_LOGO_MAX) __builtin_trap();
      }
      break;
    }
    case 5:
    case 6: {
      Base_NBitReset();
      _si_Arib_NBitRefAnalyze(data, n);
      _si_Arib_NBitMsgAnalyze(data, n);
      NetworkBoardInfo board;
      _si_Arib_NBitGetCurrentBoardRef(&board);
      if (board.info_num > ARIB_BOARD_ENTRIES) __builtin_trap();
      for (const AribBoardEntry& e : board.InfomationData)
        if (e.title_len > ARIB_BOARD_TITLE || e.number_of_keys > 2)
          __builtin_trap();
      break;
    }
    case 8: {
      // The input cut into sections by their own lengths; the walk counts, then writes into a
      // buffer of the length it counted (the sanitizer sees any write past it).
      std::vector<std::pair<const uint8_t*, uint32_t>> sections;
      for (uint32_t at = 0; at + 3 <= n && sections.size() < 256;) {
        const uint32_t length = Base_SectionLength(data + at, n - at) + 3;
        const uint32_t take = length < n - at ? length : n - at;
        sections.push_back({data + at, take});
        at += take;
      }
      const BaseSdttSource source = [&](uint32_t number, uint8_t* buffer, uint32_t capacity, uint32_t* out) {
        if (number >= sections.size() || sections[number].second > capacity) return int(SI_ERR_NO_DATA);
        std::memcpy(buffer, sections[number].first, sections[number].second);
        *out = sections[number].second;
        return int(SI_OK);
      };
      const uint32_t length = Base_SdttWalk(source, nullptr, 0, nullptr);
      if (length) {
        std::vector<uint8_t> buffer(length);
        bool first = false;
        if (Base_SdttWalk(source, buffer.data(), length, &first) > length) __builtin_trap();
      }
      break;
    }
    default: {
      plat::ByteReader found;
      if (size >= 2 && Base_LdtFindDescription(data, n, static_cast<uint16_t>((data[0] << 8) | data[1]), &found) &&
          (found.data() < data || found.data() + found.size() > data + size))
        __builtin_trap();
      break;
    }
  }
  return 0;
}
