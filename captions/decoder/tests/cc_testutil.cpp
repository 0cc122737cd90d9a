// The caption decoder's test bench: neighbours, builders, the display thread and the fixtures.
#include "cc_testutil.h"

#include <sys/msg.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Demux.h"
#include "corv_si.h"
#include "platform/bytes.h"
#include "platform/crc.h"
#include "aribcc.h"
#include "tvtest/pes_filters.h"
#include "tvtest/tvtest.h"

namespace cctest {
namespace {

// Guards the recorded state below, which both the test and the decoder's threads touch. The
// display log has a lock of its own.
std::mutex g_mutex;
uint64_t g_stc = 0;
// Any value but 0 makes the clock stub fail with it and leave the caller's clock untouched.
int g_stc_result = 0;
std::vector<uint32_t> g_peer;
std::vector<std::string> g_renderer;
// Number of releases per buffer address, so a test can tell a missing release from a double one.
std::map<const void*, int> g_releases;
bool g_hold_acks = false;
std::vector<std::pair<int32_t, uint32_t>> g_held_acks;  // (queue, offset)

// Writes a renderer call as text, for instance text_flc(0, 1), which tests compare as strings. The
// string is built before the lock is taken, so the lock covers only the append.
void LogCall(const char* name, std::initializer_list<long> args) {
  std::string s = name;
  s += "(";
  bool first = true;
  for (long a : args) {
    if (!first) s += ", ";
    s += std::to_string(a);
    first = false;
  }
  s += ")";
  std::lock_guard<std::mutex> hold(g_mutex);
  g_renderer.push_back(s);
}

// Big-endian, as the stream fields need it; bits above the sixteenth are dropped. Put24 relies on
// that when it passes its whole value on: 0x012345 gives 01, then 23 45.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put24(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 16));
  Put16(b, v);
}

// The SI library and libDemux, started once per process, with the second CPU's PES filters played
// by the test.
void StartSiOnce() {
  static bool started = false;
  if (started) return;
  // Set before the start itself, so a failed start is not tried again by the next fixture.
  started = true;
  ASSERT_EQ(Corv_Util_CPUComm_Init(0), 0);
  ASSERT_TRUE(tvtest::pes::Install());
  ASSERT_EQ(Corv_Demux_Init(0), 0);
  Corv_Si_Arib_Init();
}

int32_t DisplayQueueOf(uint32_t type) { return type == CC_TYPE_CAPTION ? CCDISP_MS_QID : CCDISP_MS_QID2; }
int32_t DecoderQueueOf(uint32_t type) { return type == CC_TYPE_CAPTION ? CCDEC_MS_QID : CCDEC_MS_QID2; }

// Turns a parse message into records while the unit group is still in the pool. It has to run
// before the acknowledgement, after which the decoder may free and reuse the block. A wrong size,
// an unknown offset or a malformed group leaves valid false.
DisplayMsg ReadParse(uint32_t type, const uint8_t* data, int32_t size) {
  DisplayMsg m;
  m.type = static_cast<int>(type);
  m.msg = MSGTYPE_CC_DISP_PARSE;
  m.valid = size == CC_DISP_PARSE_MSG_SIZE;
  if (!m.valid) return m;
  uint32_t offset = 0;
  std::memcpy(&m.management, data, 4);
  std::memcpy(&offset, data + 4, 4);
  void* block = nullptr;
  uint32_t block_size = 0;
  m.valid = CCCom_Arib_GetPESPtr(type, offset, &block, &block_size) == CC_RESULT_OK;
  if (m.valid) {
    uint32_t total = 0;
    std::memcpy(&total, block, 4);
    // The first word counts the bytes after itself. The subtraction cannot go below zero, because
    // pool blocks are at least four bytes long. A block of 24 bytes thus allows a total of up to
    // 20.
    m.valid = total <= block_size - 4 &&
              ParseUnitGroup(static_cast<const uint8_t*>(block), total + 4, &m.records);
  }
  return m;
}

}  // namespace

// ------------------------------------------------------------------ neighbours

void SetPcr(uint64_t base) {
  std::lock_guard<std::mutex> hold(g_mutex);
  // Takes a 90 kHz base and stores the 27 MHz clock the stub returns: 90000, one second, becomes
  // 27000000.
  g_stc = base * 300;
}
void SetPcrResult(int result) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_stc_result = result;
}
std::vector<uint32_t> PeerLanguages() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_peer;
}
std::vector<std::string> RendererCalls() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_renderer;
}
void ClearRendererCalls() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_renderer.clear();
}
std::map<const void*, int> Releases() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_releases;
}
void ClearReleases() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_releases.clear();
}
// Counts the free buffers by taking them until none is left and then giving them all back.
// Meanwhile a delivery would find no buffer, so it needs a quiet moment. These releases pass the
// wrapped function too and show up in Releases().
int FreeSiBuffers() {
  std::vector<uint8_t*> taken;
  while (uint8_t* b = Corv_Si_Arib_AllocCcBuffer()) taken.push_back(b);
  for (uint8_t* b : taken) Corv_Si_Arib_ReleaseCcBuffer(b);
  return static_cast<int>(taken.size());
}

// ------------------------------------------------------------------ builders

Bytes Unit(uint8_t parameter, const Bytes& data) {
  Bytes u = {0x1F, parameter};
  Put24(u, static_cast<uint32_t>(data.size()));
  u.insert(u.end(), data.begin(), data.end());
  return u;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds a management body: time control mode, language count, five bytes per language, then the
// length and bytes of the unit loop. The count is the vector's size, so a test controls it only
// through the list.
Bytes ManagementData(const std::vector<Language>& languages, const Bytes& units, uint8_t tmd) {
  Bytes d = {static_cast<uint8_t>((tmd << 6) | 0x3F), static_cast<uint8_t>(languages.size())};
  for (const Language& l : languages) {
    // Tag in the top three bits, a set reserved bit, display mode in the low four: tag 1 with mode
    // 0xA gives 0x3A.
    d.push_back(static_cast<uint8_t>((l.tag << 5) | 0x10 | (l.dmf & 0x0F)));
    // Codes shorter than three characters are filled with spaces and longer ones are cut, so the
    // entry keeps its size.
    for (size_t i = 0; i < 3; i++) d.push_back(i < l.code.size() ? static_cast<uint8_t>(l.code[i]) : ' ');
    d.push_back(static_cast<uint8_t>((l.format << 4) | ((l.tcs & 3) << 2) | (l.rollup & 3)));
  }
  Put24(d, static_cast<uint32_t>(units.size()));
  d.insert(d.end(), units.begin(), units.end());
  return d;
}

// The bytes of stm go in unchanged between the mode byte and the loop length. Nothing checks that
// they fit the mode, so the caller has to pass a matching pair.
Bytes StatementData(const Bytes& units, uint8_t tmd, const Bytes& stm) {
  Bytes d = {static_cast<uint8_t>((tmd << 6) | 0x3F)};
  d.insert(d.end(), stm.begin(), stm.end());
  Put24(d, static_cast<uint32_t>(units.size()));
  d.insert(d.end(), units.begin(), units.end());
  return d;
}

// Five bytes of header, the data and a CRC of two bytes, so 10 bytes of data give a group of 17.
// The id is shifted past the two low version bits, which stay 0: id 1 is written as 0x04.
Bytes DataGroup(uint8_t id, const Bytes& data, uint8_t link, uint8_t last) {
  Bytes g = {static_cast<uint8_t>(id << 2), link, last};
  Put16(g, static_cast<uint32_t>(data.size()));
  g.insert(g.end(), data.begin(), data.end());
  // The CRC is computed before Put16 appends it, so it covers the header and data but not itself.
  Put16(g, plat::Crc16Ccitt(g.data(), g.size()));
  return g;
}

// A pts of CC_TIME_ON_RECEPTION or above builds a packet without a time stamp: the flag and the
// header length are then 0.
Bytes CaptionPes(const Bytes& group, uint64_t pts) {
  const bool with_pts = pts < CC_TIME_ON_RECEPTION;
  Bytes header = {0x80, static_cast<uint8_t>(with_pts ? 0x80 : 0x00), static_cast<uint8_t>(with_pts ? 5 : 0)};
  if (with_pts) {
    // The 33-bit time is spread over five bytes as 3, 15 and 15 bits, each part followed by a
    // marker bit. A pts of 90000 gives 21 00 05 BF 21.
    header.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
    header.push_back(static_cast<uint8_t>(pts >> 22));
    header.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1));
    header.push_back(static_cast<uint8_t>(pts >> 7));
    header.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 1));
  }
  Bytes data = {0x80, 0xFF, 0xF0};
  data.insert(data.end(), group.begin(), group.end());
  Bytes p = {0, 0, 1, 0xBD};
  // The packet length counts what follows the length field, so the six bytes up to here are not
  // part of it.
  Put16(p, static_cast<uint32_t>(header.size() + data.size()));
  p.insert(p.end(), header.begin(), header.end());
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// Stream id 0xBF has no optional PES header, hence no flags and no time stamp: the three data
// header bytes follow the length directly and are counted in it.
Bytes SuperimposePes(const Bytes& group) {
  Bytes p = {0, 0, 1, 0xBF};
  Put16(p, static_cast<uint32_t>(3 + group.size()));
  p.push_back(0x81);
  p.push_back(0xFF);
  p.push_back(0xF0);
  p.insert(p.end(), group.begin(), group.end());
  return p;
}

// Splits a caption elementary stream back into its data groups, each with header and CRC. The
// first truncated part fails the test and ends the walk, and the groups found before it are still
// returned.
std::vector<Bytes> EsGroups(const Bytes& es) {
  std::vector<Bytes> groups;
  plat::ByteReader in(es.data(), es.size());
  while (in.remaining() > 0) {
    const uint8_t identifier = in.U8();
    const uint8_t private_id = in.U8();
    const uint8_t header_length = in.U8() & 0x0F;
    in.Skip(header_length);
    // A copy of the reader looks ahead to the size field, past id, link number and last link
    // number. The original stays at the start of the group, so the whole group can be taken in one
    // piece.
    plat::ByteReader head = in;
    head.Skip(3);
    const uint16_t size = head.U16();
    const uint8_t* group = in.Bytes(5u + size + 2u);
    // Expects the caption identifier 0x80. A superimpose stream, which has 0x81, fails the test
    // here but is still walked.
    EXPECT_TRUE(in.ok() && identifier == 0x80 && private_id == 0xFF) << "ES broken at " << in.position();
    if (!in.ok() || !group) break;
    groups.emplace_back(group, group + 5 + size + 2);
  }
  return groups;
}

// ------------------------------------------------------------------ outputs

bool ParseBlocks(const uint8_t* data, uint32_t length, std::vector<Block>* blocks) {
  // Reads decoded blocks one after another: control count, control length, controls, text length,
  // text, padding. On failure the blocks before the bad one stay in the output.
  plat::ByteReader in(data, length);
  blocks->clear();
  while (in.remaining() > 0) {
    Block b;
    const uint32_t count = in.U32Le();
    const uint32_t control_length = in.U32Le();
    plat::ByteReader controls = in.Sub(control_length);
    for (uint32_t i = 0; i < count && controls.ok(); i++) {
      const uint32_t id = controls.U32Le();
      std::vector<uint32_t> entry = {id};
      // The number of parameters comes from the control id itself, so a wrong id shifts everything
      // after it. The exact length test after the loop catches that.
      for (uint32_t p = 0; p < CC_CONTROL_PARAMS(id); p++) entry.push_back(controls.U32Le());
      b.controls.push_back(entry);
    }
    if (!controls.ok() || controls.remaining() != 0) return false;
    const uint32_t text = in.U32Le();
    const uint8_t* bytes = in.Bytes(text);
    // Texts are padded to a multiple of four: 5 bytes are followed by 3, and 8 by none. The check
    // of the reader comes before the bytes are used.
    in.Skip((4 - (text & 3)) & 3);
    if (!in.ok()) return false;
    b.text.assign(bytes, bytes + text);
    blocks->push_back(b);
  }
  return true;
}

bool ParseUnitGroup(const uint8_t* group, uint32_t length, std::vector<Record>* records) {
  // The first word limits the units to its own count of bytes, so padding at the end of a pool
  // block is not read as a record. Each record is a length, a parameter and the bytes, padded to
  // four.
  plat::ByteReader in(group, length);
  const uint32_t total = in.U32Le();
  plat::ByteReader units = in.Sub(total);
  records->clear();
  while (units.ok() && units.remaining() > 0) {
    Record r;
    const uint32_t n = units.U32Le();
    r.parameter = units.U32Le();
    const uint8_t* bytes = units.Bytes(n);
    units.Skip((4 - (n & 3)) & 3);
    if (!units.ok()) return false;
    r.bytes.assign(bytes, bytes + n);
    records->push_back(r);
  }
  return units.ok() && in.ok();
}

// ------------------------------------------------------------------ the display thread

DisplayLog g_display;

void DisplayLog::Add(DisplayMsg m) {
  std::lock_guard<std::mutex> hold(mutex_);
  msgs_.push_back(std::move(m));
  changed_.notify_all();
}

// A msg of 0 stands for every message of the type. The result is a copy, so the display thread can
// go on adding.
std::vector<DisplayMsg> DisplayLog::Of(int type, int32_t msg) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<DisplayMsg> out;
  for (const DisplayMsg& m : msgs_)
    if (m.type == type && (msg == 0 || m.msg == msg)) out.push_back(m);
  return out;
}

// The number n is a total since the last Clear, not a count of new arrivals: with two messages
// logged, waiting for one more means n = 3. The timeout runs in real time, not on the manual
// clock.
bool DisplayLog::Wait(int type, int32_t msg, size_t n, int timeout_ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  auto count = [&] {
    size_t c = 0;
    for (const DisplayMsg& m : msgs_) c += (m.type == type && (msg == 0 || m.msg == msg)) ? 1 : 0;
    return c;
  };
  return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return count() >= n; });
}

void DisplayLog::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  msgs_.clear();
}

// While held, acknowledgements collect in g_held_acks, and the pool blocks stay with the display.
// Turning the hold off takes the list under the lock but sends outside it, so that FakeDisplay is
// not shut out during the sends.
void HoldParseAcks(bool hold) {
  std::vector<std::pair<int32_t, uint32_t>> release;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hold_acks = hold;
    if (!hold) release.swap(g_held_acks);
  }
  for (const auto& r : release) Arib_MessageSend(r.first, MSGTYPE_CC_DISP_PARSE_ACK, &r.second, 4);
}

// Plays the display thread for one caption type: it logs each message and answers as the decoder
// expects. It runs until the end message arrives, the task is stopped or its queue is gone.
void* FakeDisplay(void* args) {
  const uint32_t type = static_cast<uint32_t>(static_cast<const AribTaskArgs*>(args)->first);
  uint8_t data[ARIB_MSG_MAX_DATA];
  for (;;) {
    const int32_t qid = DisplayQueueOf(type);
    int32_t msg = 0;
    // Set anew in each round, since the receive call overwrites it with the size of the message.
    int32_t size = sizeof data;
    if (Arib_MessageReceive(qid, &msg, data, &size) != ARIB_SUCCESS) {
      struct msqid_ds ds;
      // A failed receive ends the thread only if it is being stopped or the queue no longer
      // exists. Otherwise, as after an interrupted call, it tries again.
      if (COM_Arib_TaskStopping() || qid < 0 || msgctl(qid, IPC_STAT, &ds) != 0) return nullptr;
      continue;
    }
    const int32_t reply = DecoderQueueOf(type);
    if (msg == MSGTYPE_CC_DISP_PARSE) {
      // The unit group is read and logged before any acknowledgement, which would allow the
      // decoder to reuse the block.
      DisplayMsg m = ReadParse(type, data, size);
      uint32_t offset = 0;
      if (size >= 8) std::memcpy(&offset, data + 4, 4);
      g_display.Add(m);
      bool hold;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Reading the flag and storing the acknowledgement happen under one lock. Otherwise
        // HoldParseAcks(false) could slip in between and the acknowledgement would stay in the
        // list.
        hold = g_hold_acks;
        if (hold) g_held_acks.push_back({reply, offset});
      }
      if (!hold) Arib_MessageSend(reply, MSGTYPE_CC_DISP_PARSE_ACK, &offset, 4);
      continue;
    }
    DisplayMsg m;
    m.type = static_cast<int>(type);
    m.msg = msg;
    // Logged before the reply goes out, so a test that sees the decoder react already finds the
    // message in the log.
    g_display.Add(m);
    if (msg == MSGTYPE_CC_DISP_START) Arib_MessageSend(reply, MSGTYPE_CC_DISP_START_ACK, nullptr, 0);
    if (msg == MSGTYPE_CC_DISP_STOP) Arib_MessageSend(reply, MSGTYPE_CC_DISP_STOP_ACK, nullptr, 0);
    if (msg == MSGTYPE_CC_DISP_END) return nullptr;
  }
}

// ------------------------------------------------------------------ fixtures

plat::WaitResult DeadlineClock::Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  // Lists the deadline for as long as the caller waits, so tests can see who waits for what. The
  // iterator removes exactly this entry, even when several threads wait for the same time.
  std::multiset<uint64_t>::iterator mine;
  {
    std::lock_guard<std::mutex> hold(deadlines_mutex_);
    mine = deadlines_.insert(deadline_ns);
  }
  deadlines_changed_.notify_all();
  // Waits without holding the deadline lock, or no other thread could register and WaitingUntil
  // would block.
  const plat::WaitResult result = ManualClock::Wait(point, seen, deadline_ns);
  {
    std::lock_guard<std::mutex> hold(deadlines_mutex_);
    deadlines_.erase(mine);
  }
  deadlines_changed_.notify_all();
  return result;
}

size_t DeadlineClock::WaitingUntil(uint64_t deadline_ns) {
  std::lock_guard<std::mutex> hold(deadlines_mutex_);
  return deadlines_.count(deadline_ns);
}

// Lets a test make sure that threads have really begun to wait before it moves the clock. The
// timeout is in real time.
bool DeadlineClock::WaitForWaitingUntil(uint64_t deadline_ns, size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> hold(deadlines_mutex_);
  return deadlines_changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                     [&] { return deadlines_.count(deadline_ns) >= count; });
}

// The SI library's threads start once and wait on the clock for the rest of the process, so the
// program has one manual clock that is never taken away (nor freed); tests only move it forward.
static DeadlineClock& ProcessClock() {
  static DeadlineClock* clock = [] {
    auto* made = new DeadlineClock;
    plat::SetClock(made);
    return made;
  }();
  return *clock;
}

DeadlineClock& DecoderTest::clock() { return ProcessClock(); }

void DecoderTest::SetUp() {
  // The manual clock has to be in place before the SI library starts, because its threads wait on
  // it.
  ProcessClock();
  saved_trace_ = trace_levels[CC_TRACE_MODULE];
  StartSiOnce();
  ASSERT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS);
  SetPcr(0);
  SetPcrResult(0);
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_peer.clear();
    g_releases.clear();
    g_hold_acks = false;
    g_held_acks.clear();
  }
  g_display.Clear();
  CCCom_Arib_InitializeCaption(8, 0, 0, 1920, 1080);
  // Removes whatever the initialisation drew, so a test sees only its own renderer calls.
  ClearRendererCalls();
}

// Takes down the state per type first and the queues last. No decoder thread may still be running,
// because the timers and pools are emptied under it.
void DecoderTest::TearDown() {
  for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) {
    CcPesSlotClose(type);
    CCCom_Arib_ClearTimer(type);
    CCCom_Arib_FinalizePESPtr(type);
    // A filter is stopped only if the test left a PID selected.
    if (gSelectPid[type].load() != kCcNoPid) Corv_Si_Arib_StopCcFilter(static_cast<int>(type), 1);
  }
  CCCom_Arib_FinalizeCaption();
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  trace_levels[CC_TRACE_MODULE] = saved_trace_;
  Corv_Utility_Mont_Stop();
}

void DecoderTest::Pools() {
  for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) {
    ASSERT_EQ(CCCom_Arib_InitializePESPtr(type, CC_PES_POOL_SIZE), CC_RESULT_OK);
    ASSERT_EQ(CCCom_Arib_ClearTimer(type), CC_RESULT_OK);
  }
}

// Hands a management body straight to the decoder, without packet, data group or CRC, for tests
// that need languages accepted first. The unit loop it returns is not used.
void DecoderTest::Accept(uint32_t type, const std::vector<Language>& languages, uint8_t id) {
  const Bytes data = ManagementData(languages);
  CCDataGroupHeader header = {id, 0, 0, 0, static_cast<uint16_t>(data.size())};
  const uint8_t* loop = nullptr;
  uint32_t loop_length = 0;
  ASSERT_EQ(_CCDec_Arib_DecodeManagement(type, &header, data.data(), static_cast<uint32_t>(data.size()), &loop,
                                         &loop_length),
            CC_RESULT_OK);
}

// Puts a packet into a caption buffer of the SI library, which then has to be released by the code
// under test. A packet that is too long fails the test, and the copy is cut to the buffer size.
uint8_t* DecoderTest::Held(const Bytes& packet) {
  uint8_t* buffer = Corv_Si_Arib_AllocCcBuffer();
  EXPECT_NE(buffer, nullptr);
  if (!buffer) return nullptr;
  EXPECT_LE(packet.size(), static_cast<size_t>(SI_CC_BUFFER_SIZE));
  std::memcpy(buffer, packet.data(), std::min<size_t>(packet.size(), SI_CC_BUFFER_SIZE));
  return buffer;
}

// Takes messages without waiting until a receive fails, so it returns what is queued at this
// moment and leaves the queue empty.
std::vector<DecoderTest::Msg> DecoderTest::Drain(int32_t qid) {
  std::vector<Msg> out;
  uint8_t data[ARIB_MSG_MAX_DATA];
  for (;;) {
    int32_t type = 0;
    int32_t size = sizeof data;
    if (Arib_MessageReceive_Async(qid, &type, data, &size) != ARIB_SUCCESS) break;
    out.push_back({type, Bytes(data, data + size)});
  }
  return out;
}

// The display side for tests without threads. It sends no acknowledgements, so the presented
// blocks stay marked as posted, and a second call returns only newer messages.
std::vector<DisplayMsg> DecoderTest::Presented(uint32_t type) {
  std::vector<DisplayMsg> out;
  for (const Msg& m : Drain(DisplayQueueOf(type))) {
    if (m.type == MSGTYPE_CC_DISP_PARSE) {
      out.push_back(ReadParse(type, m.data.data(), static_cast<int32_t>(m.data.size())));
    } else {
      DisplayMsg d;
      d.type = static_cast<int>(type);
      d.msg = m.type;
      out.push_back(d);
    }
  }
  return out;
}

void ThreadTest::SetUp() { DecoderTest::SetUp(); }

// Threads end first, because the base teardown clears the timers and frees the pools they work
// with. A test that has stopped them itself is left with started_ false and skips that step.
void ThreadTest::TearDown() {
  if (started_) StopThreads();
  HoldParseAcks(false);
  Corv_Base_SetCaptionHooks(nullptr);
  DecoderTest::TearDown();
}

void ThreadTest::StartThreads() {
  // Installed before the threads start, so that the display tasks run FakeDisplay.
  CCDec_Arib_InstallCaptionHooks(FakeDisplay);
  ASSERT_EQ(COM_Arib_Initilze_thread(), ARIB_SUCCESS);
  // Set before the waits, so TearDown stops the threads even when one of them never becomes ready.
  started_ = true;
  ASSERT_TRUE(WaitState(CC_TYPE_CAPTION, CC_DEC_STATE_READY));
  ASSERT_TRUE(WaitState(CC_TYPE_SUPERIMPOSE, CC_DEC_STATE_READY));
}

void ThreadTest::StopThreads() {
  COM_Arib_Del_Msg_Thread();
  started_ = false;
}

bool ThreadTest::WaitState(uint32_t type, uint32_t state) {
  return tvtest::WaitFor([&] { return gDecodeState[type].load() == state; }, 10000);
}

// The caller reads CcDecodeHandled before it delivers and passes that as since: with 5 and n = 2
// this waits for 7. Reading it after the delivery could miss messages already handled.
bool ThreadTest::WaitHandled(uint32_t type, uint64_t since, uint64_t n) {
  return tvtest::WaitFor([&] { return CcDecodeHandled(type) >= since + n; }, 10000);
}

// The returned address serves as a key into Releases(). Its contents belong to the decoder after
// the notification and may be released at once.
uint8_t* ThreadTest::Deliver(uint16_t pid, const Bytes& packet) {
  uint8_t* buffer = Held(packet);
  if (buffer) Si_Arib_NotifyCcPes(pid, buffer, 0, static_cast<int>(packet.size()));
  return buffer;
}

}  // namespace cctest

// ------------------------------------------------------------------ the neighbours, played here

extern "C" {

int Corv_PCR_GetSWSTC(uint64_t* clock) {
  std::lock_guard<std::mutex> hold(cctest::g_mutex);
  if (cctest::g_stc_result == 0) *clock = cctest::g_stc;
  return cctest::g_stc_result;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }

int Peer_GetCCLanguage(uint32_t language) {
  std::lock_guard<std::mutex> hold(cctest::g_mutex);
  cctest::g_peer.push_back(language);
  return 0;
}

// Every caption buffer the decoder gives back passes here (the test links with --wrap).
int __real_Corv_Si_Arib_ReleaseCcBuffer(const void* buffer);
int __wrap_Corv_Si_Arib_ReleaseCcBuffer(const void* buffer) {
  {
    // Counted before the buffer is really released, so a buffer that is free again already shows
    // in the count. The lock is dropped before the call to the library.
    std::lock_guard<std::mutex> hold(cctest::g_mutex);
    cctest::g_releases[buffer]++;
  }
  return __real_Corv_Si_Arib_ReleaseCcBuffer(buffer);
}

// The renderer, recording.
void CC_Arib_text_init(int plane, int x, int y, int w, int h) { cctest::LogCall("text_init", {plane, x, y, w, h}); }
void CC_Arib_window_rollup(int mode) { cctest::LogCall("window_rollup", {mode}); }
void CC_Arib_text_rcs(int t, int r, int g, int b, int a) { cctest::LogCall("text_rcs", {t, r, g, b, a}); }
void CC_Arib_text_clear_drcs(int t, int which) { cctest::LogCall("text_clear_drcs", {t, which}); }
// Records four bytes of d and two of i, so both arrays need at least that many.
void CC_Arib_text_switch_control(int t, const uint8_t* d, const uint8_t* i) {
  cctest::LogCall("text_switch_control", {t, d[0], d[1], d[2], d[3], i[0], i[1]});
}
void CC_Arib_text_position_control(int t, int kind, int c1, int c2, int x, int y) {
  cctest::LogCall("text_position_control", {t, kind, c1, c2, x, y});
}
void CC_Arib_text_swf(int t, int format) { cctest::LogCall("text_swf", {t, format}); }
void CC_Arib_text_scr(int t, int mode, int speed) { cctest::LogCall("text_scr", {t, mode, speed}); }
void CC_Arib_text_shs(int t, int dots) { cctest::LogCall("text_shs", {t, dots}); }
void CC_Arib_text_svs(int t, int dots) { cctest::LogCall("text_svs", {t, dots}); }
void CC_Arib_window_set_usize(int t, int w, int h) { cctest::LogCall("window_set_usize", {t, w, h}); }
int CC_Arib_window_set_uposition(int t, int x, int y) {
  cctest::LogCall("window_set_uposition", {t, x, y});
  return 1;
}
void CC_Arib_text_ssm(int t, int dots) { cctest::LogCall("text_ssm", {t, dots}); }
void CC_Arib_text_set_size(int t, int size) { cctest::LogCall("text_set_size", {t, size}); }
void CC_Arib_text_set_txtcolor(int t, int which, int r, int g, int b, int a) {
  cctest::LogCall("text_set_txtcolor", {t, which, r, g, b, a});
}
void CC_Arib_text_orn(int t, int kind, int r, int g, int b, int a) { cctest::LogCall("text_orn", {t, kind, r, g, b, a}); }
void CC_Arib_text_flc(int t, int on) { cctest::LogCall("text_flc", {t, on}); }
void CC_Arib_text_under_line(int t, int on) { cctest::LogCall("text_under_line", {t, on}); }
void CC_Arib_text_hlc(int t, int b1, int b2, int b3, int b4) { cctest::LogCall("text_hlc", {t, b1, b2, b3, b4}); }
void CC_Arib_text_pol(int t, int polarity) { cctest::LogCall("text_pol", {t, polarity}); }

}  // extern "C"

// The renderer's text, presentation, DRCS, bitmap and sound calls, recording (the display side).
extern "C" {
void CC_Arib_text_rpc(int t, int count) { cctest::LogCall("text_rpc", {t, count}); }
// Writes the text bytes in hex, unlike the decimal numbers of LogCall: bytes 41 and 42 for t = 0
// give text_draw_text(0, 41, 42).
int CC_Arib_text_draw_text(int t, const uint8_t* bytes, int length) {
  std::string s = "text_draw_text(" + std::to_string(t);
  for (int i = 0; i < length; i++) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ", %02X", bytes[i]);
    s += hex;
  }
  s += ")";
  std::lock_guard<std::mutex> hold(cctest::g_mutex);
  cctest::g_renderer.push_back(s);
  return 1;
}
void CC_Arib_text_special(int t, int kind) { cctest::LogCall("text_special", {t, kind}); }
void CC_Arib_text_show(int t) { cctest::LogCall("text_show", {t}); }
void CC_Arib_text_clearscreen(int t) { cctest::LogCall("text_clearscreen", {t}); }
void CC_Arib_text_drcs_entry(int t, int group, int kind, int c1, int c2, int depth, int w, int h,
                             const uint8_t* pattern) {
  // The pattern's first and last bytes show which bytes were handed over.
  const int bytes = (w * h * depth + 7) / 8;
  // The size is rounded up to whole bytes: 36 by 36 dots at depth 2 are 2592 bits or 324 bytes, so
  // the last one is pattern[323]. The pattern must have at least one dot.
  cctest::LogCall("text_drcs_entry", {t, group, kind, c1, c2, depth, w, h, pattern[0], pattern[bytes - 1]});
}
int CC_Arib_text_draw_bitmap(int t, const CC_Arib_bitmap* bitmap) {
  // Only the length and the first byte are recorded, so the bitmap must not be empty.
  cctest::LogCall("text_draw_bitmap", {t, static_cast<long>(bitmap->length), bitmap->data[0]});
  return 0;
}
void CC_Arib_text_pra(int number) { cctest::LogCall("text_pra", {number}); }
}  // extern "C"
