// Fuzz target: batches of bulletin-board messages as the toolkit hands them to the store. Input: one
// byte of how many messages the list holds before (mod 51), one byte of the getters' buffer size,
// then the batch record's bytes (zero-filled beyond the input; the network forced to CS1 or CS2 when
// the first byte is odd). Whatever the count and the lengths say, the lists stay within 50 messages
// of at most 40 title and 400 text bytes, the batch's messages are the newest, and every message
// converts within the callers' buffers.
#include <unistd.h>

#include <memory>

#include "mail_internal.h"
#include "mail_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2 + sizeof(NetworkBoardInfo)) return 0;
  mailfuzz::Root("board_batch");
  appmail::ClearForTest();
  auto batch = std::make_unique<NetworkBoardInfo>();
  std::memset(batch.get(), 0, sizeof *batch);
  std::memcpy(batch.get(), data + 2, size - 2);
  if (data[0] & 1) batch->original_network_id = (data[0] & 2) ? APP_CSBOARD_CS2 : APP_CSBOARD_CS1;
  const uint32_t network = batch->original_network_id;
  const bool cs = network == APP_CSBOARD_CS1 || network == APP_CSBOARD_CS2;

  // The list's messages before the batch.
  const int before = (data[0] >> 2) % (APP_CSBOARD_MAX + 1);
  if (cs && before > 0) {
    auto earlier = std::make_unique<NetworkBoardInfo>();
    std::memset(earlier.get(), 0, sizeof *earlier);
    earlier->original_network_id = static_cast<uint16_t>(network);
    earlier->info_num = static_cast<uint16_t>(before);
    if (CSBoard_CFG_SaveNewCSBoardInfo(earlier.get()) != 0) __builtin_trap();
  }

  const int result = CSBoard_CFG_SaveNewCSBoardInfo(batch.get());
  const unsigned k = batch->info_num < APP_CSBOARD_MAX ? batch->info_num : APP_CSBOARD_MAX;
  if ((result == 0) != (cs && k > 0)) __builtin_trap();
  if (result == 0) {
    const int count = CSBoard_CFG_GetNumberOfBoardInfo(network);
    const unsigned expected = before + k > APP_CSBOARD_MAX ? APP_CSBOARD_MAX : before + k;
    if (count != static_cast<int>(expected)) __builtin_trap();
    // The batch's messages are the newest, lengths cut to their fields.
    for (unsigned i = 0; i < k; i++) {
      APP_CSBoardMessage m;
      if (CSBoard_CFG_GetCSBoardInfo(network, expected - k + 1 + i, &m) != 0) __builtin_trap();
      const AribBoardEntry& in = batch->InfomationData[i];
      if (m.title_len > APP_CSBOARD_TITLE || m.text_len > APP_CSBOARD_TEXT) __builtin_trap();
      if (m.title_len != (in.title_len < APP_CSBOARD_TITLE ? in.title_len : APP_CSBOARD_TITLE)) __builtin_trap();
      if (std::memcmp(m.title, in.title, sizeof m.title) != 0 || std::memcmp(m.text, in.text, sizeof m.text) != 0)
        __builtin_trap();
    }
  }
  mailfuzz::CheckBoardGetters(1 + data[1] % 120);
  return 0;
}
