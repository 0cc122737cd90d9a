// The stored layout of the mailbox and the CS bulletin-board store, and their state for tests and the
// restore fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "APP_config.h"

namespace appmail {

// The mailbox in memory (host order).
struct MailBox {
  uint32_t StoreWord;
  uint8_t count;
  APP_MailRecord mail[APP_MAIL_MAX];
  uint8_t read[APP_MAIL_MAX];
};

// The board store in memory (host order); list 0 is CS1 (network 6), list 1 CS2 (network 7).
struct BoardStore {
  uint32_t StoreWord;
  uint8_t count[2];
  APP_CSBoardMessage message[2][APP_CSBOARD_MAX];
};

// The stored bytes, store word included as it is.
void EncodeMail(const MailBox& box, uint8_t out[APP_MAIL_INFO_SIZE]);
void EncodeBoard(const BoardStore& store, uint8_t out[APP_CSBOARD_INFO_SIZE]);
// A stored record: true only for exactly the record's size, the store's word and counts within
// their lists; `out` is written only then.
bool DecodeMail(const uint8_t* data, size_t size, MailBox* out);
bool DecodeBoard(const uint8_t* data, size_t size, BoardStore* out);

// Copies of the records in memory.
MailBox MailSnapshot();
BoardStore BoardSnapshot();
// Stored writes since start-up.
int MailWrites();
int BoardWrites();

// Both records back to a fresh program's (zero-filled), for tests.
void ClearForTest();

}  // namespace appmail
