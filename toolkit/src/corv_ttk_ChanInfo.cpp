// Channel queries and data notifications.
//
// Queries on the channel tables of the record and on the service stores of the broadcast stack,
// the step of the all-service programme-guide collection and the data-receiving indicator of data
// broadcasting. A programme index is checked against its table before any field of the entry is
// read.
#include <atomic>
#include <cstring>

#include "corv_epg.h"  // the multi-view component groups
#include "corv_si.h"   // the EIT flash store
#include "platform/clock.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

// One flag each for the terrestrial, BS and CS steps of the programme-guide collection, set in
// that order by TTK_Data_Check_EPGUpdateStatus. With all three at 1 a further call does nothing
// until a flag is cleared.
uint8_t bEPGUpdate_Status[3];

namespace {

constexpr uint32_t kIndexLimit = TTK_DIGITAL_ENTRIES;  // indexes stay below 200
// Longest name copied; with its NUL it needs 21 bytes, which is why the name queries refuse a
// buffer of 20.
constexpr uint32_t kNameLength = 20;
constexpr uint32_t kBadIndex = 10;
constexpr uint32_t kNullArgument = 25;
constexpr uint32_t kNoAirChan = 8;
constexpr uint32_t kNoSatService = 9;
constexpr uint64_t kIndexSaveDelayMs = 30000;

// Atomic because the handler may be replaced on one thread while another reports a change.
std::atomic<TTK_BMLDataReceiveLogoHandler> gLogoHandler{nullptr};

// The entry of a digital channel when its index lies in 1..count and below 200.
const TTK_ChanEntry* DigitalEntry(uint32_t chan_type, uint32_t index) {
  const TTK_ChanEntry* table = nullptr;
  uint32_t count = 0;
  switch (chan_type) {
    case 4: table = sysInfo.AirChan, count = sysInfo.AirChanTotal; break;
    case 8: table = sysInfo.BSChan, count = sysInfo.BSChanTotal; break;
    case 9: table = sysInfo.CSChan, count = sysInfo.CSChanTotal; break;
    default: return nullptr;
  }
  // Entry 0 is not a channel, and the count alone is not trusted as a bound: with a count of 250,
  // index 220 is still refused because the table ends at 199.
  if (index < 1 || index > count || index >= kIndexLimit) return nullptr;
  return &table[index];
}

enum class IdField { kTsId, kServiceId, kNetworkId };

// Shared by the three id queries after their null checks. An unknown channel type leaves the
// output untouched, while a bad index sets it to 0.
uint32_t GetId(const TTK_ChanStruct* chan, uint16_t* out, IdField field) {
  uint32_t type = chan->ChanType;
  if (type != 4 && type != 8 && type != 9) {
    TTK_LOG(1, "Unknown channel type=%d\n", static_cast<int>(type));
    return TTK_ERR_NOT_MAIN_WIN;
  }
  const TTK_ChanEntry* entry = DigitalEntry(type, chan->ProgIndex);
  if (!entry) {
    *out = 0;
    TTK_LOG(3, "TV_GetChanInfo, invalid chan index=%d!\n", static_cast<int>(chan->ProgIndex));
    return kBadIndex;
  }
  *out = field == IdField::kTsId ? entry->ts_id : field == IdField::kServiceId ? entry->service_id : entry->network_id;
  return TTK_OK;
}

enum class NameKind { kTs, kNetwork, kService };

// Copies a stored name of at most 20 bytes and its NUL.
void CopyName(char* buffer, const uint8_t* name, uint32_t length) {
  // Copies exactly the given length without looking for a NUL, so the source must hold that many
  // bytes and the caller must keep the length at 20 or below.
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

// The name lookup shared by the three name queries, after their argument checks; the buffer is
// cleared and holds at least 21 bytes.
uint32_t LookupName(const TTK_ChanStruct* chan, char* buffer, NameKind kind, uint8_t* valid) {
  const char* query = kind == NameKind::kTs ? "TV_GetTSName" : kind == NameKind::kNetwork ? "TV_GetNetworkName"
                                                                                          : "TV_GetChanName";
  switch (chan->ChanType) {
    // Types 0 and 3 have no digital entry to look in, so they get the same result as a missing
    // terrestrial channel.
    case 0:
    case 3:
      return kNoAirChan;
    case 4: {
      const TTK_ChanEntry* entry = DigitalEntry(4, chan->ProgIndex);
      if (!entry) {
        if (kind == NameKind::kService)
          TTK_LOG(3, "TV_GetChanName, invalid chan index=%d!\n", static_cast<int>(chan->ProgIndex));
        return kNoAirChan;
      }
      // The finder takes its key by address, so the id is first copied out of the table entry.
      uint16_t service_id = entry->service_id;
      const ServiceListInfo* record = Corv_Base_SELFindServiceList(SEL_FIND_SERVICE_ID, &service_id);
      if (!record) return kNoAirChan;
      const uint8_t* name = kind == NameKind::kTs ? record->ts_name
                            : kind == NameKind::kNetwork ? record->network_name
                                                         : record->service_name;
      CopyName(buffer, name, kNameLength);
      if (valid) *valid = 1;
      return TTK_OK;
    }
    case 8:
    case 9: {
      // For a bad index the result depends on the network, 8 for BS and 9 for CS. A service that
      // the satellite store does not know gives 9 for both.
      uint32_t missing = chan->ChanType == 8 ? kNoAirChan : kNoSatService;
      const TTK_ChanEntry* entry = DigitalEntry(chan->ChanType, chan->ProgIndex);
      if (!entry) return missing;
      AribSatChannel key = {};
      key.number = entry->service_id;
      AribSatService service = {};
      // The store numbers its networks 1 for BS and 2 for CS. The key carries only the service id;
      // its other fields stay zero.
      if (Corv_Arib_Sat_LookupService(chan->ChanType == 8 ? 1 : 2, key, &service) != 0) {
        TTK_LOG(3, "TV_GetTSName, invalid chan index=%d!\n", static_cast<int>(chan->ProgIndex));
        return kNoSatService;
      }
      if (kind == NameKind::kTs) {
        CopyName(buffer, service.providername, kNameLength);
      } else if (kind == NameKind::kNetwork) {
        CopyName(buffer, service.networkname, kNameLength);
      } else {
        uint32_t n = service.servicenamelen;
        if (n == 0) TTK_LOG(3, "service_name_length <=0!\n");
        // The stored length is cut to 20: a length of 35 copies 20 bytes, and a length of 0 leaves
        // an empty string with the result still TTK_OK.
        CopyName(buffer, service.servicename, n < kNameLength ? n : kNameLength);
        // A satellite name counts as valid only when the store has the SDT flag set for it; a
        // terrestrial name found above is reported valid without such a test.
        if (valid) *valid = (service.valid & ARIB_SAT_FROM_SDT) ? 1 : 0;
      }
      return TTK_OK;
    }
    default:
      TTK_LOG(1, "%s,Unknown channel type=%d\n", query, static_cast<int>(chan->ChanType));
      return TTK_ERR_NOT_MAIN_WIN;
  }
}

void RaiseEpgUpdate(uint8_t all, uint8_t isdbt, uint8_t bs, uint8_t cs) {
  TTK_UIParam param;
  // Cleared whole, so that whatever this reason does not set reaches the application as zero.
  std::memset(&param, 0, sizeof param);
  param.EPGUpdate.all_done = all;
  param.EPGUpdate.isdbt_done = isdbt;
  param.EPGUpdate.bs_done = bs;
  param.EPGUpdate.cs_done = cs;
  TTK_UICallback(_EPG_UPDATE_, &param);
}

}  // namespace

extern "C" {

// Answers for terrestrial channels only. Another channel type returns before the output is
// touched, whereas a bad index returns with the output already cleared.
uint32_t Corv_Ttk_GetChanInfo(TTK_ChanStruct* chan, TTK_ChanInfo* info) {
  if (chan == nullptr) {
    TTK_ASSERT_REPORT(pChanStruct != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (info == nullptr) {
    TTK_ASSERT_REPORT(pInfo != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (chan->ChanType != 4) {
    TTK_LOG(5, "unsupport channel type:%d\n", static_cast<int>(chan->ChanType));
    return kBadIndex;
  }
  std::memset(info, 0, sizeof *info);
  const TTK_ChanEntry* entry = DigitalEntry(4, chan->ProgIndex);
  if (!entry) {
    TTK_LOG(3, "TV_GetChanInfo, invalid chan index=%d!\n", static_cast<int>(chan->ProgIndex));
    return kBadIndex;
  }
  info->ts_id = entry->ts_id;
  info->network_id = entry->network_id;
  info->chan_physical_num = entry->ChanNo;
  // Only the low 16 bits fit the field: a stored 70000 comes out as 4464.
  info->frequency = static_cast<uint16_t>(static_cast<uint32_t>(entry->FineTune) & 0xFFFFu);
  info->remote_control_key_id = entry->remote_control_key_id;
  info->rate_type = entry->rate_type;
  info->service_id = entry->service_id;
  info->service_type = entry->service_type;
  info->original_network_id = entry->original_network_id;
  info->chan_3digit_num = entry->keynum;
  info->branch_num = entry->branch_num;
  info->area_code = entry->area_code;
  info->tail = entry->tail;
  return TTK_OK;
}

uint32_t Corv_Ttk_Get_TSID(TTK_ChanStruct* chan, uint16_t* ts_id) {
  if (chan == nullptr || ts_id == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pTSID != ((void *)0)));
    return kNullArgument;
  }
  return GetId(chan, ts_id, IdField::kTsId);
}

uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id) {
  if (chan == nullptr || service_id == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pServiceID != ((void *)0)));
    return kNullArgument;
  }
  return GetId(chan, service_id, IdField::kServiceId);
}

uint32_t Corv_Ttk_Get_OriNetWorkID(TTK_ChanStruct* chan, uint16_t* network_id) {
  if (chan == nullptr || network_id == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pOriNetWorkID != ((void *)0)));
    return kNullArgument;
  }
  return GetId(chan, network_id, IdField::kNetworkId);
}

uint32_t Corv_Ttk_GetTSName(TTK_ChanStruct* chan, char* buffer, uint32_t length) {
  if (chan == nullptr || buffer == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pBuf != ((void *)0)));
    return kNullArgument;
  }
  // Checked for each channel type, so the satellite names too are refused while the terrestrial
  // service list does not exist.
  if (gServiceList == nullptr) {
    TTK_ASSERT_REPORT(gServiceList != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (length <= kNameLength) {
    TTK_ASSERT_REPORT(BufLen > 20);
    return TTK_ERR_TOO_SMALL;
  }
  // Clearing the full length first means that a failed lookup leaves an empty string and not the
  // caller's old text.
  std::memset(buffer, 0, length);
  return LookupName(chan, buffer, NameKind::kTs, nullptr);
}

uint32_t Corv_Ttk_GetNetworkName(TTK_ChanStruct* chan, char* buffer, uint32_t length) {
  if (chan == nullptr || buffer == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pBuf != ((void *)0)));
    return kNullArgument;
  }
  if (gServiceList == nullptr) {
    TTK_ASSERT_REPORT(gServiceList != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (length <= kNameLength) {
    TTK_ASSERT_REPORT((BufLen > 20)&&(BufLen>20));
    return TTK_ERR_TOO_SMALL;
  }
  std::memset(buffer, 0, length);
  return LookupName(chan, buffer, NameKind::kNetwork, nullptr);
}

uint32_t Corv_Ttk_GetChanName(TTK_ChanStruct* chan, char* buffer, uint32_t length, uint8_t* valid) {
  if (chan == nullptr || buffer == nullptr) {
    TTK_ASSERT_REPORT((pChanStruct != ((void *)0)) && (pBuf != ((void *)0)));
    return kNullArgument;
  }
  if (gServiceList == nullptr) {
    TTK_ASSERT_REPORT(gServiceList != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (length <= kNameLength) {
    TTK_ASSERT_REPORT((BufLen > 20)&&( BufLen> 20));
    return TTK_ERR_TOO_SMALL;
  }
  if (valid == nullptr) {
    TTK_ASSERT_REPORT((pNameValid != ((void *)0)));
    return TTK_ERR_NULL;
  }
  std::memset(buffer, 0, length);
  *valid = 0;
  return LookupName(chan, buffer, NameKind::kService, valid);
}

// The id is looked up by the three-digit number of the current channel. On a channel that is
// neither BS nor CS nothing is looked up and the result is TTK_FAIL.
uint32_t Corv_Ttk_GetBroadcasterId(uint8_t* id) {
  TTK_ChanStruct chan = {};
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  int found = 0;
  if (chan.ChanType == 8) {
    found = Corv_Base_GetBSBroadcasterId(chan.chan_3digit_num, id);
  } else if (chan.ChanType == 9) {
    found = Corv_Base_GetCSBroadcasterId(chan.chan_3digit_num, id);
  }
  return found == 1 ? TTK_OK : TTK_FAIL;
}

// Ids from the broadcast come first; the built-in table is used only when there are none and the
// current channel is BS. Having no affiliate at all is still TTK_OK with a count of 0, so callers
// must look at the count. The third argument is ignored.
uint32_t Corv_Ttk_GetAffiliateId(uint8_t* ids, uint32_t* count, uint32_t) {
  int n = _si_Arib_GetAffiliateId(ids);
  *count = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (*count > 0) return TTK_OK;
  TTK_ChanStruct chan = {};
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  if (chan.ChanType != 8) return TTK_OK;
  // Affiliates of the BS services whose broadcasters carry none in the BIT, by the last two digits.
  static const struct {
    uint8_t count, ids[2];
  } kDefaults[10] = {{2, {0, 1}}, {0, {}}, {0, {}}, {0, {}}, {1, {2}},
                     {1, {5}},    {1, {3}}, {1, {6}}, {1, {4}}, {0, {}}};
  // The tens digit picks the row: channel 161 gives 61, then row 6, so the single id 3; channel
  // 101 gives row 0 with the ids 0 and 1. The remainder is below 100, so the row stays within
  // 0..9.
  const auto& d = kDefaults[(chan.chan_3digit_num % 100) / 10];
  for (uint32_t i = 0; i < d.count; i++) ids[i] = d.ids[i];
  *count = d.count;
  return TTK_OK;
}

// On a terrestrial channel the transport stream id serves as the broadcaster id. The output is
// zeroed first and stays 0 on each failing path.
uint32_t Corv_Ttk_GetAirBroadcasterId(uint32_t* id) {
  *id = 0;
  TTK_ChanStruct chan = {};
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  if (chan.ChanType != 4) {
    TTK_LOG(3, "isdbt chan broadcast id not found!\n");
    return TTK_FAIL;
  }
  uint16_t ts_id = 0;
  uint32_t r = Corv_Ttk_Get_TSID(&chan, &ts_id);
  if (r != TTK_OK) {
    TTK_LOG(3, "isdbt chan ts id not found!\n");
    return r & 0xFFu;
  }
  *id = ts_id;
  return TTK_OK;
}

uint32_t Corv_Ttk_GetNetworkId(uint32_t* id) {
  *id = _si_Arib_NitGetNetworkID();
  return TTK_OK;
}

uint32_t TTK_CFG_FindRemoteKeyService(uint8_t key, uint8_t* position) {
  *position = 0;
  uint32_t total = sysInfo.AirChanTotal;
  // Keeps the loop inside the table and the position within the 8 bits it is returned in.
  if (total >= kIndexLimit) total = kIndexLimit - 1;
  for (uint32_t i = 1; i <= total; i++) {
    if (sysInfo.AirChan[i].remote_control_key_id == key) {
      *position = static_cast<uint8_t>(i);
      return TTK_OK;
    }
  }
  return TTK_FAIL;
}

// Each call moves the collection on by one step: the first reports terrestrial as done and starts
// BS, the second reports BS and starts CS, the third saves the index, reports the end and goes
// back to normal reception. The caller is expected once per finished network.
uint32_t TTK_Data_Check_EPGUpdateStatus(void) {
  uint8_t* s = bEPGUpdate_Status;
  TTK_LOG(4, "%d-%d-%d\n", s[0], s[1], s[2]);
  if (s[0] == 0) {
    // The flag is set before the collection starts, so a call that follows takes the next branch.
    s[0] = 1;
    RaiseEpgUpdate(0, 1, s[1], s[2]);
    TTK_Arib_StartCollectBSAllEitInfo();
  } else if (s[1] == 0) {
    s[1] = 1;
    RaiseEpgUpdate(0, 1, 1, s[2]);
    TTK_Arib_StartCollectCSAllEitInfo();
  } else if (s[2] == 0) {
    s[2] = 1;
    TTK_LOG(3, "EPG download complete, save EIT INDEX!!!\n");
    // Blocks the calling thread for 30 seconds before the index is saved and the end is reported,
    // so this must not run on a thread that has to stay responsive.
    plat::GetClock().SleepMs(kIndexSaveDelayMs);
    Corv_Sem_SaveIndexTable();
    RaiseEpgUpdate(1, 1, 1, 1);
    // Reached after the application has been told of the end, so its callback runs before EIT
    // reception is started again.
    TTK_Tuner_StartEIT(0, 0);
    TTK_Chan_AfterChange(0);
  }
  return TTK_OK;
}

void Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(TTK_BMLDataReceiveLogoHandler handler) { gLogoHandler = handler; }

uint32_t Corv_Ttk_Data_ProcessBMLDataReceveLogo(uint32_t context, uint8_t show) {
  // Loaded once, so a handler removed between the test and the call cannot turn into a null call.
  TTK_BMLDataReceiveLogoHandler handler = gLogoHandler.load();
  if (handler == nullptr) return TTK_FAIL;
  return handler(context, show);
}

}  // extern "C"

// ---------------------------------------------------------------- next multi-view group

namespace {

// The PID of null packets in an MPEG transport stream, which carries no component, so it can stand
// for nothing found.
constexpr uint32_t kNoPid = 0x1FFF;
constexpr size_t kGroupComponents = 4;  // offset of the component records in a group record

}  // namespace

// Takes the next component group from the base library, picks its video and first two audio PIDs,
// and restarts window 0 when the video differs from the one playing. TTK_FAIL means there was
// nothing to switch to; a failed start is only logged.
extern "C" uint32_t Corv_Ttk_MultiView_SelectNext(void) {
  uint8_t group[EPG_MV_GROUP_RECORD_SIZE] = {};
  Corv_Base_SELGetNextContents(group);
  // The first byte is the component count. It is limited so that the loop cannot run past the
  // records the group buffer has room for.
  uint32_t count = group[0] < ARIB_PMT_MAX_COMPONENTS ? group[0] : ARIB_PMT_MAX_COMPONENTS;
  uint32_t video = kNoPid, audio1 = kNoPid, audio2 = kNoPid;
  uint32_t audio_seen = 0;
  for (uint32_t k = 0; k < count; k++) {
    AribPmtComponent c;
    // Copied into a local because a record inside the byte array need not be aligned for the
    // structure. Record k begins at 4 + k * EPG_MV_PMT_RECORD_SIZE.
    std::memcpy(&c, group + kGroupComponents + k * EPG_MV_PMT_RECORD_SIZE, sizeof c);
    if (trace_levels[TTK_TRACE_MODULE] >= 1) {
      // One byte longer than the largest copy and zero-filled, so the text printed below ends with
      // a NUL.
      char info[ARIB_PMT_ADD_INFO + 1] = {};
      std::memcpy(info, c.additional_info, c.fAddLength < ARIB_PMT_ADD_INFO ? c.fAddLength : ARIB_PMT_ADD_INFO);
      TTK_LOG(1,
              "\n%d/%d\nComponentTag=%d\nfState=%d\nfChangState=%d\nfPid=%d\nfStreamType=%d\nfAddLength=%d\n"
              "fdata_component_id=%d\nfAddInfo=%s\n",
              static_cast<int>(k), static_cast<int>(count), c.fComponentTag, c.active, c.fChangeState, c.fPid,
              c.fStreamType, c.fAddLength, c.fdata_component_id, info);
    }
    // MPEG stream types 1 and 2 are video and 15 is AAC audio in ADTS framing. The last video
    // component wins, while for audio the first two are kept and later ones only counted.
    if (c.fStreamType == 1 || c.fStreamType == 2) {
      video = c.fPid;
    } else if (c.fStreamType == 15) {
      if (audio_seen == 0) audio1 = c.fPid;
      if (audio_seen == 1) audio2 = c.fPid;
      audio_seen++;
    }
  }
  TTK_LOG(1, "Get Video PID/Audio PID1/Audio PID2: %ld/%ld/%ld\n", static_cast<long>(video), static_cast<long>(audio1),
          static_cast<long>(audio2));
  uint32_t playing = kNoPid;
  Corv_Ttk_AV_Arib_GetCurrentPlayingPid(TTK_AV_KIND_VIDEO, &playing);
  // Only the video PID decides: a group that shares the playing video but has other audio is
  // reported as no multi-view.
  if (video != playing && video != kNoPid) {
    Corv_Ttk_AV_Stop(0, 1);
    TTK_LOG(3, "Restart AV!\n");
    if (Corv_Ttk_AV_Start(0, video, audio1 != kNoPid ? audio1 : audio2, 1) != TTK_OK) TTK_LOG(3, "TV_AV_Start FAIL!!\n");
    return TTK_OK;
  }
  TTK_LOG(1, "No multiview.\n");
  return TTK_FAIL;
}
