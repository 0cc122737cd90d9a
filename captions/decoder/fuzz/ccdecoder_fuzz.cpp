// Fuzz target of the caption decoder: the input is one PES packet as the SI library hands it over.
// It goes through the checks at reception (PES header, data group) and, when taken, the decoding of
// the decode thread (management data, statements, data units, DRCS, bitmaps, the control codes of
// statement bodies), with management data in force before each packet so that statements are
// decoded too. Each packet lives in a buffer of its own size, so the sanitizers see any read past
// it; the pool and the timer queue are emptied after each one.
#include <cstdint>
#include <vector>

#include "cc_internal.h"
#include "corv_base_cc.h"
#include "quiet_neighbours.h"

namespace {

// Management data: one language (tag 0, automatic display, "jpn", format 10), no data units.
const uint8_t kManagement[] = {0x00, 0x01, 0x00, 0x6A, 0x70, 0x6E, 0xA0, 0x00, 0x00, 0x00};

void InForce(uint32_t type) {
  const CCDataGroupHeader header = {0, 0, 0, 0, sizeof kManagement};
  const uint8_t* loop = nullptr;
  uint32_t loop_length = 0;
  _CCDec_Arib_DecodeManagement(type, &header, kManagement, sizeof kManagement, &loop, &loop_length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (CcQuietSetup(), true);
  (void)ready;
  if (size < 6 || size > 0xFFFF) return 0;
  const std::vector<uint8_t> packet(data, data + size);
  const uint32_t type = packet[3] == 0xBF ? CC_TYPE_SUPERIMPOSE : CC_TYPE_CAPTION;
  InForce(type);
  uint64_t pts = 0;
  const uint8_t* group = nullptr;
  if (_Si_Arib_CheckCCPESHeader(type, packet.data(), static_cast<uint32_t>(size), &pts, &group) != CC_RESULT_OK)
    return 0;
  const uint32_t group_offset = static_cast<uint32_t>(group - packet.data());
  const uint32_t packet_end = std::min<uint32_t>(static_cast<uint32_t>(size), ((packet[4] << 8) | packet[5]) + 6u);
  if (group_offset > packet_end) return 0;
  uint64_t time = 0;
  const uint8_t* body = nullptr;
  const int checked = _SI_Arib_CheckCCPESDataGroup(type, group, packet_end - group_offset, &time, &body,
                                                   static_cast<uint32_t>(size));
  // A repeated management data group is dropped at reception: decode it all the same.
  if (checked != CC_RESULT_OK && checked != CC_ERR_SAME_MANAGEMENT) return 0;
  // As the decode thread does: the data group's own length, inside the packet.
  if (packet_end - group_offset < 5) return 0;
  const uint32_t length = ((group[3] << 8) | group[4]) + 5u;
  if (length > packet_end - group_offset) return 0;
  _CCDec_Arib_DecodeDataGroup(type, group, length, type == CC_TYPE_CAPTION ? pts : time);
  CCCom_Arib_ClearTimer(type);
  CCCom_Arib_ClearPESPtr(type);
  return 0;
}
