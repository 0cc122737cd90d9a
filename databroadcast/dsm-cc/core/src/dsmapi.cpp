// The engine's interface: every DsmccAPI_ entry point packs its arguments into a message body from
// the host's pool and queues it for the DSM-CC task; the synchronous ones wait for the answer. Also
// the message helpers DS_MakeMsg, DS_SndMessage and DS_RcvMessage.
#include <atomic>
#include <cstring>
#include <mutex>

#include "dsm_internal.h"
#include "dsmevent.h"

namespace {

// Number stamped into byte 2 of each new body. DS_MakeMsg only reads it and DS_SndMessage advances
// it, so two messages built before either is sent carry the same number.
std::atomic<uint32_t> stDsmMsgData{0};

// Synchronous calls share the one answer queue: one caller at a time sends and waits.
std::mutex g_sync;
// The output area of the synchronous caller in flight.
std::atomic<void*> g_area{nullptr};
// Set together with g_area before the message is queued, so that whoever handles it sees both.
// DS_CallerArea measures requests against it.
std::atomic<int32_t> g_area_size{0};

// These values land in the message's sender byte. Call sends as kSenderBrowser and waits for its
// answer with receiver 2, the same number.
enum { kSenderBrowser = 2, kSenderChannel = 3, kSenderFilter = 4, kSenderTimer = 5, kSenderMask = 6 };

// Messages carry a pool index rather than a pointer. The result is not checked here; Call relies
// on DS_RcvMessage having already resolved the same index and size.
uint8_t* BodyOf(const DsmccMessage& msg) {
  return static_cast<uint8_t*>(DsmccPeer_MemAddress(msg.body, msg.size));
}

// Asynchronous call: a body of `size` bytes filled by `fill`, queued.
template <typename Fill>
int Post(int32_t sender, int32_t code, int32_t size, Fill fill) {
  DsmccMessage msg;
  uint8_t* body = nullptr;
  // A failure here leaves nothing to free, and `fill` does not run.
  if (DS_MakeMsg(&msg, &body, sender, 0, 0, code, size) != 0) return DSMCC_E_GENERIC;
  fill(body);
  // The body is given away with this call: DS_SndMessage frees it itself when queueing fails, so
  // there is no cleanup here and `body` must not be touched afterwards.
  return DS_SndMessage(&msg);
}

// Synchronous call: the body goes to the task and comes back on the answer queue; `read` takes the
// results from it. The result word sits at `result_at`.
template <typename Fill, typename Read>
int Call(int32_t code, int32_t size, int result_at, Fill fill, Read read, void* area = nullptr,
         int32_t area_size = 0) {
  // Held until the answer has been read, because g_area, g_area_size and the answer queue serve
  // one call at a time. The task that produces the answers must not come through here: it would
  // wait for something only it can deliver.
  std::lock_guard<std::mutex> lock(g_sync);
  DsmccMessage msg;
  uint8_t* body = nullptr;
  if (DS_MakeMsg(&msg, &body, kSenderBrowser, 0, 1, code, size) != 0) return DSMCC_E_GENERIC;
  fill(body);
  // The caller's pointer travels beside the message, not in it. It must be in place before the
  // send, since the task may pick the message up at once.
  g_area = area;
  g_area_size = area ? area_size : 0;
  if (DS_SndMessage(&msg) != 0) {
    g_area = nullptr;
    DsmUtil_free(body);
    return DSMCC_E_GENERIC;
  }
  DsmccMessage answer;
  const int received = DS_RcvMessage(2, &answer);
  // Withdrawn before this function returns: the area belongs to the caller and may be gone
  // afterwards, so a later DS_CallerArea has to yield null.
  g_area = nullptr;
  g_area_size = 0;
  if (received != 0) {
    DsmUtil_free(body);
    return DSMCC_E_GENERIC;
  }
  uint8_t* back = BodyOf(answer);
  // The result and whatever `read` wants are taken out before the bodies are freed. `read` runs
  // whatever the result is, so output copied by it means something only if the returned code says
  // so.
  const int32_t result = DsmBody_Get(back, result_at);
  read(back);
  if (back != body) DsmUtil_free(back);  // an answer for another body cannot happen: callers are serialised
  DsmUtil_free(body);
  return result;
}

// Serves both as a `fill` for requests without arguments, leaving the zeroes from DS_MakeMsg, and
// as a `read` for calls whose whole answer is the result word.
const auto kNothing = [](uint8_t*) {};

}  // namespace

// Gives the output area of the synchronous call in flight, provided it holds `size` bytes. During
// a DsmccAPI_Read of 100 bytes, a size of 100 returns the buffer and 101 returns null. Null also
// comes back when no call is running or the call brought no area.
void* DS_CallerArea(int32_t size) {
  void* area = g_area.load();
  if (!area || size < 0 || size > g_area_size.load()) return nullptr;
  return area;
}

void DS_MessageInit(void) { stDsmMsgData = 0; }
void DS_MessageCntInc(void) { stDsmMsgData++; }

// Builds the message and its body. Byte 0 holds the request code, byte 1 whether an answer is
// wanted, byte 2 the running number; bytes 3 to 7 stay zero and arguments start at offset 8.
// `size` must cover at least the three header bytes. On success the caller owns the body until it
// passes it to DS_SndMessage.
int DS_MakeMsg(DsmccMessage* msg, uint8_t** body, int32_t sender, int32_t receiver, int32_t answerWanted,
               int32_t code, int32_t size) {
  std::memset(msg, 0, sizeof *msg);
  msg->sender = static_cast<uint8_t>(sender);
  msg->receiver = static_cast<uint8_t>(receiver);
  msg->reserved_word = 0;
  uint8_t* b = static_cast<uint8_t*>(DsmUtil_malloc(size));
  if (!b) {
    DSM_TRACE("<DS:ERR> DS_MakeMsg\n");
    return -1;
  }
  // Words the caller does not fill, the result word among them, therefore read as 0 instead of old
  // pool contents.
  std::memset(b, 0, static_cast<size_t>(size));
  msg->body = DsmccPeer_MemIndex(b);
  msg->size = size;
  b[0] = static_cast<uint8_t>(code);
  b[1] = static_cast<uint8_t>(answerWanted);
  // Only the low byte of the counter fits: 300 is stored as 44, and numbers repeat after 256
  // messages.
  b[2] = static_cast<uint8_t>(stDsmMsgData.load());
  *body = b;
  return 0;
}

// Queues the message and returns 0, or frees the body and returns an error. A null message or an
// index that does not resolve returns without freeing, as there is no address to free.
int DS_SndMessage(DsmccMessage* msg) {
  if (!msg) return DSMCC_E_ILLEGALPARAMETER;
  // Resolved with a length of 1 because the message's size has not been checked yet; the address
  // is needed for freeing on the failure paths.
  void* body = DsmccPeer_MemAddress(msg->body, 1);
  if (!body) return DSMCC_E_ILLEGALPARAMETER;
  if (msg->size < 1) {
    DsmUtil_free(body);
    return DSMCC_E_ILLEGALPARAMETER;
  }
  DS_MessageCntInc();
  const int sent = DsmccPeer_SndMessage(msg, 0);
  // Success means that the whole size was taken. The log's last argument tells the two failures
  // apart: 0 for a negative return, 1 for a count other than the size.
  if (sent == msg->size) return 0;
  DsmLog_SaveSts(0, 12943000, sent < 0 ? 0 : 1);
  DsmUtil_free(body);
  return DSMCC_E_GENERIC;
}

int DS_RcvMessage(int32_t receiver, DsmccMessage* msg) {
  std::memset(msg, 0, sizeof *msg);
  // Set before the receive, after the structure is cleared, because the peer gets its receiver
  // number through this field.
  msg->receiver = static_cast<uint8_t>(receiver);
  if (DsmccPeer_RcvMessage(msg, 0) != 0) {
    DsmLog_SaveSts(0, 12943100, 0);
    return -1;
  }
  if (msg->size < 1) {
    if (void* body = DsmccPeer_MemAddress(msg->body, 1)) DsmUtil_free(body);
    DsmLog_SaveSts(0, 12943100, 3);
    return -1;
  }
  // Checks the full range, not just the first byte, so that BodyOf can resolve the same index and
  // size without a test of its own.
  if (!DsmccPeer_MemAddress(msg->body, msg->size)) {
    DsmLog_SaveSts(0, 12943100, 2);
    return -1;
  }
  return 0;
}

extern "C" {

// There is nothing to prepare at this level; the message counter has its own reset in
// DS_MessageInit.
int DsmccAPI_Initialize(void) { return 0; }
void DsmccAPI_Finalize(void) {}

int DsmccAPI_TaskEnd(void) {
  DSM_TRACE("<DS:AP> DsmccAPI_TaskEnd\n");
  return Post(kSenderChannel, DSMCC_REQ_TASK_END, 8, kNothing);
}

// Sends the channel, the entry component and the PMT in one body. Everything is copied, so the
// caller's structures are free again on return.
int DsmccAPI_SetChannel(const DsmccChannelInfo* channel, int32_t entryComponent, const int32_t* currentAndTimeout,
                        const DsmccPmtData* pmt) {
  if (!channel || !pmt || !pmt->data || pmt->length < 1) return DSMCC_E_ILLEGALPARAMETER;
  if (pmt->length > DSMCC_PMT_MAX) return DSMCC_E_ILLEGALPARAMETER;
  DsmccMessage msg;
  uint8_t* body = nullptr;
  // The body always has room for the largest PMT, whatever the actual length; the word at 44 says
  // how many bytes from offset 48 count.
  if (DS_MakeMsg(&msg, &body, kSenderChannel, 0, 0, DSMCC_REQ_SET_CHANNEL, 48 + DSMCC_PMT_MAX) != 0)
    return DSMCC_E_GENERIC;
  DSM_TRACE("<DS:AP> SC (%d)(%d)(%p)\n", static_cast<int>(entryComponent), static_cast<int>(pmt->length),
            static_cast<void*>(body + 48));
  // The channel has offsets 8 to 31 to itself, so DsmccChannelInfo must not grow beyond 24 bytes
  // without moving the words from 32 onwards.
  std::memcpy(body + 8, channel, sizeof *channel);
  DsmBody_Set(body, 32, entryComponent);
  // A null pair is allowed: the current value becomes -1 and the timeout 5000.
  DsmBody_Set(body, 36, currentAndTimeout ? currentAndTimeout[0] : -1);
  DsmBody_Set(body, 40, currentAndTimeout ? currentAndTimeout[1] : 5000);
  DsmBody_Set(body, 44, pmt->length);
  std::memcpy(body + 48, pmt->data, static_cast<size_t>(pmt->length));
  return DS_SndMessage(&msg);
}

int DsmccAPI_SetSubChannel(const int32_t* componentAndTimeout) {
  DSM_TRACE("<DS:AP> DsmccAPI_SetSubChannel(%p)\n", static_cast<const void*>(componentAndTimeout));
  // `fill` runs inside Post before it returns, so capturing the arguments by reference is sound. A
  // null pointer gives the same defaults as in DsmccAPI_SetChannel, -1 and 5000.
  return Post(kSenderChannel, DSMCC_REQ_SET_SUB_CHANNEL, 20, [&](uint8_t* b) {
    DsmBody_Set(b, 8, componentAndTimeout ? componentAndTimeout[0] : -1);
    DsmBody_Set(b, 12, componentAndTimeout ? componentAndTimeout[1] : 5000);
  });
}

int DsmccAPI_PMTChange(const DsmccPmtData* pmt) {
  DSM_TRACE("<DS:AP> DsmccAPI_PMTChange(%p)\n", static_cast<const void*>(pmt));
  // The upper limit protects the copy below, whose target has exactly DSMCC_PMT_MAX bytes after
  // the 12 bytes of header and length.
  if (!pmt || !pmt->data || pmt->length < 1 || pmt->length > DSMCC_PMT_MAX) return DSMCC_E_ILLEGALPARAMETER;
  return Post(kSenderChannel, DSMCC_REQ_PMT_CHANGE, 12 + DSMCC_PMT_MAX, [&](uint8_t* b) {
    DsmBody_Set(b, 8, pmt->length);
    std::memcpy(b + 12, pmt->data, static_cast<size_t>(pmt->length));
  });
}

int DsmccAPI_SetIdleStatus(void) {
  DSM_TRACE("<DS:AP> DsmccAPI_SetIdleStatus\n");
  return Post(kSenderChannel, DSMCC_REQ_SET_IDLE, 12, kNothing);
}

// Passes on a received section by its 32-bit value; the section itself is neither read nor freed
// here. If queueing fails only the message body is released, and the return code is the caller's
// one sign of it. A length of 0 is accepted, a section of 0 is not.
int DsmccAPI_NotifyFilterEvent(int32_t filterId, uint32_t section, int32_t length) {
  if (section == 0 || length < 0) return DSMCC_E_ILLEGALPARAMETER;
  return Post(kSenderFilter, DSMCC_REQ_FILTER_EVENT, 24, [&](uint8_t* b) {
    DsmBody_Set(b, 8, 0);
    DsmBody_Set(b, 12, filterId);
    DsmBody_Set(b, 16, length);
    DsmBody_Set(b, 20, static_cast<int32_t>(section));
  });
}

static int PostMask(int32_t code, const char* name, int32_t requestId, const uint8_t* mask) {
  DSM_TRACE("<DS:AP> %s(%X)(%p)\n", name, static_cast<unsigned>(requestId), static_cast<const void*>(mask));
  if (!mask) return DSMCC_E_ILLEGALPARAMETER;
  // The mask is copied to offset 12, which leaves 292 of the 304 bytes: DSMCC_EVENT_BODY may not
  // exceed that. `mask` must point to that many readable bytes.
  return Post(kSenderMask, code, 304, [&](uint8_t* b) {
    DsmBody_Set(b, 8, requestId);
    std::memcpy(b + 12, mask, DSMCC_EVENT_BODY);
  });
}
int DsmccAPI_SetEventMask(int32_t requestId, const uint8_t* mask) {
  return PostMask(DSMCC_REQ_SET_EVENT_MASK, "DsmccAPI_SetEventMask", requestId, mask);
}
int DsmccAPI_UnsetEventMask(int32_t requestId, const uint8_t* mask) {
  return PostMask(DSMCC_REQ_UNSET_EVENT_MASK, "DsmccAPI_UnsetEventMask", requestId, mask);
}

int DsmccAPI_ClearEventMask(void) {
  DSM_TRACE("<DS:AP> DsmccAPI_ClearEventMask\n");
  DsmccMessage msg;
  uint8_t* body = nullptr;
  if (DS_MakeMsg(&msg, &body, kSenderMask, 0, 0, DSMCC_REQ_CLEAR_EVENT_MASK, 12) != 0) {
    DSM_TRACE("<DS:AP> DsmccAPI_ClearEventMask Error!\n");
    return DSMCC_E_GENERIC;
  }
  return DS_SndMessage(&msg);
}

// Shared form of the requests with a single argument, placed in the first free word at offset 8.
static int PostWord(int32_t sender, int32_t code, int32_t size, int32_t word) {
  return Post(sender, code, size, [&](uint8_t* b) { DsmBody_Set(b, 8, word); });
}
int DsmccAPI_NotifyComponent(int32_t component) {
  DSM_TRACE("<DS:AP> DsmccAPI_NotifyComponent(%X)\n", static_cast<unsigned>(component));
  return PostWord(kSenderBrowser, DSMCC_REQ_NOTIFY_COMPONENT, 16, component);
}
int DsmccAPI_Close(int32_t requestId) {
  DSM_TRACE("<DS:AP> DsmccAPI_Close(%d)\n", static_cast<int>(requestId));
  return PostWord(kSenderBrowser, DSMCC_REQ_CLOSE, 16, requestId);
}
int DsmccAPI_CloseLockedModuleInfo(void) {
  DSM_TRACE("<DS:AP> DsmccAPI_CloseLockedModuleInfo\n");
  return Post(kSenderBrowser, DSMCC_REQ_CLOSE_LOCKED_INFO, 12, kNothing);
}
int DsmccAPI_NotifyLinkStatus(int32_t status) {
  DSM_TRACE("<DS:AP> DsmccAPI_NotifyLinkStatus(%d)\n", static_cast<int>(status));
  return PostWord(kSenderBrowser, DSMCC_REQ_NOTIFY_LINK_STATUS, 16, status);
}
int DsmccAPI_NotifyTimer(int32_t timerId) {
  DSM_TRACE("<DS:AP> DsmccAPI_NotifyTimer(%d)\n", static_cast<int>(timerId));
  return PostWord(kSenderTimer, DSMCC_REQ_NOTIFY_TIMER, 16, timerId);
}

// ------------------------------------------------------------------ synchronous calls

int DsmccAPI_Request(int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:AP> DsmccAPI_Request(%X)(%X)\n", static_cast<unsigned>(component), static_cast<unsigned>(moduleId));
  // The result word follows the arguments directly: two words at 8 and 12 put it at 16, in a body
  // of 20 bytes.
  return Call(
      DSMCC_REQ_REQUEST, 20, 16,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, component);
        DsmBody_Set(b, 12, moduleId);
      },
      kNothing);
}

int DsmccAPI_CheckData(int32_t requestId) {
  return Call(DSMCC_REQ_CHECK_DATA, 16, 12, [&](uint8_t* b) { DsmBody_Set(b, 8, requestId); }, kNothing);
}

int DsmccAPI_GetInfo(int32_t requestId, DSMCCModuleInfo* info) {
  DSM_TRACE("<DS:AP> DsmccAPI_GetInfo(%d)(%p)\n", static_cast<int>(requestId), static_cast<void*>(info));
  if (!info) return DSMCC_E_ILLEGALPARAMETER;
  // The body carries only the structure's size. The pointer goes in as the area, to be fetched
  // through DS_CallerArea, so the structure is not copied back out of the body.
  return Call(
      DSMCC_REQ_GET_INFO, 20, 16,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, requestId);
        DsmBody_Set(b, 12, static_cast<int32_t>(sizeof *info));
      },
      kNothing, info, sizeof *info);
}

int DsmccAPI_Read(int32_t requestId, void* buffer, int32_t length) {
  DSM_TRACE("<DS:AP> DsmccAPI_Read(%d)(%p)(%d)\n", static_cast<int>(requestId), buffer, static_cast<int>(length));
  // A length of 0 passes, but still needs a buffer, unlike in DsmccAPI_CopyModule.
  if (!buffer || length < 0) return DSMCC_E_ILLEGALPARAMETER;
  return Call(
      DSMCC_REQ_READ, 24, 20,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, requestId);
        DsmBody_Set(b, 12, length);
      },
      kNothing, buffer, length);
}

int DsmccAPI_GetModuleState(int32_t component, int32_t index, DsmccModuleState* out) {
  if (!out || index < 0) return DSMCC_E_ILLEGALPARAMETER;
  return Call(
      DSMCC_REQ_GET_MODULE_STATE, 24, 20,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, component);
        DsmBody_Set(b, 12, index);
        DsmBody_Set(b, 16, static_cast<int32_t>(sizeof *out));
      },
      kNothing, out, sizeof *out);
}

int DsmccAPI_CopyModule(int32_t component, int32_t moduleId, void* buffer, int32_t length) {
  // A null buffer is fine with length 0. DsmCache_CopyModule takes a missing buffer or a zero
  // length as a question for the module's size.
  if (length < 0 || (length > 0 && !buffer)) return DSMCC_E_ILLEGALPARAMETER;
  return Call(
      DSMCC_REQ_COPY_MODULE, 24, 20,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, component);
        DsmBody_Set(b, 12, moduleId);
        DsmBody_Set(b, 16, length);
      },
      kNothing, length > 0 ? buffer : nullptr, length);
}

int DsmccAPI_CheckCertificate(uint32_t* ids, uint32_t* versions, int32_t count) {
  DSM_TRACE("<DS:AP> DsmccAPI_CheckCertificate(%d)\n", static_cast<int>(count));
  // Cut down, not refused: a caller with larger arrays gets at most DSMCC_CERTIFICATES_MAX pairs.
  // A zero or negative count skips the pointer check and copies nothing.
  if (count > DSMCC_CERTIFICATES_MAX) count = DSMCC_CERTIFICATES_MAX;
  if (count > 0 && (!ids || !versions)) return DSMCC_E_ILLEGALPARAMETER;
  // Ids occupy offsets 16 to 63 and versions 64 to 111, twelve words each, so
  // DSMCC_CERTIFICATES_MAX cannot go above 12 with this layout.
  return Call(
      DSMCC_REQ_CHECK_CERTIFICATE, 112, 12, [&](uint8_t* b) { DsmBody_Set(b, 8, count); },
      [&](uint8_t* b) {
        const int32_t answered = DsmBody_Get(b, 8);  // the pairs the descriptor carried
        // Bounded by both sides: with room for 4 and 2 answered, two pairs are written and the
        // other entries keep their old contents.
        for (int32_t i = 0; i < count && i < answered; i++) {
          ids[i] = static_cast<uint32_t>(DsmBody_Get(b, 16 + 4 * i));
          versions[i] = static_cast<uint32_t>(DsmBody_Get(b, 64 + 4 * i));
        }
      });
}

int DsmccAPI_GetNPT(int32_t* nptMs) {
  return Call(DSMCC_REQ_GET_NPT, 16, 12, kNothing, [&](uint8_t* b) {
    // Written even when the result reports an error, so check the return value first. A null
    // pointer merely drops the value.
    if (nptMs) *nptMs = DsmBody_Get(b, 8);
  });
}

static int CallTwo(int32_t code, const char* name, int32_t component, int32_t moduleId) {
  DSM_TRACE("<DS:AP> %s(%X)(%X)\n", name, static_cast<unsigned>(component), static_cast<unsigned>(moduleId));
  return Call(
      code, 20, 16,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, component);
        DsmBody_Set(b, 12, moduleId);
      },
      kNothing);
}
// With three arguments at 8, 12 and 16 the result moves to 20; CallTwo expects it at 16 and
// CallOne at 12. The offsets must agree with those the task answers in.
static int CallThree(int32_t code, int32_t component, int32_t moduleId, int32_t third) {
  return Call(
      code, 24, 20,
      [&](uint8_t* b) {
        DsmBody_Set(b, 8, component);
        DsmBody_Set(b, 12, moduleId);
        DsmBody_Set(b, 16, third);
      },
      kNothing);
}
static int CallOne(int32_t code, int32_t word) {
  return Call(code, 16, 12, [&](uint8_t* b) { DsmBody_Set(b, 8, word); }, kNothing);
}

int DsmccAPI_LockModuleOnMemory(int32_t component, int32_t moduleId) {
  return CallTwo(DSMCC_REQ_LOCK, "DsmccAPI_LockModuleOnMemory", component, moduleId);
}
int DsmccAPI_UnlockModuleOnMemory(int32_t component, int32_t moduleId) {
  return CallTwo(DSMCC_REQ_UNLOCK, "DsmccAPI_UnlockModuleOnMemory", component, moduleId);
}
int DsmccAPI_SetCachePriority(int32_t component, int32_t moduleId, int32_t priority) {
  DSM_TRACE("<DS:AP> DsmccAPI_SetCachePriority(%X)(%X)(%d)\n", static_cast<unsigned>(component),
            static_cast<unsigned>(moduleId), static_cast<int>(priority));
  return CallThree(DSMCC_REQ_SET_CACHE_PRIORITY, component, moduleId, priority);
}
int DsmccAPI_GetFreeContentsMemory(int32_t ignored) {
  DSM_TRACE("<DS:AP> DsmccAPI_GetFreeContentsMemoryn(%X)\n", static_cast<unsigned>(ignored));
  return CallOne(DSMCC_REQ_GET_FREE_CONTENTS_MEMORY, ignored);
}
int DsmccAPI_LockModuleOnMemoryEx(int32_t component, int32_t moduleId, int32_t size) {
  DSM_TRACE("<DS:AP> DsmccAPI_LockModuleOnMemoryEx(%X)(%d)(%d)\n", static_cast<unsigned>(component),
            static_cast<int>(moduleId), static_cast<int>(size));
  return CallThree(DSMCC_REQ_LOCK_EX, component, moduleId, size);
}
int DsmccAPI_UnlockModuleOnMemoryEx(int32_t component, int32_t moduleId) {
  return CallTwo(DSMCC_REQ_UNLOCK_EX, "DsmccAPI_UnlockModuleOnMemoryEx", component, moduleId);
}
int DsmccAPI_UnlockAllModulesOnMemory(int32_t lockKind) {
  DSM_TRACE("<DS:AP> DsmccAPI_UnlockAllModulesOnMemory(%d)\n", static_cast<int>(lockKind));
  return CallOne(DSMCC_REQ_UNLOCK_ALL, lockKind);
}
int DsmccAPI_OpenLockedModuleInfo(void) {
  DSM_TRACE("<DS:AP> DsmccAPI_OpenLockedModuleInfo\n");
  return Call(DSMCC_REQ_OPEN_LOCKED_INFO, 12, 8, kNothing, kNothing);
}
int DsmccAPI_GetLockedModuleInfo(LockModuleInfo* out) {
  DSM_TRACE("<DS:AP> DsmccAPI_GetLockedModuleInfo(%p)\n", static_cast<void*>(out));
  // Here the record comes back in the body, behind the result word. Offsets 12 to 27 hold it, so
  // LockModuleInfo is limited to 16 bytes. A null `out` still makes the call and returns its
  // result.
  return Call(DSMCC_REQ_GET_LOCKED_INFO, 28, 8, kNothing, [&](uint8_t* b) {
    if (out) std::memcpy(out, b + 12, sizeof *out);
  });
}

}  // extern "C"
