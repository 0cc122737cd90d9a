// NBIT handling: the network's bulletin board. Reference sections list the board entries (and
// replace the board); information sections carry their titles and texts. Both are analysed on the
// SI callback thread into one record under the board lock, and each analysis ends with an event;
// the toolkit copies the whole record under the same lock.
#include <cstring>

#include "base_internal.h"

namespace {

const char kBaseSource[] = "src/corv_base_sec_nbit";

pthread_mutex_t gSiAribBoardMut = PTHREAD_MUTEX_INITIALIZER;
NetworkBoardInfo sNetworkBoardInfo;      // under gSiAribBoardMut
// Each entry's text length as its reference left it (under gSiAribBoardMut): the information
// section's text follows it, so a body analysed again (every arrival re-analyses the stored
// sections) replaces its text instead of adding it once more.
uint8_t sRefTextLen[ARIB_BOARD_ENTRIES];
uint8_t sNbitSection[SI_SECTION_MAX];    // SI callback thread

// One entry's header as the section lays it out.
struct NbitEntry {
  uint16_t information_id = 0;
  uint8_t information_type = 0;
  uint8_t location = 0;
  uint8_t user_defined = 0;
  uint8_t number_of_keys = 0;
  uint16_t key_id[2] = {0, 0};
  plat::ByteReader descriptors;
};

// The next entry of the loop: false when it runs past the section.
bool NextEntry(plat::ByteReader& r, NbitEntry* e) {
  e->information_id = r.U16();
  const uint8_t b = r.U8();
  e->information_type = b >> 4;
  e->location = (b >> 2) & 3;
  e->user_defined = r.U8();
  e->number_of_keys = r.U8();
  for (int k = 0; k < e->number_of_keys; k++) {
    const uint16_t key = r.U16();
    if (k < 2) e->key_id[k] = key;
  }
  e->descriptors = r.Sub(r.U16() & 0x0FFF);
  if (!r.ok()) {
    Base_LogOverflow();
    return false;
  }
  return true;
}

bool Usable(const NbitEntry& e) {
  return e.location == 2 && e.information_id != 0x0000 && e.information_id != 0xFFFF;
}

// A board information descriptor into board entry `index`.
void BoardInfoDescrAnalyze(plat::ByteReader d, int index) {
  if (index >= ARIB_BOARD_ENTRIES) {
    BASE_LOG(2, "index overflow\n");
    return;
  }
  const uint8_t title_length = d.U8();
  const uint8_t* title = d.Bytes(title_length);
  const uint8_t text_length = d.U8();
  const uint8_t* text = d.Bytes(text_length);
  if (!d.ok() || !title || !text) {
    Base_LogOverflow();
    return;
  }
  AribBoardEntry& e = sNetworkBoardInfo.InfomationData[index];
  e.title_len = title_length < ARIB_BOARD_TITLE ? title_length : ARIB_BOARD_TITLE;
  std::memcpy(e.title, title, e.title_len);
  // The text grows descriptor by descriptor, at most 200 bytes each; text_len is one byte, so the
  // text stops where that byte can still count it.
  size_t n = text_length < 200 ? text_length : 200;
  if (e.text_len + n > ARIB_BOARD_TEXT_COUNTED) n = ARIB_BOARD_TEXT_COUNTED - e.text_len;
  std::memcpy(e.text + e.text_len, text, n);
  e.text_len = static_cast<uint8_t>(e.text_len + n);
}

void WalkDescriptors(plat::ByteReader descriptors, int index) {
  Base_ForEachDescriptor(descriptors, [&](uint8_t tag, plat::ByteReader d) {
    if (tag == 0xDB) BoardInfoDescrAnalyze(d, index);
    else BASE_LOG(4, "Unknow desc_tag:0x%x\n", tag);
  });
}

// The entry loop of a section whose table id is `table_id`; null when the section is refused.
bool Loop(const uint8_t* b, uint32_t size, uint8_t table_id, plat::ByteReader* loop) {
  const uint32_t length = Base_SectionLength(b, size);
  if (size < 3 || b[0] != table_id) {
    BASE_LOG(2, "tableId:0x%x is error\n", size ? b[0] : 0);
    return false;
  }
  if (length < 19) {
    BASE_LOG(2, "Empty section, section length: %d\n", static_cast<int>(length));
    return false;
  }
  if (length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  *loop = plat::ByteReader(b, length + 3 - 4);  // without the CRC
  loop->Seek(8);
  return true;
}

}  // namespace

void Base_NBitReset() {
  BaseLock lock(&gSiAribBoardMut);
  std::memset(&sNetworkBoardInfo, 0, sizeof sNetworkBoardInfo);
  std::memset(sRefTextLen, 0, sizeof sRefTextLen);
}

extern "C" {

int _si_Arib_NBitRefAnalyze(const uint8_t* b, uint32_t size) {
  plat::ByteReader r;
  if (!b || !Loop(b, size, 0xC6, &r)) return 0;
  int entries;
  {
    BaseLock lock(&gSiAribBoardMut);
    std::memset(&sNetworkBoardInfo, 0, sizeof sNetworkBoardInfo);
    std::memset(sRefTextLen, 0, sizeof sRefTextLen);
    while (r.remaining() > 0) {
      NbitEntry e;
      if (!NextEntry(r, &e)) return 0;
      if (!Usable(e)) {
        BASE_LOG(2, "data error\n");
        continue;
      }
      if (sNetworkBoardInfo.info_num >= ARIB_BOARD_ENTRIES) {
        BASE_LOG(2, "index overflow\n");
        continue;
      }
      const int index = sNetworkBoardInfo.info_num;
      AribBoardEntry& entry = sNetworkBoardInfo.InfomationData[index];
      entry.information_id = e.information_id;
      entry.information_type = e.information_type;
      entry.msg_section_number = e.user_defined;
      entry.number_of_keys = e.number_of_keys < 2 ? e.number_of_keys : 2;
      entry.key_id[0] = e.key_id[0];
      entry.key_id[1] = e.key_id[1];
      WalkDescriptors(e.descriptors, index);
      sRefTextLen[index] = entry.text_len;
      sNetworkBoardInfo.info_num++;
    }
    sNetworkBoardInfo.original_network_id = static_cast<uint16_t>((b[3] << 8) | b[4]);
    entries = sNetworkBoardInfo.info_num;
  }
  if (entries != 0) Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_BOARD_REF_INDEX, nullptr);
  return 1;
}

int _si_Arib_NBitMsgAnalyze(const uint8_t* b, uint32_t size) {
  plat::ByteReader r;
  if (!b || !Loop(b, size, 0xC5, &r)) return 0;
  {
    BaseLock lock(&gSiAribBoardMut);
    while (r.remaining() > 0) {
      NbitEntry e;
      if (!NextEntry(r, &e)) return 0;
      if (!Usable(e)) {
        BASE_LOG(2, "data error\n");
        continue;
      }
      int found = -1;
      for (int i = 0; i < sNetworkBoardInfo.info_num && i < ARIB_BOARD_ENTRIES; i++) {
        const AribBoardEntry& entry = sNetworkBoardInfo.InfomationData[i];
        if (entry.msg_section_number == b[6] && entry.information_id == e.information_id) {
          found = i;
          break;
        }
      }
      if (found < 0) {
        BASE_LOG(2, "can not find the infomation_id 0x%x\n", e.information_id);
        return 0;
      }
      BASE_LOG(4, "save the text in index %d\n", found);
      sNetworkBoardInfo.InfomationData[found].text_len = sRefTextLen[found];
      WalkDescriptors(e.descriptors, found);
    }
  }
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_BOARD_MSG_INDEX, nullptr);
  return 1;
}

int _si_Arib_NBitStart(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "NBIT start chan fail=%d\n", phy);
    return 0;
  }
  const struct {
    uint8_t table_id;
    int type;
    const char* error;
  } filters[] = {{0xC6, SI_NBIT_REF, "SI_NBIT_REF start error\n"}, {0xC5, SI_NBIT_MSG, "SI_NBIT_MSG start error\n"}};
  for (const auto& f : filters) {
    BaseFilter filter;
    std::memset(&filter, 0, sizeof filter);
    filter.desc = SiFilterSpec{0x0025, 15, 0, 0, 0, 0};
    filter.pattern.pattern[0] = f.table_id;
    filter.pattern.equalmask[0] = 0xFF;
    filter.pattern.pattern[1] = 0x80;
    filter.pattern.equalmask[1] = 0x80;
    filter.pattern.pattern[5] = 0x01;
    filter.pattern.equalmask[5] = 0x01;
    filter.pattern.dontcare = 14;
    if (Base_StartFilter(phy, f.type, filter) != SI_OK) {
      BASE_LOG(2, "%s", f.error);
      return 0;
    }
  }
  return 1;
}

int _si_Arib_NBitStop(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) return 0;
  int result = 1;
  for (int type : {SI_NBIT_REF, SI_NBIT_MSG}) {
    if (Corv_Si_Arib_StopSecFilter(type) != SI_OK) {
      BASE_LOG(2, "NBIT Stop Filtering Fault\n");
      result = 0;
      continue;
    }
    Corv_Si_Arib_FlushSectionData(phy, type);
  }
  return result;
}

int Si_Arib_NotifyNBitUpdate(int tabletype) {
  if (tabletype != SI_NBIT_REF && tabletype != SI_NBIT_MSG) {
    BASE_LOG(2, "TableType is error\n");
    return 0;
  }
  const int32_t phy = Base_Sel().GetPhysicalChan();
  for (int n = 0; n <= 0xFF; n++) {
    std::memset(sNbitSection, 0, sizeof sNbitSection);
    uint32_t size = 0;
    if (Corv_Si_Arib_GetSectionData(phy, tabletype, n, sNbitSection, sizeof sNbitSection, &size) != SI_OK) break;
    if (tabletype == SI_NBIT_REF) _si_Arib_NBitRefAnalyze(sNbitSection, size);
    else _si_Arib_NBitMsgAnalyze(sNbitSection, size);
  }
  return 0;
}

int _si_Arib_NBitGetCurrentBoardRef(NetworkBoardInfo* board) {
  if (!board) {
    BASE_LOG(2, "Input error, p_NetworkBoardInfo is NULL\n");
    return 0;
  }
  BaseLock lock(&gSiAribBoardMut);
  *board = sNetworkBoardInfo;
  return 1;
}

int _si_Arib_NBitGetCurrentBoardMsg(NetworkBoardInfo* board) { return _si_Arib_NBitGetCurrentBoardRef(board); }

}  // extern "C"
