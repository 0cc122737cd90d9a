// Seeds of the mailbox and bulletin-board targets, one folder each: stored files as the stores
// write them (whole, selector 0) and their damaged forms (a count beyond the list, a foreign store
// word, one byte short), short overlays of a well-formed file (selector 1), and batches as the
// toolkit delivers them (a few messages with broadcast text, a full batch, hostile counts and
// lengths).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "APP_config.h"
#include "mail_internal.h"
#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Seed(uint8_t selector, const Bytes& record) {
  Bytes out = {selector, 'C', 'F', 'G', 1};
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

// "お知らせ" and "受信機" in the ARIB 8-unit coding's default state (hiragana in GR, kanji in GL).
const uint8_t kTitle[] = {0xAA, 0xC3, 0xE9, 0xBB};
const uint8_t kText[] = {0x3C, 0x75, 0x3F, 0x2E, 0x35, 0x21};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  for (const char* sub : {"/mail", "/board", "/batch"}) ::mkdir((dir + sub).c_str(), 0755);
  bool ok = true;

  // ---- mailbox
  auto box = std::make_unique<appmail::MailBox>();
  std::memset(box.get(), 0, sizeof *box);
  box->StoreWord = APP_MAIL_WORD;
  box->count = 3;
  for (int i = 0; i < 3; i++) {
    APP_MailRecord& m = box->mail[i];
    m.year = 2011;
    m.month = 6;
    m.day = static_cast<uint8_t>(1 + i);
    const char text[] = "\xa5\xbd\xa5\xd5\xa5\xc8\xa4\xce\xb9\xb9\xbf\xb7";  // EUC-JP
    m.length = sizeof text - 1;
    std::memcpy(m.text, text, sizeof text - 1);
  }
  box->read[0] = 1;
  Bytes mail(APP_MAIL_INFO_SIZE);
  appmail::EncodeMail(*box, mail.data());
  ok &= tvtest::PutFile(dir + "/mail/stored", Seed(0, mail));
  Bytes over = Seed(0, mail);
  over[5 + 4] = 41;
  ok &= tvtest::PutFile(dir + "/mail/count41", over);
  over = Seed(0, mail);
  over[5] = 0x69;
  ok &= tvtest::PutFile(dir + "/mail/foreign_word", over);
  over = Seed(0, mail);
  over.pop_back();
  ok &= tvtest::PutFile(dir + "/mail/short", over);
  // Overlay: count 2, mail 1's header and a text without a zero byte before the next mail.
  Bytes overlay = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0x07, 0xdb, 6, 1, 9, 0, 0, 0, 0, 0, 0x08, 0};
  overlay.resize(overlay.size() + 2048, 0xA4);
  ok &= tvtest::PutFile(dir + "/mail/overlay", overlay);

  // ---- board
  auto store = std::make_unique<appmail::BoardStore>();
  std::memset(store.get(), 0, sizeof *store);
  store->StoreWord = APP_CSBOARD_WORD;
  store->count[0] = 2;
  store->count[1] = 1;
  for (auto* m : {&store->message[0][0], &store->message[0][1], &store->message[1][0]}) {
    m->title_len = sizeof kTitle;
    m->text_len = sizeof kText;
    std::memcpy(m->title, kTitle, sizeof kTitle);
    std::memcpy(m->text, kText, sizeof kText);
  }
  Bytes board(APP_CSBOARD_INFO_SIZE);
  appmail::EncodeBoard(*store, board.data());
  ok &= tvtest::PutFile(dir + "/board/stored", Seed(0, board));
  over = Seed(0, board);
  over[5 + 4] = 51;
  ok &= tvtest::PutFile(dir + "/board/count51", over);
  over = Seed(0, board);
  over.pop_back();
  ok &= tvtest::PutFile(dir + "/board/short", over);
  // Overlay: one CS1 message whose lengths run past its title and text.
  Bytes board_overlay = {1, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0x10, 0};
  board_overlay.insert(board_overlay.end(), kTitle, kTitle + sizeof kTitle);
  ok &= tvtest::PutFile(dir + "/board/overlay", board_overlay);

  // ---- batches: [before and selector] [buffer size] [record bytes]
  auto batch = std::make_unique<NetworkBoardInfo>();
  std::memset(batch.get(), 0, sizeof *batch);
  batch->original_network_id = APP_CSBOARD_CS1;
  batch->info_num = 3;
  for (int i = 0; i < 3; i++) {
    AribBoardEntry& e = batch->InfomationData[i];
    e.title_len = sizeof kTitle;
    e.text_len = sizeof kText;
    std::memcpy(e.title, kTitle, sizeof kTitle);
    std::memcpy(e.text, kText, sizeof kText);
  }
  auto put_batch = [&](const char* name, uint8_t first, uint8_t capacity, size_t bytes) {
    Bytes out = {first, capacity};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(batch.get());
    out.insert(out.end(), raw, raw + bytes);
    return tvtest::PutFile(dir + "/batch/" + name, out);
  };
  const size_t three = offsetof(NetworkBoardInfo, InfomationData) + 3 * sizeof(AribBoardEntry);
  ok &= put_batch("three_on_45", 45 << 2, 20, three);
  ok &= put_batch("three_cs2", (10 << 2) | 3, 7, three);
  batch->info_num = 0xFFFF;
  batch->InfomationData[0].title_len = 255;
  batch->InfomationData[1].text_len = 255;
  ok &= put_batch("hostile_count", 20 << 2, 100, sizeof *batch);
  batch->original_network_id = 5;
  ok &= put_batch("network5", 0, 50, three);
  return ok ? 0 : 1;
}
