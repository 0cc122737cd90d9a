// The mailbox (MailInfo) and the CS bulletin-board store (CSBoardInfo): two fixed-size records kept
// in memory for the whole run, restored at start-up and written read-compare-write through the
// configuration store like the user settings.
//
// Threads: mails are added from the toolkit's callback thread and bulletin-board batches appended
// there, while the UI's main thread reads, marks and deletes. Each record has one mutex that covers
// its fields and its saves (a save encodes and writes under it, so the last save writes the newest
// record). No lock is held while a notification is posted.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "APP_config.h"
#include "APP_settings.h"
#include "app_assert.h"
#include "app_trace.h"
#include "mail_internal.h"
#include "platform/bytes.h"
#include "store_record.h"

namespace appmail {
namespace {

constexpr uint32_t kUnreadMailNotice = 0x200030;

// A record in memory with its lock and its write counter (since start-up, for the log).
template <class Record>
struct Kept {
  std::mutex mutex;
  Record record;
  int writes;
};

Kept<MailBox> g_mail_kept;
Kept<BoardStore> g_board_kept;
std::mutex& g_mail_mutex = g_mail_kept.mutex;
MailBox& g_mail = g_mail_kept.record;
int& g_mail_writes = g_mail_kept.writes;
std::mutex& g_board_mutex = g_board_kept.mutex;
BoardStore& g_board = g_board_kept.record;
int& g_board_writes = g_board_kept.writes;

template <class Record>
Record Copy(Kept<Record>& kept) {
  std::lock_guard<std::mutex> lock(kept.mutex);
  return kept.record;
}

template <class Record>
int Writes(Kept<Record>& kept) {
  std::lock_guard<std::mutex> lock(kept.mutex);
  return kept.writes;
}

template <class Record>
void Clear(Kept<Record>& kept) {
  std::lock_guard<std::mutex> lock(kept.mutex);
  std::memset(&kept.record, 0, sizeof kept.record);
  kept.writes = 0;
}

// ------------------------------------------------------------------ stored layout

// Walks a record's fields in stored order; the same walk writes and reads.
struct Writer {
  plat::ByteWriter& out;
  void U8(const uint8_t& v) { out.U8(v); }
  void U16(const uint16_t& v) { out.U16(v); }
  void U32(const uint32_t& v) { out.U32(v); }
  void Bytes(const void* v, size_t n) { out.Bytes(v, n); }
};

struct Reader {
  plat::ByteReader& in;
  void U8(uint8_t& v) { v = in.U8(); }
  void U16(uint16_t& v) { v = in.U16(); }
  void U32(uint32_t& v) { v = in.U32(); }
  void Bytes(void* v, size_t n) { in.Copy(v, n); }
};

template <class IO, class Mail>
void MailFields(IO& io, Mail& m) {
  io.U32(m.zero);
  io.U16(m.year);
  io.U8(m.month);
  io.U8(m.day);
  io.U8(m.hour);
  io.U8(m.minute);
  io.U8(m.second);
  io.U8(m.zero2);
  io.U32(m.length);
  io.Bytes(m.text, sizeof m.text);
}

template <class IO, class Message>
void MessageFields(IO& io, Message& m) {
  io.U32(m.title_len);
  io.U32(m.text_len);
  io.Bytes(m.title, sizeof m.title);
  io.Bytes(m.text, sizeof m.text);
}

// ------------------------------------------------------------------ the lists

// The list of an original network: 0 for CS1, 1 for CS2, -1 (logged) for any other.
int ListOf(uint32_t network) {
  if (network == APP_CSBOARD_CS1) return 0;
  if (network == APP_CSBOARD_CS2) return 1;
  APP_TRACE(-1, "issue: network id is not CS1(6) or CS2(7), network id: %d\n", static_cast<int>(network));
  return -1;
}

// Removes mail n (1 to the count) with its read flag; the later ones move down. Under the lock.
void RemoveMailLocked(unsigned n) {
  const unsigned count = g_mail.count;
  for (unsigned i = n; i < count; i++) {
    g_mail.mail[i - 1] = g_mail.mail[i];
    g_mail.read[i - 1] = g_mail.read[i];
  }
  g_mail.count = static_cast<uint8_t>(count - 1);
}

// Whether entry n of a list of `count` can be deleted; logs why not (`empty_line` for an empty list).
bool Deletable(unsigned count, uint32_t n, const char* empty_line) {
  if (count == 0) {
    APP_TRACE(-1, "%s", empty_line);
    return false;
  }
  if (n == 0) {
    APP_TRACE(-1, "Mail Index should start tfrom 1 not 0.(Delete)\n");
    return false;
  }
  if (n > count) {
    APP_TRACE(-1, "No this Mail in the flash");
    return false;
  }
  return true;
}

// No mails, every read flag 0 (the entries keep what they held).
void MailDefaultsLocked() {
  g_mail.count = 0;
  std::memset(g_mail.read, 0, sizeof g_mail.read);
}

// The mail number a caller passes: its low byte.
unsigned MailNumber(uint32_t n) { return n & 0xFFu; }

// Checks a mail number for the read-flag calls; logs why it is refused.
bool ValidFlagNumberLocked(unsigned n) {
  if (n == 0) {
    APP_TRACE(-1, "Mail Index should start from 1 not 0.\n");
    return false;
  }
  if (n > g_mail.count) {
    APP_TRACE(-1, "Mail Index out of range.\n");
    return false;
  }
  return true;
}

int SaveMailLocked() {
  std::vector<uint8_t> bytes(APP_MAIL_INFO_SIZE);
  g_mail.StoreWord = APP_MAIL_WORD;
  EncodeMail(g_mail, bytes.data());
  return appstore::SaveRecord(APP_MAIL_FILE, bytes.data(), APP_MAIL_INFO_SIZE, &g_mail_writes, 4);
}

int SaveBoardLocked() {
  std::vector<uint8_t> bytes(APP_CSBOARD_INFO_SIZE);
  g_board.StoreWord = APP_CSBOARD_WORD;
  EncodeBoard(g_board, bytes.data());
  return appstore::SaveRecord(APP_CSBOARD_FILE, bytes.data(), APP_CSBOARD_INFO_SIZE, &g_board_writes, 4);
}

// Takes a valid stored copy into *record (false leaves it as it was) and logs `restored`.
template <class Record>
bool RestoreLocked(const char* file, unsigned int size, bool (*decode)(const uint8_t*, size_t, Record*),
                   Record* record, const char* restored) {
  std::vector<uint8_t> stored(size + 1);
  if (!appstore::ReadRecord(file, stored.data(), size) || !decode(stored.data(), size, record)) return false;
  APP_TRACE(1, "%s", restored);
  return true;
}

bool RestoreMailLocked() { return RestoreLocked(APP_MAIL_FILE, APP_MAIL_INFO_SIZE, DecodeMail, &g_mail, "Use Saved MAIL Setting\n"); }
bool RestoreBoardLocked() {
  return RestoreLocked(APP_CSBOARD_FILE, APP_CSBOARD_INFO_SIZE, DecodeBoard, &g_board, "Use Saved CS Board Setting\n");
}

}  // namespace

void EncodeMail(const MailBox& box, uint8_t out[APP_MAIL_INFO_SIZE]) {
  plat::ByteWriter w(out, APP_MAIL_INFO_SIZE);
  w.U32(box.StoreWord);
  w.U8(box.count);
  w.Fill(0, 3);
  Writer io{w};
  for (const APP_MailRecord& m : box.mail) MailFields(io, m);
  w.Bytes(box.read, sizeof box.read);
}

bool DecodeMail(const uint8_t* data, size_t size, MailBox* out) {
  if (!data || !out || size != APP_MAIL_INFO_SIZE || plat::LoadBe32(data) != APP_MAIL_WORD) return false;
  auto decoded = std::make_unique<MailBox>();
  MailBox& box = *decoded;
  plat::ByteReader r(data, size);
  box.StoreWord = r.U32();
  box.count = r.U8();
  r.Skip(3);
  if (box.count > APP_MAIL_MAX) return false;
  Reader io{r};
  for (APP_MailRecord& m : box.mail) MailFields(io, m);
  r.Copy(box.read, sizeof box.read);
  if (!r.ok() || r.remaining() != 0) return false;
  *out = box;
  return true;
}

void EncodeBoard(const BoardStore& store, uint8_t out[APP_CSBOARD_INFO_SIZE]) {
  plat::ByteWriter w(out, APP_CSBOARD_INFO_SIZE);
  w.U32(store.StoreWord);
  w.U8(store.count[0]);
  w.U8(store.count[1]);
  w.Fill(0, 2);
  Writer io{w};
  for (const auto& list : store.message)
    for (const APP_CSBoardMessage& m : list) MessageFields(io, m);
}

bool DecodeBoard(const uint8_t* data, size_t size, BoardStore* out) {
  if (!data || !out || size != APP_CSBOARD_INFO_SIZE || plat::LoadBe32(data) != APP_CSBOARD_WORD) return false;
  auto decoded = std::make_unique<BoardStore>();
  BoardStore& store = *decoded;
  plat::ByteReader r(data, size);
  store.StoreWord = r.U32();
  store.count[0] = r.U8();
  store.count[1] = r.U8();
  r.Skip(2);
  if (store.count[0] > APP_CSBOARD_MAX || store.count[1] > APP_CSBOARD_MAX) return false;
  Reader io{r};
  for (auto& list : store.message)
    for (APP_CSBoardMessage& m : list) MessageFields(io, m);
  if (!r.ok() || r.remaining() != 0) return false;
  *out = store;
  return true;
}

MailBox MailSnapshot() { return Copy(g_mail_kept); }
BoardStore BoardSnapshot() { return Copy(g_board_kept); }
int MailWrites() { return Writes(g_mail_kept); }
int BoardWrites() { return Writes(g_board_kept); }

void ClearForTest() {
  Clear(g_mail_kept);
  Clear(g_board_kept);
}

}  // namespace appmail

using appmail::g_board;
using appmail::g_board_mutex;
using appmail::g_mail;
using appmail::g_mail_mutex;

extern "C" {

// ------------------------------------------------------------------ the mailbox

int Mail_CFG_Init(void) {
  bool unread = false;
  {
    std::lock_guard<std::mutex> lock(g_mail_mutex);
    if (!appmail::RestoreMailLocked()) {
      appmail::MailDefaultsLocked();
      appmail::SaveMailLocked();
      return -1;
    }
    for (unsigned i = 0; i < g_mail.count; i++) unread = unread || g_mail.read[i] == 0;
  }
  if (unread) APP_SYS_SendNotify(appmail::kUnreadMailNotice);
  return 0;
}

int Mail_CFG_RestoreInfo(void) {
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  return appmail::RestoreMailLocked() ? 0 : -1;
}

int Mail_CFG_SaveInfo(void) {
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  return appmail::SaveMailLocked();
}

int Mail_CFG_RestoreDefaultInfo(void) {
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  appmail::MailDefaultsLocked();
  return 0;
}

int Mail_CFG_GetNumberOfMail(void) {
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  return g_mail.count;
}

int Mail_CFG_SaveNewEmail(APP_MailRecord mail) {
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  if (g_mail.count >= APP_MAIL_MAX) appmail::RemoveMailLocked(1);  // the oldest makes room
  const unsigned slot = g_mail.count;
  g_mail.mail[slot] = mail;
  g_mail.read[slot] = 0;
  g_mail.count = static_cast<uint8_t>(slot + 1);
  appmail::SaveMailLocked();
  return 0;
}

int Mail_CFG_DeleteEmailByIndex(uint32_t n) {
  const unsigned number = appmail::MailNumber(n);
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  if (!appmail::Deletable(g_mail.count, number, "No Mail in Flash\n")) return -1;
  appmail::RemoveMailLocked(number);
  return 0;
}

int Mail_CFG_GetEmailByIndex(APP_MailRecord* out, uint32_t n) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  const unsigned number = appmail::MailNumber(n);
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  if (number == 0) {
    APP_TRACE(-1, "Mail Index should start from 1 not 0.(Get)\n");
    return -1;
  }
  if (number > g_mail.count) return -1;
  *out = g_mail.mail[number - 1];
  return 0;
}

int Mail_CFG_GetReadFlagByIndex(uint8_t* out, uint32_t n) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  const unsigned number = appmail::MailNumber(n);
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  if (!appmail::ValidFlagNumberLocked(number)) return -1;
  *out = g_mail.read[number - 1];
  return 0;
}

int Mail_CFG_SetReadFlag(uint32_t n, uint32_t flag) {
  const unsigned number = appmail::MailNumber(n);
  std::lock_guard<std::mutex> lock(g_mail_mutex);
  if (!appmail::ValidFlagNumberLocked(number)) return -1;
  g_mail.read[number - 1] = (flag & 0xFFu) ? 1 : 0;
  return 0;
}

// ------------------------------------------------------------------ the CS bulletin board

int CSBoard_CFG_Init(void) {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  if (appmail::RestoreBoardLocked()) return 0;
  std::memset(&g_board, 0, sizeof g_board);
  appmail::SaveBoardLocked();
  APP_TRACE(1, "Restore CS Board INFO fail!!!!!!!!!\n");
  return 0;
}

int CSBoard_CFG_RestoreInfo(void) {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  return appmail::RestoreBoardLocked() ? 0 : -1;
}

int CSBoard_CFG_SaveInfo(void) {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  return appmail::SaveBoardLocked();
}

int CSBoard_CFG_RestoreDefaultInfo(void) {
  std::lock_guard<std::mutex> lock(g_board_mutex);
  std::memset(&g_board, 0, sizeof g_board);
  return 0;
}

int CSBoard_CFG_GetNumberOfBoardInfo(uint32_t network) {
  const int list = appmail::ListOf(network);
  if (list < 0) return 0;
  std::lock_guard<std::mutex> lock(g_board_mutex);
  return g_board.count[list];
}

int CSBoard_CFG_SaveNewCSBoardInfo(const NetworkBoardInfo* board) {
  if (!board) {
    std::printf("file: %s[%d]:%s: invalid point!!\n", __FILE__, __LINE__, __func__);
    return -1;
  }
  if (board->info_num == 0) return -1;
  const int list = appmail::ListOf(board->original_network_id);
  if (list < 0) return -1;
  // The batch record holds 50 messages: a larger count keeps those, which then fill the list.
  const unsigned k = board->info_num < APP_CSBOARD_MAX ? board->info_num : APP_CSBOARD_MAX;
  std::lock_guard<std::mutex> lock(g_board_mutex);
  APP_CSBoardMessage* messages = g_board.message[list];
  unsigned c = g_board.count[list];
  APP_TRACE(1, "cur_info_num: %d, new_info_num: %d\n", static_cast<int>(c), static_cast<int>(board->info_num));
  if (c + k > APP_CSBOARD_MAX) {
    const unsigned drop = c + k - APP_CSBOARD_MAX;  // the oldest go
    for (unsigned i = drop; i < c; i++) messages[i - drop] = messages[i];
    c = APP_CSBOARD_MAX - k;
  }
  for (unsigned i = 0; i < k; i++) {
    const AribBoardEntry& in = board->InfomationData[i];
    APP_CSBoardMessage& m = messages[c + i];
    m.title_len = in.title_len < APP_CSBOARD_TITLE ? in.title_len : APP_CSBOARD_TITLE;
    m.text_len = in.text_len;  // one byte: within the 400 of the text
    static_assert(sizeof m.title == sizeof in.title && sizeof m.text == sizeof in.text, "message texts");
    std::memcpy(m.title, in.title, sizeof m.title);
    std::memcpy(m.text, in.text, sizeof m.text);
  }
  g_board.count[list] = static_cast<uint8_t>(c + k);
  APP_TRACE(1, "cur_info_num: %d\n", static_cast<int>(c + k));
  return 0;
}

int CSBoard_CFG_GetCSBoardInfo(uint32_t network, uint32_t n, APP_CSBoardMessage* out) {
  if (!out) {
    std::printf("file: %s[%d]:%s: invalid point!!\n", __FILE__, __LINE__, __func__);
    return -1;
  }
  const int list = appmail::ListOf(network);
  if (list < 0) return -1;
  std::lock_guard<std::mutex> lock(g_board_mutex);
  if (n < 1 || n > g_board.count[list]) return -1;
  *out = g_board.message[list][n - 1];
  return 0;
}

int CSBoard_CFG_DeleteCSBoardInfo(uint32_t network, uint32_t n) {
  const int list = appmail::ListOf(network);
  if (list < 0) return -1;
  std::lock_guard<std::mutex> lock(g_board_mutex);
  const unsigned count = g_board.count[list];
  APP_TRACE(1, "info num: %d\n", static_cast<int>(count));
  if (!appmail::Deletable(count, n, "No BoardInfo in Flash\n")) return -1;
  APP_CSBoardMessage* messages = g_board.message[list];
  for (unsigned i = n; i < count; i++) messages[i - 1] = messages[i];
  g_board.count[list] = static_cast<uint8_t>(count - 1);
  APP_TRACE(1, "info num: %d\n", static_cast<int>(count - 1));
  return appmail::SaveBoardLocked();
}

}  // extern "C"
