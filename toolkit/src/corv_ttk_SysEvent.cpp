// The toolkit's base-event handler: every event of the broadcast base library, the selection
// manager, the EPG engine and data broadcasting becomes the toolkit's action and the reason it
// hands to the application. It runs on the raising thread; work that waits goes to the worker.
#include <cstring>
#include <mutex>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_worker.h"

namespace {

// Download results of base event 9 and the download statuses they lead to.
constexpr uint32_t kDiiDdbFilterError = 4515;
constexpr uint32_t kDiiDdbTimeout = 4516;
// A receiver download moves from gathering to burning and then finish, or from gathering to
// timeout or failure. DownloadEnd moves on from gathering only, and TuneError sets failure
// whatever the status was.
constexpr uint32_t kStatusGathering = 4;
constexpr uint32_t kStatusBurning = 5;
constexpr uint32_t kStatusFinish = 6;
constexpr uint32_t kStatusTimeout = 7;
constexpr uint32_t kStatusFailure = 8;
constexpr uint32_t kTuneRepackResult = 23;

// Layout of the event-relay group (base event 74).
constexpr size_t kRelayGroupSize = 324;
// Four header bytes come first: DownloadRelay-style offsets count from the group's start, with the
// event count at byte 1 and the info count at byte 2. The event entries then run from byte 4 to
// the infos at byte 132.
constexpr size_t kRelayEventsAt = 4;
constexpr size_t kRelayEventSize = 8;
constexpr size_t kRelayInfosAt = 132;
constexpr size_t kRelayInfoSize = 12;
// (132 - 4) / 8 = 16 event entries fit before the infos begin.
constexpr size_t kRelayEventsMax = (kRelayInfosAt - kRelayEventsAt) / kRelayEventSize;
// (324 - 132) / 12 = 16 info entries fit before the group ends.
constexpr size_t kRelayInfosMax = (kRelayGroupSize - kRelayInfosAt) / kRelayInfoSize;

// Guards gPPPStatus and gPPPConnTime together, because a status record is put together from two
// events that arrive separately. It is not recursive, so it must not be held while the application
// is called.
std::mutex gPPPMutex;
TTK_PPPStatusRecord gPPPStatus;
AribDateTime gPPPConnTime;

// The index counts four-byte words, whereas Half and Byte take byte offsets: Word(data, 1) reads
// bytes 4 to 7, Half(data, 4) bytes 4 and 5. Copying with memcpy lets the record lie at any
// alignment.
uint32_t Word(const void* data, size_t index) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(data) + 4 * index, sizeof w);
  return w;
}
uint16_t Half(const void* data, size_t offset) {
  uint16_t h;
  std::memcpy(&h, static_cast<const uint8_t*>(data) + offset, sizeof h);
  return h;
}
uint8_t Byte(const void* data, size_t offset) { return static_cast<const uint8_t*>(data)[offset]; }
// The address an event carries in place of its record (events 15, 17, 74).
const void* Address(const void* data) {
  // The event data is itself the storage of a pointer, so the pointer's bytes are copied out
  // first. The result can be null, and callers test it before reading through it.
  const void* address;
  std::memcpy(&address, data, sizeof address);
  return address;
}

void Raise(uint32_t reason, TTK_UIParam* param) { TTK_UICallback(reason, param); }
// Puts the value in the first four bytes of a cleared parameter, for reasons whose payload is one
// plain word. The parameter lives on this stack frame, so it is gone once the callback returns.
void RaiseWord(uint32_t reason, uint32_t value) {
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  std::memcpy(&param, &value, sizeof value);
  Raise(reason, &param);
}
void RaiseStatus(uint32_t status) {
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.SWDownloadStatus = status;
  Raise(_SW_DOWNLOAD_STATUS_, &param);
}

// Frees the module buffers of a frequency-list or logo download record.
void FreeModules(TTK_DownloadRecord* record) { TTK_Dld_FreeRecordModules(record); }

// After a good analysis: takes the received version as the kept one and marks the preferences.
void KeepVersion(TTK_DownloadRecord* record) {
  // Remembers the outcome of the comparison beyond the lock, so that the preferences are saved
  // only when the version really changed and only after the lock has been released.
  bool changed = false;
  {
    ttk::SysLock lock;
    if (record->received_version != record->kept_version) {
      record->kept_version = record->received_version;
      changed = true;
    }
  }
  if (changed) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
}

// The maker and model bytes choose one of three paths: frequency list, BS/CS logo, or receiver
// software for every other pair. The first two report once and return; only the last touches the
// download schedule and the download status.
void DownloadEnd(const void* data) {
  const uint8_t maker = Byte(data, 0);
  const uint8_t model = Byte(data, 1);
  // Word 1 is bytes 4 to 7; the maker and model sit in bytes 0 and 1, and bytes 2 and 3 are not
  // read.
  const uint32_t result = Word(data, 1);
  TTK_LOG(1, "maker_id:%d,model_id:%d.\n", maker, model);
  if (maker == 0xFF && (model == 0xF7 || model == 0xF8)) {
    TTK_DownloadRecord* record = nullptr;
    TTK_Freq_GetDownloadModule(&record);
    uint32_t status;
    if (result != 0) {
      TTK_LOG(1, "Frequency list error.\n");
      // A failed download can still have a record, so its modules are released on this path too.
      if (record) FreeModules(record);
      status = result;
    } else if (!record) {
      // There is no record to analyse although the download reported success, so the application
      // is told 1 rather than 0.
      status = 1;
    } else {
      // The analysis has to run before FreeModules, as it works on the downloaded record.
      // KeepVersion comes after the release and needs only the record's version fields, which must
      // therefore outlive the module buffers.
      status = TTK_Freq_CompatibilityAnalize(record);
      FreeModules(record);
      if (status == 0) KeepVersion(record);
    }
    TTK_UIParam param;
    std::memset(&param, 0, sizeof param);
    param.freqDownStatusParam.freqDownStatus = status;
    Raise(_FREQ_DOWN_STATUS, &param);
    return;
  }
  if (maker == 0xFF && (model == 0xFE || model == 0xFC)) {
    TTK_LOG(1, "BS CS logo.\n");
    // The kind selects the record to fetch, steers the analysis and is passed on to the
    // application: model 0xFE gives 1, model 0xFC gives 2.
    const uint32_t kind = model == 0xFE ? 1 : 2;
    TTK_DownloadRecord* record = nullptr;
    TTK_BSCSLogo_GetDownloadModule(&record, kind);
    uint32_t status;
    if (result != 0) {
      TTK_LOG(1, "BS logo error.\n");
      if (record) FreeModules(record);
      // Unlike the frequency list, which passes the download result through, a logo failure is
      // always reported as 1, the same value as a missing record.
      status = 1;
    } else if (!record) {
      status = 1;
    } else {
      status = TTK_BSCSLogo_CompatibilityAnalize(record, kind);
      FreeModules(record);
      if (status == 0) KeepVersion(record);
    }
    TTK_UIParam param;
    std::memset(&param, 0, sizeof param);
    param.bscslogoUpdateStatus.ret = status;
    param.bscslogoUpdateStatus.kind = kind;
    Raise(_BSCSLOGO_UPDATE_STATUS, &param);
    return;
  }
  // Receiver software: the schedule is over whatever the outcome.
  AribDateTime none{};
  // 1900 is the earliest year TTK_Time_ConvertTimeToSeconds converts; anything lower yields 0,
  // which is 1970. This date becomes -2208988800 seconds, so Corv_Ttk_Time_CompareTime places it
  // before any present-day time.
  none.year = 1900;
  none.month = 1;
  none.day = 1;
  Corv_Ttk_SW_DownloadSetTime(none);
  TTK_LOG(1, "Reset download time to a fake time.\n");
  uint32_t status = 0;
  TTK_SW_DownloadsGetStatus(&status);
  // The download result counts only while the status is gathering. In any other state it is left
  // out and the stored status is not changed.
  if (status != kStatusGathering) {
    // Nothing was being gathered: the application hears the status as it stands.
    RaiseStatus(status);
    return;
  }
  // The result picks the next status: 4516 leads to timeout (7), 4515 to failure (8), and the
  // remaining values to burning (5).
  if (result == kDiiDdbTimeout) {
    TTK_LOG(1, "\033[31;lmcollect DII/DDB timeout.\033[0m\n");
    status = kStatusTimeout;
  } else if (result == kDiiDdbFilterError) {
    TTK_LOG(1, "\033[31;lmStart DII/DDB filter error.\033[0m\n");
    status = kStatusFailure;
  } else {
    TTK_LOG(1, "\033[31;lmCollect all DDB data.\033[0m\n");
    status = kStatusBurning;
  }
  // The status is stored before it is raised, so a status read back during the callback matches
  // the one being announced.
  TTK_SW_DownloadsSetStatus(status);
  RaiseStatus(status);
  // Burning is followed at once by finish, so a completed collection gives the application two
  // callbacks in this order: 5, then 6.
  if (status == kStatusBurning) {
    TTK_SW_DownloadsSetStatus(kStatusFinish);
    RaiseStatus(kStatusFinish);
  }
}

void EitUpdate(const void* data) {
  EitNotifyRecord record;
  std::memcpy(&record, data, sizeof record);
  // Code 3 is handled inside the toolkit by the EPG update check and does not reach the
  // application; the other codes are forwarded with their service, table and section.
  if (record.code == 3) {
    TTK_Data_Check_EPGUpdateStatus();
    return;
  }
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.EITUpdate.service_id = record.service_id;
  param.EITUpdate.table_id = record.table_id;
  param.EITUpdate.section_number = record.section_number;
  param.EITUpdate.code = record.code;
  Raise(_EIT_UPDATE_, &param);
}

void SdttResult(const void* data) {
  const void* address = Address(data);
  if (!address) {
    TTK_LOG(1, "Invalid param, NULL pointer!!!\n");
    return;
  }
  SdttNotifyInfo info;
  std::memcpy(&info, address, sizeof info);
  // The notice is rebuilt in the toolkit's own layout in a local record. The application and the
  // notify functions below receive its address, so whoever wants to keep the content must copy it
  // before returning.
  TTK_SDTTResult copy;
  std::memset(&copy, 0, sizeof copy);
  copy.result = info.result;
  copy.word1 = static_cast<uint32_t>(info.length);
  copy.maker_id = info.maker_id;
  copy.model_id = info.model_id;
  TTK_LOG(1, "Maker_id:%d, model_id:%d\n", copy.maker_id, copy.model_id);
  // A timeout is reported to the application before the maker is looked at, so it is raised for
  // any maker and model.
  if (copy.result == TV_SDTT_TIMEOUT) {
    TTK_LOG(4, "maker_id=%d,model_id=%d, SDTT timeout.\n", copy.maker_id, copy.model_id);
    TTK_UIParam param;
    std::memset(&param, 0, sizeof param);
    param.SDTTInfoParam.SDTTInfo = &copy;
    Raise(_SDTT_RESULT_INFO_, &param);
    return;
  }
  if (copy.result == TV_SDTT_NODATA) {
    TTK_LOG(4, "SDTT table no update. wait....\n");
    return;
  }
  TTK_LOG(2, "maker_id=%d,model_id=%d.\n", copy.maker_id, copy.model_id);
  // These are the same maker and model pairs that DownloadEnd uses to tell the downloads apart; a
  // pair added in one place has to be added in the other. The receiver's own identity is compared
  // last.
  if (copy.maker_id == 0xFF && (copy.model_id == 0xF7 || copy.model_id == 0xF8)) {
    TTK_Freq_NotifySDTT(&copy, copy.maker_id);
  } else if (copy.maker_id == 0xFF && (copy.model_id == 0xFE || copy.model_id == 0xFC)) {
    TTK_LOG(1, "BSCS logo.\n");
    TTK_BSCSLogo_NotifySDTT(&copy);
  } else if (copy.maker_id == gDldMakerIdentity.maker_id && copy.model_id == gDldMakerIdentity.model_id) {
    TTK_Data_NotifySDTT(&copy, copy.maker_id);
  } else {
    TTK_LOG(2, "Download information of other companys.\n");
  }
}

void Ews() {
  TTK_LOG(1, "EWS information.\n");
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);  // an unreadable warning leaves the member clear
  TTK_EWSInfoRecord info;
  std::memset(&info, 0, sizeof info);
  // The application is called even when the read fails, so that it learns of the warning; the
  // record is copied only on success.
  if (TTK_EWS_GetEWSInfo(&info) == 0) {
    param.EWSInfo.start_end_flag = info.start_end_flag;
    param.EWSInfo.signal_level = info.signal_level;
    param.EWSInfo.service_id = info.service_id;
    // The member holds 53 codes; a larger count is cut there.
    const uint8_t count = info.area_count < TTK_EWS_AREA_CODES ? info.area_count : TTK_EWS_AREA_CODES;
    param.EWSInfo.area_count = count;
    for (size_t i = 0; i < count; i++) param.EWSInfo.EWS_area_code[i] = info.area_code[i];
  } else {
    TTK_LOG(1, "EWS information unreadable.\n");
  }
  Raise(_EWS_INFO_, &param);
}

void TempService(const void* data) {
  // ReadsRecord lets this event through without a record, so the test here is what keeps Word from
  // reading through a null pointer.
  if (!data) {
    TTK_LOG(1, "Invalid param, NULL pointer!!!\n");
    return;
  }
  switch (Word(data, 0)) {
    case 0:
      TTK_LOG(1, "Special service comes!!\n");
      Raise(_TEMP_SERVICE_START_, nullptr);
      break;
    case 1:
      TTK_LOG(1, "Special service ends!!\n");
      Raise(_TEMP_SERVICE_END_, nullptr);
      break;
    default:
      break;
  }
}

void ScanEnd(const void* data) {
  const uint32_t result = Word(data, 0);
  TTK_LOG(1, "Manual scan end.\n");
  if (result == 0) {
    TTK_LOG(1, "\033[31;1mManual scan success.\033[0m\n");
    // The update flag is 1 after success and 2 after an error, and it is set before the
    // application hears of the end, so a callback already finds the new value.
    TTK_Freq_UpdateFlagSet(1);
  } else {
    TTK_LOG(1, "\033[31;1mManual scan error.\033[0m\n");
    TTK_Freq_UpdateFlagSet(2);
  }
  RaiseWord(_MANUAL_SCAN_END_, result);
}

void TuneError(const void* data) {
  const uint32_t word = Word(data, 0);
  // The end of engineering tuning is raised for zero as well. Only a nonzero word also marks the
  // software download as failed, and then the application receives a second callback.
  RaiseWord(_ENGINEERING_TUNING_END_, word);
  if (word != 0) {
    TTK_LOG(1, "Tune engineering channel error.\n");
    TTK_SW_DownloadsSetStatus(kStatusFailure);
    RaiseStatus(kStatusFailure);
  }
}

void TuningEnd(const void* data) {
  const uint32_t result = Word(data, 0);
  TTK_Chan_NotifyTuningChanEnd_Arib(result, Word(data, 1));
  // Result 23 is also raised as the end of engineering tuning, the reason TuneError uses. Being
  // nonzero, it still sets the update flag to 2 below.
  if (result == kTuneRepackResult) RaiseWord(_ENGINEERING_TUNING_END_, result);
  if (result == 0) {
    TTK_LOG(4, "\033[31;1mRepacking/Relay frequency scan success.\033[0m\n");
    TTK_Freq_UpdateFlagSet(1);
  } else {
    TTK_LOG(4, "\033[31;1mRepacking/Relay frequency scan error.\033[0m\n");
    TTK_Freq_UpdateFlagSet(2);
  }
}

void EventRelay(const void* data) {
  const void* group = Address(data);
  if (!group) {
    TTK_LOG(1, "Invalid param, NULL pointer!!!\n");
    return;
  }
  // The whole fixed-size group is copied first, so the counts and the entries read below come from
  // one snapshot and the sender's buffer is read just once.
  uint8_t copy[kRelayGroupSize];
  std::memcpy(copy, group, sizeof copy);
  const uint8_t events = copy[1];
  const uint8_t infos = copy[2];
  TTK_LOG(4, "Event_Reli_Group Type: %d\tEvent_Count:%d\tEventInfo_Count:%d\n", copy[0], events, infos);
  // The count comes from the record and may be up to 255, so the loop also stops at the 16 entries
  // that the layout holds. Entry 1, for example, starts at byte 4 + 8 = 12.
  for (size_t i = 0; i < events && i < kRelayEventsMax; i++) {
    const size_t at = kRelayEventsAt + i * kRelayEventSize;
    TTK_LOG(4, "Event No %d: Service ID=%d, Event ID=%d\n", static_cast<int>(i), Half(copy, at), Half(copy, at + 2));
  }
  // The same limit applies to the infos, where entry 1 starts at byte 132 + 12 = 144. Both loops
  // serve the log only.
  for (size_t i = 0; i < infos && i < kRelayInfosMax; i++) {
    const size_t at = kRelayInfosAt + i * kRelayInfoSize;
    TTK_LOG(4, "Event Info No %d: NetworkID=%d, TS ID=%d, Service ID=%d, Event ID=%d\n", static_cast<int>(i),
            Half(copy, at), Half(copy, at + 2), Half(copy, at + 4), Half(copy, at + 6));
  }
  if (events == 0) {
    // No event: there is no service to relay to.
    TTK_LOG(4, "Event relay without an event.\n");
    return;
  }
  // Only the first event decides the relay target; further events and the infos are not used for
  // it.
  const uint16_t service_id = Half(copy, kRelayEventsAt);
  uint32_t number = 0;
  const uint32_t found = Corv_Ttk_Chan_Get_3DigitNumByServiceID(service_id, &number);
  TTK_LOG(4, "Event Relay to Service ID=%d, Chan 3 Digital Num=%d", service_id, static_cast<int>(number));
  // When the service has no channel number the lookup fails, and the application is not called.
  if (found == 0) RaiseWord(_EVENT_RELAY_, number);
}

void PPPConnect(const void* data) {
  // This is the toolkit's local time, the wall clock corrected by the broadcast offset and the
  // zone. It is read before the mutex is taken, which keeps the clock call out of the locked
  // section.
  AribDateTime now{};
  Corv_Ttk_Time_GetSystemTime(&now);
  std::lock_guard<std::mutex> lock(gPPPMutex);
  gPPPConnTime = now;
  // Copies the full length of the text member whatever the text's own length, so the sender's
  // record must be at least that large.
  std::memcpy(gPPPStatus.text, data, sizeof gPPPStatus.text);
}

void PPPStatus(const void* data) {
  AribDateTime now{};
  Corv_Ttk_Time_GetSystemTime(&now);
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  {
    std::lock_guard<std::mutex> lock(gPPPMutex);
    gPPPStatus.status = Half(data, 0);
    // The connect time comes from the latest PPPConnect and is joined here with the status, its
    // time and the current channel.
    gPPPStatus.connect_time = gPPPConnTime;
    gPPPStatus.status_time = now;
    gPPPStatus.chan = chan;
    // The parameter receives a copy so that the raise can happen after the lock is released. A
    // callback that calls GetPPPStatusRecord would otherwise block on the mutex this thread
    // already holds.
    param.PPPStatus = gPPPStatus;
  }
  Raise(_PPP_STATUS_, &param);
}

void ParentalStart(const void* data) {
  TTK_LOG(1, "G\033[31;1mive TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX callback to APP.\033[0m\n");
  const uint32_t source = Word(data, 0);
  const uint32_t private_id = Word(data, 1);
  // The lambda only decides and records; the callback waits until the update has returned.
  // Example: EIT id 5 raises, id 5 again is silent, id 6 raises, PMT id 9 raises, then EIT id 6 is
  // silent but becomes the remembered source and version.
  const bool report = ttk::UpdateParentalState([&](ttk::ParentalState& parental) {
    bool raise = true;
    if (source == 1) {
      TTK_LOG(1, "From EIT table.privateID=0x%x.\n", private_id);
      if (parental.source == 1) {
        TTK_LOG(1, "The last time is from EIT table.\n");
        if (private_id == parental.version) {
          TTK_LOG(1, "The same EIT,no need callback.\n");
          raise = false;
        } else {
          TTK_LOG(1, "Get another EIT,update information and callback to APP.\n");
          TTK_LOG(1, "gCurentPControlVersion=0x%x", parental.version);
          parental.version = private_id;
        }
      } else if (parental.source == 2) {
        // An EIT notice that follows a PMT one only takes over as the remembered source. The next
        // EIT notice is then compared with this id, and raises if it differs.
        TTK_LOG(1, "The last time is from PMT table, no need callback.Update information\n");
        parental.version = private_id;
        parental.source = 1;
        raise = false;
      } else {
        TTK_LOG(1, "The first time entry.\n");
        parental.version = private_id;
        parental.source = 1;
      }
    } else if (source == 2) {
      TTK_LOG(1, "From PMT table.privateID=0x%x.\n", private_id);
      // A PMT notice raises every time, even with an unchanged id, since it is not compared with
      // the previous one.
      parental.version = private_id;
      parental.source = 2;
    }
    if (raise) parental.in_force = 1;
    return raise;
  });
  if (!report) return;
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.ParentalControl.source = source;
  param.ParentalControl.privateID = private_id;
  // Byte 8 is the number of ratings, and they follow directly from byte 9 at four bytes each. Two
  // ratings thus occupy bytes 9 to 16, off any word boundary, which is why they are copied as
  // bytes.
  param.ParentalControl.count = Byte(data, 8);
  std::memcpy(param.ParentalControl.rating, static_cast<const uint8_t*>(data) + 9, 4u * param.ParentalControl.count);
  Raise(_PARENTAL_CONTROL_, &param);
}

void ParentalEnd(const void* data) {
  TTK_LOG(1, "\033[31;1mGive TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX callback to APP.\033[0m\n");
  const bool started = ttk::UpdateParentalState([](ttk::ParentalState& parental) {
    // The force mark is cleared before the test, so it goes even when no start is remembered and
    // the application is not called.
    parental.in_force = 0;
    if (parental.version == 0 || parental.source == 0) return false;
    // Clearing both fields makes the next start count as a first entry, so it is raised even if it
    // carries the same id as before.
    parental.version = 0;
    parental.source = 0;
    return true;
  });
  if (!started) return;
  TTK_LOG(1, "\033[31;1mstart = %d.\033[0m\n", static_cast<int>(Word(data, 0)));
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.ParentalControlEnd.word[0] = Word(data, 0);
  param.ParentalControlEnd.word[1] = Word(data, 1);
  Raise(_PARENTAL_CONTROL_, &param);
}

void ServiceChange(const void* data) {
  SelServiceChange change;
  std::memcpy(&change, data, sizeof change);
  TTK_LOG(0, "Get service change info!(%d)\n", static_cast<int>(change.change));
  uint32_t chan_type;
  {
    ttk::SysLock lock;
    // The type is copied out under the lock and the lock is dropped before the channel functions
    // run, so they are not called with it held.
    chan_type = sysInfo.CurrentChan.ChanType;
  }
  // Type 4 adds or removes the one service the record points to. Types 8 and 9 ignore the record
  // and have their digital services added again as a group, 1 for BS and 2 for CS. Other types
  // leave the channels alone.
  switch (chan_type) {
    case 4:
      if (change.change == 1 && change.record)
        Ttk_Chan_AddOneAirDigitalService(change.record);
      else if (change.change == 2 && change.record)
        Ttk_Chan_DelOneAirDigitalService(change.record);
      else
        TTK_LOG(1, "Invalid parameter\n");
      break;
    case 8:
      TTK_LOG(0, "BS service update\n");
      Corv_Ttk_Chan_AddBSCSDigital(1);
      break;
    case 9:
      TTK_LOG(0, "CS service update\n");
      Corv_Ttk_Chan_AddBSCSDigital(2);
      break;
    default:
      break;
  }
}

void MultiViewCheck() {
  TTK_LOG(1, "Call Back message: TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX\n");
  // Only the answer 1 counts as multi-view; the application then gets the same reason and value as
  // for a multi-view start event.
  if (Corv_Base_Check_ISMV_ThenCopyData() != 1) return;
  TTK_LOG(1, "Call Back message: TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX\n");
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.MultiView = 1;
  Raise(_MULTI_VIEW_, &param);
}

// Whether an event's action reads its record (every event but 70, 71 and those only accepted).
bool ReadsRecord(uint32_t event) {
  // The default is true, so a newly handled event is protected from a missing record without an
  // entry here. List an event only if its action does not touch the data or tests it first.
  switch (event) {
    case TV_ARIB_NOTIFY_EWS_INDEX:
    case 20:
    case TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX:  // checks for itself
    case TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX:
    case TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX:
    case TV_ARIB_NOTIFY_BOARD_REF_INDEX:
    case TV_ARIB_NOTIFY_BOARD_MSG_INDEX:
    case TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX:
    case TV_ARIB_NOTIFYEITMVEVENTEND_INDEX:
    case TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX:
      return false;
    default:
      return true;
  }
}

}  // namespace

extern "C" {

// The return value is 0 on every path, handled or not, so a caller cannot tell from it whether the
// event had an effect.
int32_t TTK_SYS_CallbackFunction(uint32_t event, void* data) {
  if (event == 41 || (event >= 45 && event <= 63) || event >= 84) {
    TTK_LOG(5, "Unhandle Callback functions from Base!\n");
    return 0;
  }
  switch (event) {
    // These events are accepted without a log line, unlike the unhandled ones above and in the
    // default case below.
    case 11: case 12: case 13: case 16: case 25: case 28: case 29: case 69:
      return 0;
    default:
      break;
  }
  if (!data && ReadsRecord(event)) {
    // Every sender builds a record for these; without one there is nothing to act on.
    TTK_LOG(1, "Invalid param, NULL pointer!!!\n");
    return 0;
  }
  // One cleared parameter serves the short cases, so members a case does not fill reach the
  // application as zero. The helper functions build their own.
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  switch (event) {
    case TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX:
      DownloadEnd(data);
      break;
    case TV_ARIB_NOTIFYLOGO_INDEX:
      param.ISDBTLogo = Byte(data, 0);
      Raise(_ISDB_T_LOGO_, &param);
      break;
    case TV_ARIB_NOTIFY_EIT_UPDATE_INDEX:
      EitUpdate(data);
      break;
    case TV_ARIB_NOTIFY_SDTT_INDEX:
      SdttResult(data);
      break;
    case TV_ARIB_NOTIFY_TOT_INDEX: {
      // The event carries the address of the TOT, which may be null. The clock handler converts it
      // during this call and keeps no pointer to it.
      const void* tot = Address(data);
      if (tot) TTK_Time_TOTNotify_Arib(static_cast<const uint8_t*>(tot));
      break;
    }
    case TV_ARIB_NOTIFY_EWS_INDEX:
      Ews();
      break;
    case TV_ARIB_NOTIFY_NEW_PROGRAM_INDEX:
      Raise(_NEW_PROGRAM_, nullptr);
      break;
    case TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX:
      TempService(data);
      break;
    case TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX:
      param.ScanProgress.word[0] = Word(data, 0);
      param.ScanProgress.word[1] = Word(data, 1);
      Raise(_SCAN_PROGRESS_, &param);
      break;
    case TV_ARIB_NOTIFY_SCAN_END_INDEX:
      ScanEnd(data);
      break;
    case TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX:
      // The application is told of the timeout first, and the BML engine is halted after that
      // callback returns.
      RaiseWord(_ABNORMALITY_FILTER_, Word(data, 0));
      Corv_BML_HaltEngine();
      break;
    case TV_ARIB_NOTIFY_TUNE_ERROR_INDEX:
      TuneError(data);
      break;
    case TV_ARIB_NOTIFY_TUNING_START_INDEX:
      param.TuningChanSIStop = Byte(data, 0);
      Raise(_TUNING_CHAN_SISTOP_, &param);
      break;
    case TV_ARIB_NOTIFY_EITPF_EVENT_INDEX:
      // Only the low 16 bits of each word are passed on: 0x00010020 arrives as 0x20.
      param.EITPfUpdate.word[0] = static_cast<uint16_t>(Word(data, 0));
      param.EITPfUpdate.word[1] = static_cast<uint16_t>(Word(data, 1));
      Raise(_EITPF_UPDATE_, &param);
      break;
    case TV_ARIB_NOTIFY_TOT_TIME_INDEX:
      RaiseWord(_TIME_INFO_, Word(data, 0));
      break;
    case TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX:
      TuningEnd(data);
      break;
    case TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX:
      // The handling may wait for the PMT: the worker does it, in order with the changes before.
      ttk::WorkerPost([] { TTK_Data_ComponentFollowingNotify(TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX, nullptr); });
      break;
    case TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX:
      // The lambda captures nothing and passes a null record, so the worker does not depend on the
      // sender's data still existing when it runs.
      ttk::WorkerPost([] { TTK_Data_NotifyComponentChanged(TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX, nullptr); });
      break;
    case TV_ARIB_NOTIFY_BOARD_REF_INDEX:
      Corv_Base_NBitGetCurrentBoardRef(&param.BoardReference);
      Raise(_BOARD_REFERENCE_, &param);
      break;
    case TV_ARIB_NOTIFY_BOARD_MSG_INDEX:
      Corv_Base_NBitGetCurrentBoardMsg(&param.NetworkBoardParam);
      Raise(_BOARD_INFORMATION_, &param);
      break;
    case TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX:
      param.MultiView = 1;
      TTK_LOG(4, "Call Back message: TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX\n");
      Raise(_MULTI_VIEW_, &param);
      TTK_LOG(2, "Test to Get Next Content of MVTV here:\n");
      break;
    case TV_ARIB_NOTIFYEITMVEVENTEND_INDEX:
      TTK_LOG(4, "Call Back message: TV_ARIB_NOTIFYEITMVEVENTEND_INDEX\n");
      param.MultiView = 0;
      Raise(_MULTI_VIEW_, &param);
      break;
    case TV_ARIB_NOTIFY_EVENT_RELAY_INDEX:
      EventRelay(data);
      break;
    case TV_ARIB_NOTIFY_PPP_CONNECT_INDEX:
      PPPConnect(data);
      break;
    case TV_ARIB_NOTIFY_PPP_STATUS_INDEX:
      PPPStatus(data);
      break;
    case TV_ARIB_NOTIFY_TABLE_UPDATE_INDEX:
      TTK_LOG(5, "Get TABLE update Info!(%d)\n", static_cast<int>(Word(data, 0)));
      param.TableUpdate = Word(data, 0);
      Raise(_TABLE_UPDATE_, &param);
      break;
    case TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX:
      ParentalStart(data);
      break;
    case TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX:
      ParentalEnd(data);
      break;
    case TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX: {
      const uint8_t common = Byte(data, 0);
      // The service id is at bytes 4 and 5; between it and the first byte lie three bytes that are
      // not read.
      const uint16_t service_id = Half(data, 4);
      TTK_LOG(4, "serviceID:%d,common:%d.\n", service_id, common);
      TTK_Arib_ServiceDisable(service_id, common);
      break;
    }
    case TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX:
      ServiceChange(data);
      break;
    case TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX:
      MultiViewCheck();
      break;
    default:
      TTK_LOG(5, "Unhandle Callback functions from Base!\n");
      break;
  }
  return 0;
}

}  // extern "C"

namespace ttk {

// Returns a copy made under the lock, so the caller gets a consistent record and can use it
// without holding anything. Between a connect and the next status event, the text is already new
// while the other fields are still those of the last status.
TTK_PPPStatusRecord GetPPPStatusRecord() {
  std::lock_guard<std::mutex> lock(gPPPMutex);
  return gPPPStatus;
}

}  // namespace ttk
