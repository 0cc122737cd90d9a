// The caption decoder's spine: the per-type state, the control operations the rest of the set
// calls (start, stop, mute, languages), the decode thread of each caption type and its exchanges
// with the display thread, the no-data time-outs of the cyclic thread, the entry of PES packets
// from the SI library (header check, table of buffers in flight), presentation times from PTS and
// PCR, and the language-tag report to the data-broadcast host.
#include <sys/msg.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "cc_internal.h"
#include "cc_neighbours.h"
#include "corv_si.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/env.h"

// The PID a type is started on doubles as its started flag: CCDec_Arib_StartCaption claims it by
// compare-and-exchange against kCcNoPid, and Si_Arib_NotifyCcPes drops packets whose PID differs
// from it.
std::atomic<uint16_t> gSelectPid[CC_TYPE_COUNT] = {{kCcNoPid}, {kCcNoPid}};
// Moves from NONE through INIT to READY, then READY, STARTING, DECODING, STOPPING and back to
// READY for each start and stop; the thread ends through FINISHING to NONE, or in ERROR.
std::atomic<uint32_t> gDecodeState[CC_TYPE_COUNT];
std::atomic<uint8_t> gMuteFlag[CC_TYPE_COUNT];
// Tag stored by the last successful _CCDec_Arib_NotifyLanguageTag. A reset to 0 makes the next
// non-zero caption tag count as a change, so it is reported again.
std::atomic<uint8_t> gLastLanguageTag[CC_TYPE_COUNT];
std::atomic<uint32_t> gCaptionLanguage[CC_TYPE_COUNT];
// Says whether the management record counts as received. Start, stop and the no-data time-out
// clear only this flag and leave the old record in the store, so the record means nothing while
// the flag is 0.
std::atomic<uint8_t> gReception[CC_TYPE_COUNT];
std::atomic<uint8_t> gCCBodyReception[CC_TYPE_COUNT];
std::atomic<uint32_t> gLastManagementPesSize[CC_TYPE_COUNT];

namespace {

const char kCcSource[] = "src/corv_base_cc_decode";

// The PCR read for every packet, for the trace.
std::atomic<uint64_t> Stc90kRec{0};
std::atomic<uint16_t> StcExtRec{0};

// ------------------------------------------------------------------ management record, time-out

struct ManagementStore {
  // Guards the record, and also the raising of gReception in CcCommitManagement, so that a
  // snapshot sees the flag and the record it belongs to together.
  std::mutex lock;
  CCManagementRecord record = {};  // gCaptionData
};
ManagementStore g_management[CC_TYPE_COUNT];

struct Timeout {
  std::mutex lock;
  // Cycles counted since the last restart. kCcTimeoutOff is a marker, not a count: NoDataCycle
  // neither counts nor fires while it is set.
  uint32_t ticks = kCcTimeoutOff;         // gLastReceptionTime
  struct timeval since = {0, 0};          // gLastReceptionTimeValue
};
Timeout g_timeout[CC_TYPE_COUNT];

// ------------------------------------------------------------------ SI buffers in flight

struct PesSlot {
  // Start of the buffer as the SI library knows it. The PES packet begins msg->offset bytes
  // further on, so this pointer, not packet, must be passed to GiveBack.
  uint8_t* buffer = nullptr;  // the SI buffer to give back
  const uint8_t* packet = nullptr;
  uint32_t size = 0;
  // Tells successive uses of one slot apart, so that an old queue message cannot reach the packet
  // that now occupies its slot.
  uint32_t sequence = 0;
  bool in_flight = false;
};
struct PesSlots {
  std::mutex lock;
  // Gate for new packets. It opens once the decode thread has its pool and an empty timer queue,
  // and closes when the thread finishes.
  bool open = false;
  uint32_t next_sequence = 1;
  PesSlot slots[kCcPesSlots];
};
PesSlots g_slots[CC_TYPE_COUNT];

std::atomic<uint64_t> g_handled[CC_TYPE_COUNT];

// A null buffer is ignored. A refused release is only logged, because no caller could do more
// about it.
void GiveBack(const uint8_t* buffer) {
  if (buffer && Corv_Si_Arib_ReleaseCcBuffer(buffer) != 0) CC_LOG(0, "caption buffer %p not given back\n", buffer);
}

// Each caption type has its own pair of queues, so the two decode threads do not take each other's
// messages.
int32_t DecoderQueue(uint32_t type) { return type == CC_TYPE_CAPTION ? CCDEC_MS_QID : CCDEC_MS_QID2; }
int32_t DisplayQueue(uint32_t type) { return type == CC_TYPE_CAPTION ? CCDISP_MS_QID : CCDISP_MS_QID2; }

// The clock form hh:mm:ss.mmm of a 90 kHz count.
void ClockOf(uint64_t t, unsigned long long part[4]) {
  // 324000000, 5400000 and 90000 are the ticks of an hour, a minute and a second at 90 kHz. For t
  // = 329535000 the parts are 1, 1, 1 and 45000 / 90 = 500, shown as 01:01:01.500.
  part[0] = t / 324000000ULL;
  part[1] = (t % 324000000ULL) / 5400000ULL;
  part[2] = (t % 5400000ULL) / 90000ULL;
  part[3] = (t % 90000ULL) / 90ULL;
}

// Dumps no more than the packet's own length (the 16-bit field at byte 4 plus the 6 bytes up to
// its end) and never more than was delivered. Below 6 bytes there is no length field to read, so
// the delivered size stands.
void DumpPacket(int level, const uint8_t* pes, uint32_t size) {
  uint32_t length = size;
  if (size >= 6) length = std::min<uint32_t>(size, plat::LoadBe16(pes + 4) + 6u);
  CCCom_Arib_DumpData(level, "CC Pes", pes, length);
}

// The display mode at reception (DMF bits 3-2) of a language entry.
uint8_t ReceptionMode(const CCLanguageInfo& entry) { return static_cast<uint8_t>((entry.DMF >> 2) & 3); }

// ------------------------------------------------------------------ the decode thread

// The queue is gone (removed, or never created): the base library is stopping.
bool QueueGone(int32_t qid) {
  if (qid < 0) return true;
  struct msqid_ds ds;
  return msgctl(qid, IPC_STAT, &ds) != 0;
}

int Post(int32_t qid, int32_t type, const void* data, int32_t size) { return Arib_MessageSend(qid, type, data, size); }

// State and handlers of one decode thread. The handlers run one after another on that thread in
// queue order, and both control requests and display acknowledgements arrive through the same
// queue, so a handler can post first and change the state afterwards.
struct DecodeThread {
  // Must stay the first member: CCDec_Arib_DecodeCaption builds the object as DecodeThread{type}.
  uint32_t type;
  // Outcome of the latest messages, which does not stop the loop. It matters in Finish, where a
  // value other than 0 turns an end without a base library stop into the ERROR state.
  uint32_t last_error = 0;
  bool fatal = false;     // a failed post to the display queue
  bool end_loop = false;  // the timer queue or the pool could not be emptied

  uint32_t State() const { return gDecodeState[type].load(); }
  void SetState(uint32_t s) { gDecodeState[type] = s; }
  // The loop goes on only in these four states. Since CCDec_Arib_InitializeCaption sets NONE from
  // outside, such a reset also ends the loop at its next test.
  bool Running() const {
    const uint32_t s = State();
    return s == CC_DEC_STATE_READY || s == CC_DEC_STATE_STARTING || s == CC_DEC_STATE_STOPPING ||
           s == CC_DEC_STATE_DECODING;
  }

  // A start is also taken while a stop is still waiting for its acknowledgement. That late
  // STOP_ACK then finds the type in STARTING, and OnStopAck refuses it.
  void OnStart() {
    const uint32_t s = State();
    if (s != CC_DEC_STATE_READY && s != CC_DEC_STATE_STOPPING) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 6);
      return;
    }
    if (Post(DisplayQueue(type), MSGTYPE_CC_DISP_START, nullptr, 0) != ARIB_SUCCESS) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 7);
      fatal = true;
      return;
    }
    // Set only after the request is queued. The acknowledgement cannot overtake this line, because
    // it has to be read by this same thread.
    SetState(CC_DEC_STATE_STARTING);
  }

  void OnStartAck() {
    if (State() != CC_DEC_STATE_STARTING) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 8);
      return;
    }
    SetState(CC_DEC_STATE_DECODING);
  }

  // Decodes one packet announced by Si_Arib_NotifyCcPes. The message carries a slot number and
  // sequence instead of a pointer; once the slot is resolved, each path out of here releases it,
  // which returns the SI buffer.
  void OnPes(const uint8_t* data, int32_t size) {
    if (size != CC_PES_MSG_SIZE) {
      CC_LOG(0, "PES message of %d bytes, dropped\n", static_cast<int>(size));
      last_error = CC_ERR_INVALID_ARGUMENT;
      return;
    }
    CcPesMsg msg;
    CcPesMsg_Unpack(data, &msg);
    const uint8_t* packet = nullptr;
    uint32_t packet_size = 0;
    // A message can outlive its packet, for instance when the slot table was closed meanwhile.
    // There is then nothing to release, since the buffer has already gone back.
    if (!CcPesSlotResolve(type, msg, &packet, &packet_size)) {
      CC_LOG(2, "PES message of slot %u (sequence %u) is no packet in flight, dropped\n", msg.slot, msg.sequence);
      return;
    }
    // Packets may be queued before the display has acknowledged the start or after a stop was
    // handled. They are given back undecoded and leave last_error as it is.
    if (State() != CC_DEC_STATE_DECODING) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 9);
      CcPesSlotRelease(type, msg);
      return;
    }
    int result = CC_ERR_INVALID_DATA;
    // The first test keeps the unsigned subtraction from wrapping. The 5 bytes are the data group
    // header, whose last two hold the length: with a packet of 100 bytes and offset 14, 86 remain,
    // and a length field of 60 makes a group of 65 that fits.
    if (msg.dataGroupOffset <= packet_size && packet_size - msg.dataGroupOffset >= 5) {
      const uint8_t* group = packet + msg.dataGroupOffset;
      const uint32_t length = plat::LoadBe16(group + 3) + 5u;
      if (length <= packet_size - msg.dataGroupOffset) {
        result = _CCDec_Arib_DecodeDataGroup(type, group, length, msg.time);
      } else {
        CC_LOG_LIMITED(0, "data group of %u bytes runs past its packet of %u bytes\n", length, packet_size);
      }
    } else {
      CC_LOG(0, "data group offset %u lies outside its packet of %u bytes\n", msg.dataGroupOffset, packet_size);
    }
    // These codes are ordinary outcomes of what the broadcast carries, so they count as success
    // and clear an earlier error. Other codes are kept for Finish, and the loop goes on with the
    // next message.
    if (result == CC_RESULT_OK || result == CC_ERR_INVALID_DATA || result == CC_ERR_SAME_MANAGEMENT ||
        result == CC_ERR_OTHER_LANGUAGE || result == CC_ERR_NO_MANAGEMENT) {
      last_error = 0;
    } else {
      last_error = static_cast<uint32_t>(result);
      CC_CHECK(7, "CCDec_Arib_DecodeCaption", 10);
    }
    // Must come after the decoding, because group points straight into the SI buffer that is
    // returned here.
    CcPesSlotRelease(type, msg);
  }

  // The display has finished with a unit group and names it by its offset in the pool. The offset
  // is turned back into the block's address, and the block is freed for later groups.
  void OnParseAck(const uint8_t* data, int32_t size) {
    uint32_t offset = 0;
    if (size != CC_DISP_PARSE_ACK_SIZE) {
      CC_LOG(0, "PARSE_ACK of %d bytes, dropped\n", static_cast<int>(size));
      return;
    }
    std::memcpy(&offset, data, 4);
    // Only logged: the acknowledgement may arrive after a stop has begun, and the block has to be
    // freed in that state too.
    if (State() != CC_DEC_STATE_DECODING) CC_CHECK(0, "CCDec_Arib_DecodeCaption", 11);
    void* block = nullptr;
    uint32_t block_size = 0;
    if (CCCom_Arib_GetPESPtr(type, offset, &block, &block_size) != CC_RESULT_OK ||
        CCCom_Arib_FreePESPtr(type, block) != CC_RESULT_OK)
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 12);
  }

  // A stop is also valid while the start is still unacknowledged. The START_ACK that then arrives
  // in STOPPING is refused by OnStartAck and does not bring decoding back.
  void OnStop() {
    const uint32_t s = State();
    if (s != CC_DEC_STATE_STARTING && s != CC_DEC_STATE_DECODING) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 13);
      return;
    }
    if (Post(DisplayQueue(type), MSGTYPE_CC_DISP_STOP, nullptr, 0) != ARIB_SUCCESS) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 14);
      fatal = true;
      return;
    }
    SetState(CC_DEC_STATE_STOPPING);
  }

  // The type is READY for another start only when both the timer queue and the pool are empty. If
  // either cannot be emptied, the loop ends instead of starting again on leftovers.
  void OnStopAck() {
    if (State() != CC_DEC_STATE_STOPPING) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 15);
      return;
    }
    if (CCCom_Arib_ClearTimer(type) != CC_RESULT_OK) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 16);
      end_loop = true;
      return;
    }
    if (CCCom_Arib_ClearPESPtr(type) != CC_RESULT_OK) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 17);
      end_loop = true;
      return;
    }
    SetState(CC_DEC_STATE_READY);
  }

  // Posts a clear to the display when the language entry is shown only when selected.
  void ClearIfSelectable(const CCLanguageInfo& entry, int check) {
    if (ReceptionMode(entry) != 2) return;
    if (Post(DisplayQueue(type), MSGTYPE_CC_DISP_CLEAR, nullptr, 0) != ARIB_SUCCESS) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", check);
      fatal = true;
    }
  }

  // The message holds the new language and the previous one, in the order CCDec_Arib_SetLanguage
  // packs them. The display is cleared only if the two lead to different entries of the current
  // management record.
  void OnLanguage(const uint8_t* data, int32_t size) {
    uint32_t words[2] = {0, 0};
    // With any other size both words stay 0, so both lookups give the same index and no clear is
    // posted; the tag is still notified.
    if (size == 8) std::memcpy(words, data, 8);
    const CcManagementSnapshot m = CcManagement(type);
    if (m.received) {
      uint8_t now_index = 0, was_index = 0;
      const uint32_t a = CCCom_Arib_GetLanguageIndex(type, &m.record, words[0], &now_index);
      const uint32_t b = CCCom_Arib_GetLanguageIndex(type, &m.record, words[1], &was_index);
      // CC_ERR_LANGUAGE is accepted as an answer of the lookup and its index is used. Other errors
      // skip the clear but not the notification below.
      if ((a != CC_RESULT_OK && a != CC_ERR_LANGUAGE) || (b != CC_RESULT_OK && b != CC_ERR_LANGUAGE)) {
        CC_CHECK(0, "CCDec_Arib_DecodeCaption", 19);
      } else if (now_index != was_index) {
        // Keeps the index inside the two language entries before languages[] is read.
        if (now_index >= 2) {
          CC_LOG(2, "buffer overflow\n");
          return;
        }
        ClearIfSelectable(m.record.languages[now_index], 20);
        if (fatal) return;
      }
    }
    if (_CCDec_Arib_NotifyLanguageTag(type) != CC_RESULT_OK) CC_CHECK(7, "CCDec_Arib_DecodeCaption", 21);
    last_error = 0;
  }

  // Unmuting, which an empty message also means, only drops the flag and posts nothing to the
  // display. Muting raises the flag and clears a caption of the selectable kind from the screen.
  void OnMute(const uint8_t* data, int32_t size) {
    const uint8_t mute = size >= 1 ? data[0] : 0;
    if (!mute) {
      gMuteFlag[type] = 0;
      return;
    }
    // Only the change from unmuted to muted clears the display; a repeated mute request has no
    // effect.
    if (gMuteFlag[type].load()) return;
    // Raised before the management record is looked at, so the mute holds even when no record has
    // arrived yet.
    gMuteFlag[type] = 1;
    const CcManagementSnapshot m = CcManagement(type);
    if (!m.received) return;
    uint8_t index = 0;
    const uint32_t result = CCCom_Arib_GetLanguageIndex(type, &m.record, gCaptionLanguage[type].load(), &index);
    if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 22);
      last_error = CC_ERR_INVALID_ARGUMENT;
      return;
    }
    // If the chosen language is not found, the first entry decides whether a clear is needed.
    if (result == CC_ERR_LANGUAGE) index = 0;
    if (index >= 2) {
      CC_LOG(2, "buffer overflow\n");
      return;
    }
    ClearIfSelectable(m.record.languages[index], 23);
  }

  void Handle(int32_t msg_type, const uint8_t* data, int32_t size) {
    switch (msg_type) {
      case MSGTYPE_CC_DEC_START: OnStart(); break;
      case MSGTYPE_CC_DISP_START_ACK: OnStartAck(); break;
      case MSGTYPE_CC_DEC_PES: OnPes(data, size); break;
      case MSGTYPE_CC_DISP_PARSE_ACK: OnParseAck(data, size); break;
      case MSGTYPE_CC_DEC_STOP: OnStop(); break;
      case MSGTYPE_CC_DISP_STOP_ACK: OnStopAck(); break;
      case MSGTYPE_CC_DEC_LANGUAGE: OnLanguage(data, size); break;
      case MSGTYPE_CC_DEC_MUTE: OnMute(data, size); break;
      default:
        CC_CHECK(0, "CCDec_Arib_DecodeCaption", 24);
        CC_LOG(0, "    Message Type : %d\n", static_cast<int>(msg_type));
        last_error = CC_ERR_INVALID_ARGUMENT;
        break;
    }
  }

  // The end of the thread. Whatever ended it, the SI buffers still in flight go back and the
  // type takes no more packets; a stop of the base library (or a clean end) also empties the timer
  // queue and releases the pool (kept while the display thread may still read a unit group).
  void Finish(bool stopping) {
    // Comes first so that no new packet can enter a slot during the teardown below.
    CcPesSlotClose(type);
    // A failed display post leads to ERROR even during a base library stop, while last_error is
    // ignored in that case. On this path the pool is not released.
    if (fatal || (!stopping && last_error != 0)) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 25);
      CCCom_Arib_ClearTimer(type);
      SetState(CC_DEC_STATE_ERROR);
      return;
    }
    SetState(CC_DEC_STATE_FINISHING);
    if (CCCom_Arib_ClearTimer(type) != CC_RESULT_OK) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 27);
      SetState(CC_DEC_STATE_ERROR);
      return;
    }
    if (CcPoolAnyPosted(type)) {
      CC_LOG(2, "unit groups are still at the display; the pool is kept\n");
    } else if (CCCom_Arib_FinalizePESPtr(type) != CC_RESULT_OK) {
      CC_CHECK(0, "CCDec_Arib_DecodeCaption", 26);
      SetState(CC_DEC_STATE_ERROR);
      return;
    }
    // The PID is still set here if CCDec_Arib_StopCaption did not run before the end, and the
    // filter would otherwise go on delivering. Resetting the PID afterwards lets a later start
    // claim the type.
    if (gSelectPid[type].load() != kCcNoPid) Corv_Si_Arib_StopCcFilter(static_cast<int>(type), 1);
    gSelectPid[type] = kCcNoPid;
    CcTimeoutDisable(type);
    gReception[type] = 0;
    gCCBodyReception[type] = 0;
    gLastLanguageTag[type] = 0;
    SetState(CC_DEC_STATE_NONE);
    CC_LOG(7, "\"CCDec_Arib_DecodeCaption\" No Error!\n");
  }

  void Run(int watchdog) {
    uint8_t buffer[ARIB_MSG_MAX_DATA];
    bool stopping = false;
    while (Running() && !fatal && !end_loop) {
      if (watchdog) Corv_Utility_Mont_ResetTick(watchdog);
      const int32_t qid = DecoderQueue(type);
      int32_t msg_type = 0;
      // The receive call takes the capacity and returns the message size in the same variable, so
      // it has to be set anew on each pass.
      int32_t size = sizeof buffer;
      if (Arib_MessageReceive(qid, &msg_type, buffer, &size) != ARIB_SUCCESS) {
        // A failed receive ends the loop only if the task is stopping or the queue no longer
        // exists. After other failures the error is noted and the loop tries again.
        if (COM_Arib_TaskStopping() || QueueGone(qid)) {
          stopping = true;
          break;
        }
        last_error = CC_ERR_INVALID_ARGUMENT;
        CC_CHECK(7, "CCDec_Arib_DecodeCaption", 5);
        continue;
      }
      Handle(msg_type, buffer, size);
      // Counted after the handler returns, so whoever sees the number rise through CcDecodeHandled
      // knows that the message has been dealt with.
      g_handled[type]++;
    }
    Finish(stopping);
  }
};

}  // namespace

// ------------------------------------------------------------------ shared state

CcManagementSnapshot CcManagement(uint32_t type) {
  CcManagementSnapshot s = {};
  if (!CcValidType(type)) return s;
  std::lock_guard<std::mutex> hold(g_management[type].lock);
  s.record = g_management[type].record;
  s.received = gReception[type].load() != 0;
  return s;
}

// Stores the record and raises the flag under one lock, so CcManagement cannot return a
// half-written record as received. The type is used as an index unchecked and must be valid.
void CcCommitManagement(uint32_t type, const CCManagementRecord& record) {
  std::lock_guard<std::mutex> hold(g_management[type].lock);
  g_management[type].record = record;
  gReception[type] = 1;
}

// Empties the record but leaves gReception alone; CCDec_Arib_InitializeCaption clears the flag
// itself.
void CcClearManagement(uint32_t type) {
  std::lock_guard<std::mutex> hold(g_management[type].lock);
  g_management[type].record = CCManagementRecord{};
}

// Gives the address of the live record without taking the lock. CcManagement is the way to get a
// copy that cannot change while it is read.
const CCManagementRecord* CcManagementRecordOf(uint32_t type) { return &g_management[type].record; }

// Arms the time-out again, also after it was off. Count and start time change under one lock, so
// NoDataCycle sees a matching pair.
void CcTimeoutRestart(uint32_t type, const struct timeval& now) {
  std::lock_guard<std::mutex> hold(g_timeout[type].lock);
  g_timeout[type].ticks = 0;
  g_timeout[type].since = now;
}

void CcTimeoutDisable(uint32_t type) {
  std::lock_guard<std::mutex> hold(g_timeout[type].lock);
  g_timeout[type].ticks = kCcTimeoutOff;
}

uint32_t CcTimeoutTicks(uint32_t type) {
  std::lock_guard<std::mutex> hold(g_timeout[type].lock);
  return g_timeout[type].ticks;
}

struct timeval CcNow() {
  const int64_t ns = plat::GetClock().WallNs();
  struct timeval t;
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  // For 1234567890 ns the result is 1 s and 234567890 / 1000 = 234567 microseconds.
  t.tv_usec = static_cast<suseconds_t>((ns % 1000000000) / 1000);
  return t;
}

// Drops the part below a millisecond: 12 s and 345678 microseconds give 12345.
int64_t CcMs(const struct timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000; }

// ------------------------------------------------------------------ SI buffers in flight

int CcPesSlotPost(uint32_t type, uint8_t* buffer, CcPesMsg* msg) {
  PesSlots& table = g_slots[type];
  std::lock_guard<std::mutex> hold(table.lock);
  // Covers the time before the decode thread is ready and after it has finished, when nobody would
  // release the slot.
  if (!table.open) {
    CC_LOG(4, "%s decoder not running, packet given back\n", CcTypeName(type));
    GiveBack(buffer);
    return CC_ERR_INVALID_ARGUMENT;
  }
  uint32_t i = 0;
  while (i < kCcPesSlots && table.slots[i].in_flight) i++;
  if (i == kCcPesSlots) {
    CC_LOG(0, "%s: every slot holds a packet, packet given back\n", CcTypeName(type));
    GiveBack(buffer);
    return CC_ERR_INVALID_ARGUMENT;
  }
  PesSlot& slot = table.slots[i];
  slot.buffer = buffer;
  slot.packet = buffer + msg->offset;
  slot.size = msg->length;
  slot.sequence = table.next_sequence++;
  // Skips 0 when the counter wraps after 0xFFFFFFFF, so that 0, the value of an empty slot, is
  // never handed out as a sequence.
  if (table.next_sequence == 0) table.next_sequence = 1;
  msg->slot = i;
  msg->sequence = slot.sequence;
  uint8_t bytes[CC_PES_MSG_SIZE];
  CcPesMsg_Pack(msg, bytes);
  // Sent with the table lock held. The decode thread may pick the message up at once, but
  // CcPesSlotResolve has to wait for the lock and so finds in_flight already set.
  const int result = Arib_MessageSend(DecoderQueue(type), MSGTYPE_CC_DEC_PES, bytes, sizeof bytes);
  if (result != ARIB_SUCCESS) {
    GiveBack(buffer);
    slot = PesSlot{};
    return result;
  }
  slot.in_flight = true;
  return CC_RESULT_OK;
}

// Finds the packet of a message, if the slot is still in the same use. If slot 2 was released with
// sequence 7 and filled again with 12, a message with 7 is refused. The returned pointer holds
// only until the slot is released or the table closed.
bool CcPesSlotResolve(uint32_t type, const CcPesMsg& msg, const uint8_t** packet, uint32_t* size) {
  PesSlots& table = g_slots[type];
  std::lock_guard<std::mutex> hold(table.lock);
  if (msg.slot >= kCcPesSlots) return false;
  const PesSlot& slot = table.slots[msg.slot];
  if (!slot.in_flight || slot.sequence != msg.sequence) return false;
  *packet = slot.packet;
  *size = slot.size;
  return true;
}

// Releasing twice does no harm: the first call resets the slot, so the second finds nothing in
// flight and the buffer goes back once.
void CcPesSlotRelease(uint32_t type, const CcPesMsg& msg) {
  PesSlots& table = g_slots[type];
  std::lock_guard<std::mutex> hold(table.lock);
  if (msg.slot >= kCcPesSlots) return;
  PesSlot& slot = table.slots[msg.slot];
  if (!slot.in_flight || slot.sequence != msg.sequence) return;
  GiveBack(slot.buffer);
  slot = PesSlot{};
}

void CcPesSlotOpen(uint32_t type) {
  std::lock_guard<std::mutex> hold(g_slots[type].lock);
  g_slots[type].open = true;
}

// Returns the buffers of packets the thread never reached. Messages still in the queue then no
// longer resolve, and since next_sequence runs on, they do not match packets posted after the
// table is opened again.
void CcPesSlotClose(uint32_t type) {
  PesSlots& table = g_slots[type];
  std::lock_guard<std::mutex> hold(table.lock);
  table.open = false;
  for (PesSlot& slot : table.slots) {
    if (slot.in_flight) GiveBack(slot.buffer);
    slot = PesSlot{};
  }
}

uint32_t CcPesSlotsInFlight(uint32_t type) {
  PesSlots& table = g_slots[type];
  std::lock_guard<std::mutex> hold(table.lock);
  uint32_t n = 0;
  for (const PesSlot& slot : table.slots) n += slot.in_flight ? 1 : 0;
  return n;
}

uint64_t CcDecodeHandled(uint32_t type) { return CcValidType(type) ? g_handled[type].load() : 0; }

// ------------------------------------------------------------------ PES reception and timing

int _Si_Arib_CheckCCPESHeader(uint32_t type, const uint8_t* pes, uint32_t size, uint64_t* pts,
                              const uint8_t** dataGroup) {
  const char* name = "_Si_Arib_CheckCCPESHeader";
  if (!pes || !pts || !dataGroup) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *pts = 0;
  plat::ByteReader head(pes, size);
  const uint32_t prefix = head.U24();
  const uint8_t stream_id = head.U8();
  const uint16_t length = head.U16();
  // A length of 0 gives no end to check against and is refused. The largest length accepted,
  // 0x7FFA, makes a packet of 32768 bytes with its first 6 bytes.
  if (!head.ok() || prefix != 0x000001 || length == 0 || length >= 0x7FFB) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_DATA;
  }
  // Everything read below lies inside both the packet as delivered and its own length.
  plat::ByteReader packet(pes, std::min<uint32_t>(size, length + 6u));
  packet.Skip(6);
  uint64_t stamp = 0;
  // Stream 0xBD has the optional PES header with flags, header length and possibly a PTS; stream
  // 0xBF has none, so its data follows the length field directly.
  if (stream_id == 0xBD) {
    packet.Skip(1);
    const uint8_t flags = packet.U8();
    const uint8_t header_length = packet.U8();
    if (flags & 0x80) {
      // A copy of the reader takes the PTS, leaving packet at the start of the optional fields.
      // The skip by header_length below then passes the stamp, other fields and stuffing in one
      // step.
      plat::ByteReader field = packet;
      const uint64_t b = field.U40();
      // Gathers the 33 bits of the PTS from five bytes, leaving out the marker bits between its
      // parts. Bytes 21 00 05 BF 21 (hex) give 2 << 15 = 65536, 0xBF << 7 = 24448 and 16, together
      // 90000, which is one second.
      stamp = (((b >> 33) & 7) << 30) | (((b >> 24) & 0xFF) << 22) | (((b >> 17) & 0x7F) << 15) |
              (((b >> 8) & 0xFF) << 7) | ((b >> 1) & 0x7F);
      // A stamp cut off by the packet's end fails only the copy, so the failure is passed on to
      // the reader that is checked below.
      if (!field.ok()) packet.Fail();
    }
    packet.Skip(header_length);
  } else if (stream_id != 0xBF) {
    CC_CHECK(0, name, 4);
    return CC_ERR_INVALID_DATA;
  }
  const uint8_t identifier = packet.U8();
  const uint8_t private_id = packet.U8();
  const uint8_t header_length = packet.U8() & 0x0F;
  packet.Skip(header_length);
  // One test covers all the reads above; the values taken from the packet are not judged before
  // it.
  if (!packet.ok()) {
    CC_LOG(0, "PES header runs past the packet (%u bytes, PES_packet_length %u)\n", size, length);
    return CC_ERR_INVALID_DATA;
  }
  const uint8_t wanted = type == CC_TYPE_CAPTION ? 0x80 : 0x81;
  if (identifier != wanted) {
    CC_CHECK(0, name, type == CC_TYPE_CAPTION ? 5 : 6);
    CC_LOG(0, "  Data Identifier   : 0x%2.2X\n", identifier);
    return CC_ERR_INVALID_DATA;
  }
  if (private_id != 0xFF) {
    CC_CHECK(0, name, 7);
    CC_LOG(0, "  Private Stream ID : 0x%2.2X\n", private_id);
    return CC_ERR_INVALID_DATA;
  }
  *pts = stamp;
  *dataGroup = packet.current();
  return CC_RESULT_OK;
}

// Turns a 90 kHz time stamp into wall-clock time by adding its distance from the current PCR to
// the present moment. CC_ERR_PRESENT_NOW comes with a usable time, the current one, while the
// other errors give none.
int _CCDec_Arib_GetPresentTimeFromPTS(uint64_t pts, struct timeval* present) {
  if (!present) {
    CC_LOG(7, "Check(1) Error!\n");
    return CC_ERR_NULL_POINTER;
  }
  // Values from CC_TIME_ON_RECEPTION upwards are no time stamp to compare with the clock.
  if (pts >= CC_TIME_ON_RECEPTION) {
    CC_LOG(2, "Check(2) Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  *present = {0, 0};
  uint64_t pcr = 0;
  uint16_t extension = 0;
  if (Corv_Si_Arib_GetPCR(&pcr, &extension) != 0) {
    CC_LOG(0, "_CCDec_Arib_GetPresentTimeFromPTS Check(3) Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  // Only a time stamp less than 10 s ahead of the clock counts; a wrapped one counts as behind.
  const uint64_t delay = (pcr <= pts && pts < pcr + 900000) ? (pts - pcr) / 90 : 0;
  const struct timeval now = CcNow();
  // A delay under 100 ms is not worth a timer and is treated as due now. The window above keeps
  // the delay below 10000 ms. With pts 225000 ticks ahead it is 2500 ms, so 10.7 s becomes 12 s
  // plus 1200000 microseconds, carried over to 13.2 s.
  if (delay >= 100 && delay <= 180000) {
    present->tv_sec = now.tv_sec + static_cast<time_t>(delay / 1000);
    present->tv_usec = now.tv_usec + static_cast<suseconds_t>((delay % 1000) * 1000);
    if (present->tv_usec > 999999) {
      present->tv_sec += present->tv_usec / 1000000;
      present->tv_usec %= 1000000;
    }
    return CC_RESULT_OK;
  }
  CC_LOG(7, "_CCDec_Arib_GetPresentTimeFromPTS Check(5) Error!\n");
  *present = now;
  return CC_ERR_PRESENT_NOW;
}

// Looks up the entry of the selected language in the received record and remembers its tag. It
// runs after a language change and reads gCaptionLanguage itself, so it reports the newest choice
// even if more language messages are queued.
int _CCDec_Arib_NotifyLanguageTag(uint32_t type) {
  const char* name = "_CCDec_Arib_NotifyLanguageTag";
  CC_LOG(7, "[%4.4d] _CCDec_Arib_NotifyLanguageTag (%s) is called!\n", __LINE__, CcTypeName(type));
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 1);
    return CC_ERR_INVALID_ARGUMENT;
  }
  const CcManagementSnapshot m = CcManagement(type);
  if (!m.received) {
    CC_CHECK(7, name, 2);
    return CC_ERR_NO_MANAGEMENT;
  }
  CC_LOG(7, "Languange num:%d\n", m.record.num_languages);
  uint8_t index = 0;
  if (CCCom_Arib_GetLanguageIndex(type, &m.record, gCaptionLanguage[type].load(), &index) != CC_RESULT_OK) {
    CC_CHECK(7, name, 3);
    return CC_ERR_LANGUAGE_TAG;
  }
  if (index >= 2) {
    CC_LOG(2, "buffer overflow\n");
    return CC_ERR_LANGUAGE;
  }
  const uint8_t tag = m.record.languages[index].language_tag;
  // Only captions are reported to the host, and only when the tag differs from the last one. For
  // superimpose the tag is just stored.
  if (type == CC_TYPE_CAPTION && tag != gLastLanguageTag[type].load()) {
    CC_LOG(7, "Peer_GetCCLanguage (%d) Called\n", tag);
    Peer_GetCCLanguage(tag);
  }
  gLastLanguageTag[type] = tag;
  CC_LOG(7, "[%4.4d] _CCDec_Arib_NotifyLanguageTag (%s) is success!\n", __LINE__, CcTypeName(type));
  return CC_RESULT_OK;
}

extern "C" {

// Lays the fields out without padding: slot at 0, dataGroupOffset at 4, time at 8, length at 16,
// offset at 18 and sequence at 20, in the machine's byte order. CcPesMsg_Unpack must mirror any
// change made here.
void CcPesMsg_Pack(const CcPesMsg* msg, uint8_t out[CC_PES_MSG_SIZE]) {
  std::memcpy(out, &msg->slot, 4);
  std::memcpy(out + 4, &msg->dataGroupOffset, 4);
  std::memcpy(out + 8, &msg->time, 8);
  std::memcpy(out + 16, &msg->length, 2);
  std::memcpy(out + 18, &msg->offset, 2);
  std::memcpy(out + 20, &msg->sequence, 4);
}

void CcPesMsg_Unpack(const uint8_t in[CC_PES_MSG_SIZE], CcPesMsg* msg) {
  std::memcpy(&msg->slot, in, 4);
  std::memcpy(&msg->dataGroupOffset, in + 4, 4);
  std::memcpy(&msg->time, in + 8, 8);
  std::memcpy(&msg->length, in + 16, 2);
  std::memcpy(&msg->offset, in + 18, 2);
  std::memcpy(&msg->sequence, in + 20, 4);
}

// Entry point for a packet from the SI library. Once pes is known not to be null, each way out
// either gives the buffer back or passes it to CcPesSlotPost; a new early return has to do the
// same.
int Si_Arib_NotifyCcPes(int pid, uint8_t* pes, int offset, int size) {
  const char* name = "Si_Arib_NotifyCCPES";
  {
    // Read for the trace only. If no PCR is available, the previous value stays and the packet is
    // processed as usual.
    uint64_t base = 0;
    uint16_t extension = 0;
    if (Corv_Si_Arib_GetPCR(&base, &extension) == 0) {
      Stc90kRec = base;
      StcExtRec = extension;
    }
  }
  CC_LOG(7, "[%4.4d] \"Si_Arib_NotifyCCPES\" (PID = 0x%4.4X, PES = %p, Size = %d) Called!\n", __LINE__,
         static_cast<unsigned>(pid), static_cast<void*>(pes), size);
  if (!pes) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  // Steps back from the packet to the start of its buffer: with offset 188 the buffer begins 188
  // bytes before pes. A negative offset is taken as 0 here so that the packet can still be given
  // back before being refused.
  uint8_t* const buffer = pes - (offset > 0 ? offset : 0);
  if (pid < 0 || pid >= 0x2000) {
    GiveBack(buffer);
    CC_CHECK(0, name, 2);
    return CC_ERR_PID;
  }
  // The stream id at byte 3 and the length at bytes 4 and 5 are read below, hence at least 6
  // bytes. The offset must fit the 16-bit field of the queue message.
  if (size < 6 || offset < 0 || offset > 0xFFFF) {
    GiveBack(buffer);
    CC_LOG(0, "packet of %d bytes at offset %d is no PES packet\n", size, offset);
    return CC_ERR_INVALID_DATA;
  }
  const uint32_t packet_size = static_cast<uint32_t>(size);
  uint32_t type;
  if (pes[3] == 0xBD) {
    type = CC_TYPE_CAPTION;
  } else if (pes[3] == 0xBF) {
    type = CC_TYPE_SUPERIMPOSE;
  } else {
    GiveBack(buffer);
    CC_CHECK(0, name, 4);
    return CC_ERR_INVALID_DATA;
  }
  // Packets of an earlier selection can still arrive after a stop or a change of PID; they are
  // given back and not decoded.
  const uint16_t selected = gSelectPid[type].load();
  if (static_cast<uint16_t>(pid) != selected) {
    CC_CHECK(0, name, 5);
    CC_LOG(0, "    CaptionType                          : %s\n", CcTypeName(type));
    CC_LOG(0, "    PID (Selection)                      : 0x%4.4X\n", selected);
    CC_LOG(0, "    PID (Received)                       : 0x%4.4X\n", static_cast<unsigned>(pid));
    GiveBack(buffer);
    return CC_ERR_PID;
  }
  uint64_t pts = 0;
  const uint8_t* group = nullptr;
  int result = _Si_Arib_CheckCCPESHeader(type, pes, packet_size, &pts, &group);
  if (result != CC_RESULT_OK) {
    if (result != CC_ERR_INVALID_DATA) CC_CHECK(0, name, 6);
    DumpPacket(0, pes, packet_size);
    GiveBack(buffer);
    // A malformed packet is dumped and dropped, yet reported to the SI library as handled. Other
    // failures of the header check are passed on.
    return result == CC_ERR_INVALID_DATA ? CC_RESULT_OK : result;
  }
  // The same limit the header check used. As that check succeeded, group lies no further than
  // packet_end, and the subtraction below cannot wrap.
  const uint32_t packet_end = std::min<uint32_t>(packet_size, plat::LoadBe16(pes + 4) + 6u);
  const uint32_t group_offset = static_cast<uint32_t>(group - pes);
  uint64_t time = 0;
  const uint8_t* data = nullptr;
  result = _SI_Arib_CheckCCPESDataGroup(type, group, packet_end - group_offset, &time, &data, packet_size);
  // The group is valid but not needed now, so it is dropped here without a message to the decode
  // thread and counts as success.
  if (result == CC_ERR_SAME_MANAGEMENT || result == CC_ERR_OTHER_LANGUAGE || result == CC_ERR_NO_MANAGEMENT) {
    GiveBack(buffer);
    return CC_RESULT_OK;
  }
  if (result != CC_RESULT_OK) {
    CC_CHECK(0, name, 7);
    DumpPacket(0, pes, packet_size);
    GiveBack(buffer);
    return result;
  }
  CcPesMsg msg = {};
  msg.dataGroupOffset = group_offset;
  // A caption is timed by the PTS of its PES header; superimpose takes the time found by the data
  // group check.
  msg.time = type == CC_TYPE_CAPTION ? pts : time;
  // Counts from the start of the packet to the end of the data group: offset 14 and a length field
  // of 100 give 14 + 100 + 5 = 119. It becomes the slot's size, against which OnPes checks the
  // group again.
  msg.length = static_cast<uint16_t>(group_offset + plat::LoadBe16(group + 3) + 5u);
  msg.offset = static_cast<uint16_t>(offset);
  if (MessageEnabled(CC_TRACE_MODULE, 7)) {
    unsigned long long stc[4], when[4];
    ClockOf(Stc90kRec, stc);
    ClockOf(msg.time, when);
    CC_LOG(7, "    ----------------------------------------------------------------\n");
    CC_LOG(7, "    Pes     (0x%2.2X)                       : %p\n", group[0] >> 2, static_cast<void*>(pes));
    CC_LOG(7, "    STC     (33bits)                     : %10llu (%2.2llu:%2.2llu:%2.2llu.%3.3llu)\n",
           static_cast<unsigned long long>(Stc90kRec.load()), stc[0], stc[1], stc[2], stc[3]);
    if (msg.time < CC_TIME_ON_RECEPTION)
      CC_LOG(7, "    PTS/STM (33bits)                     : %10llu (%2.2llu:%2.2llu:%2.2llu.%3.3llu)\n",
             static_cast<unsigned long long>(msg.time), when[0], when[1], when[2], when[3]);
    else
      CC_LOG(7, "    PTS/STM (33bits)                     :          -\n");
    CC_LOG(7, "    ----------------------------------------------------------------\n");
    CCCom_Arib_DumpData(7, "CC Pes", pes, msg.length);
  }
  // The slot table owns the buffer from here on, which is why the failure branch below does not
  // give it back.
  result = CcPesSlotPost(type, buffer, &msg);
  if (result != CC_RESULT_OK) {
    CC_CHECK(0, name, 8);
    return result;
  }
  CC_LOG(7, "[%4.4d] \"Si_Arib_NotifyCCPES\" (PID = 0x%4.4X, PES = %p, Size = %d) Success!\n", __LINE__, selected,
         static_cast<void*>(pes), msg.length);
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ control operations

int CCDec_Arib_InitializeCaption(uint32_t type) {
  if (!CcValidType(type)) {
    CC_LOG(0, "\"CCDec_Arib_InitializeCaption\" Check(1) Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  CcClearManagement(type);
  gLastLanguageTag[type] = 0;
  gSelectPid[type] = kCcNoPid;
  CcTimeoutDisable(type);
  gReception[type] = 0;
  gCCBodyReception[type] = 0;
  gMuteFlag[type] = 0;
  gDecodeState[type] = CC_DEC_STATE_NONE;
  gLastManagementPesSize[type] = 0;
  return CC_RESULT_OK;
}

int CCDec_Arib_FinalizeCaption(uint32_t type) {
  if (!CcValidType(type)) {
    CC_LOG(0, "\"CCDec_Arib_FinalizeCaption\" Check(1) Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  return CCDec_Arib_InitializeCaption(type);
}

int CCDec_Arib_StartCaption(uint32_t window, uint32_t type, uint16_t pid) {
  CC_LOG(7, "[%4.4d] \"CCDec_Arib_StartCaption\" Called!\n", __LINE__);
  if (!CcValidType(type)) {
    CC_LOG(0, "\"CCDec_Arib_StartCaption\" cc type Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (window != 0) {
    CC_LOG(0, "\"CCDec_Arib_StartCaption\" cc window Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  // A transport stream PID has 13 bits, so 0x1FFF is the highest possible value.
  if (pid >= 0x2000) {
    CC_LOG(0, "\"CCDec_Arib_StartCaption\" invalid pid Error!\n");
    return CC_ERR_PID;
  }
  uint16_t stopped = kCcNoPid;
  // Of two starts at the same time only one gets past this point. If the type is already started
  // the call succeeds without effect, even when it names another PID; changing the PID takes a
  // stop first.
  if (!gSelectPid[type].compare_exchange_strong(stopped, pid)) {
    CC_LOG(2, "Decoding Process has already been starded!\n");
    return CC_RESULT_OK;
  }
  if (Post(DecoderQueue(type), MSGTYPE_CC_DEC_START, nullptr, 0) != ARIB_SUCCESS) {
    CC_CHECK(0, "CCDec_Arib_StartCaption", 5);
    return CC_ERR_INVALID_ARGUMENT;
  }
  const uint32_t request[4] = {pid, 7, 0, 0};
  if (Corv_Si_Arib_StartCcFilter(static_cast<int>(type), request) != 0) {
    CC_CHECK(0, "CCDec_Arib_StartCaption", 6);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // The time-out runs from the start itself, so a service that never sends any caption data is
  // noticed too.
  CcTimeoutRestart(type, CcNow());
  gReception[type] = 0;
  gCCBodyReception[type] = 0;
  CC_LOG(1, "[%4.4d] \"CCDec_Arib_StartCaption\" Success!\n", __LINE__);
  return CC_RESULT_OK;
}

int CCDec_Arib_StopCaption(uint32_t window, uint32_t type) {
  CC_LOG(7, "[%4.4d] \"CCDec_Arib_StopCaption\" Called!\n", __LINE__);
  if (!CcValidType(type)) {
    CC_LOG(0, "\"CCDec_Arib_StopCaption\" cc type Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (window != 0) {
    CC_LOG(0, "\"CCDec_Arib_StopCaption\" windown type Error!\n");
    return CC_ERR_INVALID_ARGUMENT;
  }
  // Stopping a stopped type is a success and posts nothing.
  if (gSelectPid[type].load() == kCcNoPid) {
    CC_LOG(2, "Decoding Process has already been stoped!\n");
    return CC_RESULT_OK;
  }
  if (Post(DecoderQueue(type), MSGTYPE_CC_DEC_STOP, nullptr, 0) != ARIB_SUCCESS) {
    CC_CHECK(0, "CCDec_Arib_StopCaption", 4);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (Corv_Si_Arib_StopCcFilter(static_cast<int>(type), 1) != 0) {
    CC_CHECK(0, "CCDec_Arib_StopCaption", 6);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // Cleared only after the stop message and the filter stop have both succeeded. After a failure
  // the PID remains, so the call can be repeated.
  gSelectPid[type] = kCcNoPid;
  CcTimeoutDisable(type);
  gReception[type] = 0;
  gCCBodyReception[type] = 0;
  CC_LOG(7, "[%4.4d] \"CCDec_Arib_StopCaption\" Success!\n", __LINE__);
  return CC_RESULT_OK;
}

int CCDec_Arib_SetMute(uint32_t type, uint32_t mute) {
  // Only the low byte counts: 1 mutes, but 0x100 does not.
  const uint8_t on = (mute & 0xFF) ? 1 : 0;
  CC_LOG(7, "[%4.4d] CCDec_Arib_SetMute (CaptionType = %s, Mute = %s) is Called!\n", __LINE__, CcTypeName(type),
         on ? "TRUE" : "FASLE");
  if (!CcValidType(type)) {
    CC_CHECK(0, "CCDec_Arib_SetMute", 1);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // gMuteFlag is not touched here; OnMute sets it when the decode thread reaches the message, in
  // order with the packets queued before it.
  if (Post(DecoderQueue(type), MSGTYPE_CC_DEC_MUTE, &on, 1) != ARIB_SUCCESS) {
    CC_CHECK(0, "CCDec_Arib_SetMute", 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  return CC_RESULT_OK;
}

int CCDec_Arib_SetLanguage(uint32_t window, uint32_t type, uint32_t language) {
  CC_LOG(7, "[%4.4d] CCDec_Arib_SetLanguage (Language = %d) is Called!\n", __LINE__, static_cast<int>(language));
  if (window != 0) {
    CC_CHECK(0, "CCDec_Arib_SetLanguage", 1);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (language >= kCcLanguages) {
    CC_CHECK(0, "CCDec_Arib_SetLanguage", 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (!CcValidType(type)) return CC_ERR_INVALID_ARGUMENT;
  // The exchange stores the new language and fetches the old one in one step, so concurrent
  // callers each get the value they really replaced. OnLanguage needs both to tell whether the
  // shown entry changes.
  const uint32_t previous = gCaptionLanguage[type].exchange(language);
  if (previous == language) return CC_RESULT_OK;
  const uint32_t words[2] = {language, previous};
  if (Post(DecoderQueue(type), MSGTYPE_CC_DEC_LANGUAGE, words, sizeof words) != ARIB_SUCCESS) {
    CC_CHECK(0, "CCDec_Arib_SetLanguage", 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  return CC_RESULT_OK;
}

// On entry count is the capacity of languages, on return the number of ids stored. The array is
// zeroed over its capacity first, so after a failure the unused places hold 0.
int CCDec_Arib_GetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  const char* name = "CCDec_Arib_GetLanguage";
  if (!languages || !count) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (window != 0) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  const uint32_t capacity = *count;
  for (uint32_t i = 0; i < capacity; i++) languages[i] = 0;
  *count = 0;
  const CcManagementSnapshot m = CcManagement(type);
  if (!m.received) {
    CC_CHECK(4, name, 4);
    return CC_ERR_NO_MANAGEMENT;
  }
  const uint32_t announced = std::min<uint32_t>(m.record.num_languages, 2);
  uint32_t stored = 0;
  for (uint32_t i = 0; i < announced; i++) {
    // With room for one id and two languages announced, the first id is stored, count becomes 1
    // and the call returns CC_ERR_SMALL_ARRAY.
    if (stored == capacity) {
      CC_CHECK(0, name, 5);
      *count = stored;
      return CC_ERR_SMALL_ARRAY;
    }
    // Searches the table for the announced code. Comparing four characters includes the terminator
    // after a three-letter code, so a longer code with the same beginning does not match.
    uint32_t row = 0;
    while (row < kCcLanguages &&
           std::strncmp(gLanguageTable[row].code, m.record.languages[i].ISO_639_language_code, 4) != 0)
      row++;
    if (row == kCcLanguages) {
      CC_CHECK(0, name, 6);
      CC_CHECK(0, name, 7);
      *count = stored;
      return CC_ERR_INVALID_ARGUMENT;
    }
    languages[stored++] = gLanguageTable[row].id;
  }
  *count = stored;
  return CC_RESULT_OK;
}

int CCDec_Arib_CCBodyDataReceived(uint32_t type) {
  if (!CcValidType(type)) return 0;
  return gCCBodyReception[type].load() ? 1 : 0;
}

// The record is copied out even when CC_ERR_NO_MANAGEMENT is returned; it may then be empty or
// left from earlier reception.
int CCDec_Arib_GetManagement(uint32_t type, CCManagementRecord* record) {
  if (!record) return CC_ERR_NULL_POINTER;
  if (!CcValidType(type)) return CC_ERR_INVALID_ARGUMENT;
  const CcManagementSnapshot m = CcManagement(type);
  *record = m.record;
  return m.received ? CC_RESULT_OK : CC_ERR_NO_MANAGEMENT;
}

// ------------------------------------------------------------------ the decode thread

void* CCDec_Arib_DecodeCaption(void* args) {
  const char* name = "CCDec_Arib_DecodeCaption";
  if (!args) {
    CC_CHECK(0, name, 1);
    return nullptr;
  }
  const uint32_t type = static_cast<uint32_t>(static_cast<const AribTaskArgs*>(args)->first);
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return nullptr;
  }
  const bool caption = type == CC_TYPE_CAPTION;
  char watchdog_name[32];
  std::snprintf(watchdog_name, sizeof watchdog_name, "BASE CCDecode%s", caption ? "0" : "1");
  const int watchdog = Corv_Utility_Mont_RegisterThread(watchdog_name);
  // A thread without a watchdog entry still runs; the handle 0 makes Run skip the tick and the end
  // skip the unregistering.
  if (!watchdog) std::printf("Failed to register %s\n", watchdog_name);
  CC_LOG(7, "\"CCDec_Arib_DecodeCaption\" Initialize Start!\n");
  DecodeThread thread{type};
  thread.SetState(CC_DEC_STATE_INIT);
  if (CCCom_Arib_InitializePESPtr(type, CC_PES_POOL_SIZE) != CC_RESULT_OK) {
    CC_CHECK(0, name, 3);
    thread.SetState(CC_DEC_STATE_ERROR);
  } else if (CCCom_Arib_ClearTimer(type) != CC_RESULT_OK) {
    CC_CHECK(0, name, 4);
    thread.SetState(CC_DEC_STATE_ERROR);
  } else {
    // Packets are taken from the moment the thread is seen ready.
    CcPesSlotOpen(type);
    // Must be set before Run, whose loop does not go round in the INIT state.
    thread.SetState(CC_DEC_STATE_READY);
    std::printf("CCDec_Arib_DecodeCaption(%s), pid=%d\n", caption ? "CC" : "SD", static_cast<int>(getpid()));
    std::fflush(stdout);
    plat::NameThread(caption ? "CC_Decoder" : "SD_Decoder");
    thread.Run(watchdog);
  }
  if (watchdog) Corv_Utility_Mont_UnregisterThread(watchdog);
  return nullptr;
}

// ------------------------------------------------------------------ no-data time-outs

static void NoDataCycle(uint32_t type, const char* name) {
  Timeout& t = g_timeout[type];
  std::lock_guard<std::mutex> hold(t.lock);
  if (t.ticks == kCcTimeoutOff) return;
  const struct timeval now = CcNow();
  t.ticks++;
  // Fires on whichever comes first, 1800 cycles or 180000 ms of wall-clock time. The two agree at
  // one cycle per 100 ms; the count still ends the wait if the wall clock is set back.
  if (t.ticks < 1800 && CcMs(now) - CcMs(t.since) < 180000) return;
  if (Arib_MessageSend(DisplayQueue(type), MSGTYPE_CC_DISP_TIMEOUT, nullptr, 0) != ARIB_SUCCESS) {
    CC_CHECK(0, name, 2);
    // The time-out stays armed when the post fails, so the next cycle tries again.
    return;
  }
  // Fires once; counting begins again only with CcTimeoutRestart. Clearing the reception flags
  // makes the stored management record invalid until a new one is committed.
  t.ticks = kCcTimeoutOff;
  gReception[type] = 0;
  gCCBodyReception[type] = 0;
}

void AribCC_Cycle(void) { NoDataCycle(CC_TYPE_CAPTION, "AribCC_Cycle"); }
void AribSD_Cycle(void) { NoDataCycle(CC_TYPE_SUPERIMPOSE, "AribSD_Cycle"); }

// Connects this decoder to the base library through a table of functions. The display thread's
// entry comes from the caller, so this code does not depend on the display part.
void CCDec_Arib_InstallCaptionHooks(AribTaskEntry display_start) {
  AribCaptionHooks hooks = {};
  hooks.DecodeCaption = CCDec_Arib_DecodeCaption;
  hooks.DispStart = display_start;
  hooks.TimerCheck = CCCom_Arib_TimerCheck;
  hooks.CC_Cycle = AribCC_Cycle;
  hooks.SD_Cycle = AribSD_Cycle;
  hooks.NotifyCcPes = Si_Arib_NotifyCcPes;
  // The reset offered to the base library is the CCCom function, not CCDec_Arib_InitializeCaption
  // defined above.
  hooks.InitializeCaption = CCCom_Arib_InitializeCaption;
  hooks.StartCaption = CCDec_Arib_StartCaption;
  hooks.StopCaption = CCDec_Arib_StopCaption;
  hooks.SetMute = CCDec_Arib_SetMute;
  hooks.SetLanguage = CCDec_Arib_SetLanguage;
  hooks.GetLanguage = CCDec_Arib_GetLanguage;
  hooks.CCBodyDataReceived = CCDec_Arib_CCBodyDataReceived;
  Corv_Base_SetCaptionHooks(&hooks);
}

}  // extern "C"
