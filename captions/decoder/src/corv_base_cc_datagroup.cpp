// Caption data groups: the check at reception (on the SI library's PES thread), the decoding on
// the decode thread (management data here, statements in corv_base_cc_statement), the data unit
// loop packed into one unit group of the type's pool, the DRCS and bitmap data units, and the
// presentation entry on the display timer. Every read stays inside its packet, group, loop and
// unit; every record inside its block.
#include <cstring>

#include "cc_internal.h"
#include "platform/bytes.h"

namespace {

const char kCcSource[] = "src/corv_base_cc_decode";

// Works on the six-bit group id, so the version bits must already be shifted out. Bit 0x10 has to
// be clear, while bit 0x20 is free and tells the two groups apart: 0x00 and 0x20 pass, 0x10 and
// 0x30 do not.
bool ValidGroupBits(uint8_t id) { return (id & 0x30) == 0x00 || (id & 0x30) == 0x20; }

// ------------------------------------------------------------------ DRCS and bitmap checks

bool DrcsDimension(uint8_t v) {
  // The same list serves both width and height, so a pattern may be oblong, such as 16 by 18.
  static const uint8_t kSizes[] = {8, 10, 12, 15, 16, 18, 20, 24, 30, 36};
  for (uint8_t s : kSizes)
    if (s == v) return true;
  return false;
}

// The outer mask turns a result of 4 into 0 for lengths already aligned: 5 gives 3, 8 gives 0.
uint32_t Pad4(uint32_t n) { return (4 - (n & 3)) & 3; }

// The end of a DRCS or bitmap unit's decoding: a unit that failed its checks is refused, a good one
// is copied whole into the unit group's record when it fits. Lines carry the decoder's name.
int KeepUnitRecord(const char* name, const char* what, bool failed, const uint8_t* data, uint32_t size,
                   uint8_t* record, uint32_t room, uint32_t* length) {
  // Both unit decoders set the caller's length to 0 before they get here, so a refusal leaves it
  // at 0 and the record untouched.
  if (failed) {
    CC_LOG_FN(0, name, "\"%s\" Check(%d) Error!\n", name, 16);
    return CC_ERR_INVALID_DATA;
  }
  // Must come before the copy: the record lies inside the unit group's block and room is what
  // remains of that block.
  if (size > room) {
    CC_LOG_FN(0, name, "%s record of %u bytes does not fit the unit group (%u bytes left)\n", what, size, room);
    return CC_ERR_INVALID_ARGUMENT;
  }
  std::memcpy(record, data, size);
  *length = size;
  CC_LOG_FN(7, name, "\"%s\" Success!\n", name);
  return CC_RESULT_OK;
}

}  // namespace

// ------------------------------------------------------------------ check at reception

int _SI_Arib_CheckCCPESDataGroup(uint32_t type, const uint8_t* dataGroup, uint32_t available, uint64_t* time,
                                 const uint8_t** data, uint32_t pesSize) {
  const char* name = "_SI_Arib_CheckCCPESDataGroup";
  if (!dataGroup || !time || !data) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *time = 0;
  *data = nullptr;
  // The time handed out when a group carries none of its own. CC_TIME_ON_RECEPTION is a marker,
  // not a time: _CCDec_Arib_DecodeDataGroup replaces it with the current time, and it refuses the
  // marker for captions, which is why they get 0 here.
  const uint64_t default_time = type == CC_TYPE_CAPTION ? 0 : CC_TIME_ON_RECEPTION;
  // The header takes five bytes: id with version, link number, last link number and a 16-bit size.
  // This test also keeps the later available - 5 from wrapping.
  if (available < 5) {
    CC_LOG(0, "data group header cut short: %u bytes\n", available);
    return CC_ERR_INVALID_DATA;
  }
  const uint8_t id = dataGroup[0] >> 2;
  const uint8_t number = id & 0x0F;
  // Number 0 is management data; 1 to 8 are statements, one above the language tag they belong to.
  if (number > 8) {
    CC_CHECK(0, name, 3);
    CC_LOG(0, "  Data Group ID (Type)        : 0x%2.2X\n", number);
    return CC_ERR_INVALID_DATA;
  }
  if (!ValidGroupBits(id)) {
    CC_CHECK(0, name, 4);
    CC_LOG(0, "  Data Group ID (Type)        : 0x%2.2X\n", id & 0x30);
    return CC_ERR_INVALID_DATA;
  }
  // Only a group complete in itself is accepted, so there is no reassembly of linked groups to
  // keep state for.
  if (dataGroup[1] != 0 || dataGroup[2] != 0) {
    CC_CHECK(0, name, 5);
    CC_LOG(0, "  Data Group Link Number      : 0x%2.2X\n", dataGroup[1]);
    CC_LOG(0, "  Last Data Group Link Number : 0x%2.2X\n", dataGroup[2]);
    return CC_ERR_INVALID_DATA;
  }
  // The size is big-endian and counts the bytes after the header. Refusing 0 here is what makes
  // the later read of body[0] valid.
  const uint32_t size = plat::LoadBe16(dataGroup + 3);
  if (size == 0 || size > 0x8000) {
    CC_CHECK(0, name, 6);
    CC_LOG(0, "  Data Group Size             : 0x%2.2X\n", size);
    return CC_ERR_INVALID_DATA;
  }
  if (size > available - 5) {
    CC_LOG_LIMITED(0, "data group of %u bytes runs past its packet (%u bytes left)\n", size, available - 5);
    return CC_ERR_INVALID_DATA;
  }
  const uint8_t* body = dataGroup + 5;
  bool changed = false;
  if (number == 0) {
    // Management data restarts the no-data time-out of a started type.
    if (gSelectPid[type].load() != kCcNoPid) CcTimeoutRestart(type, CcNow());
    // The exchange stores the new PES size and compares it with the previous one in a single
    // atomic step. A different size marks the management data as changed even when its group bit
    // is the same.
    if (gLastManagementPesSize[type].exchange(pesSize) != pesSize) changed = true;
  }
  // One snapshot serves the checks below, so they are made against the same management record.
  const CcManagementSnapshot m = CcManagement(type);
  if (!m.received) {
    // Until management data has been decoded, statements are turned away because their language
    // cannot be matched, and management data passes without the repeat test.
    if (number != 0) return CC_ERR_NO_MANAGEMENT;
    *time = default_time;
    *data = body;
    return CC_RESULT_OK;
  }
  if (number == 0) {
    // Drops repeats before they reach the decode thread. With 0x00 in force, another 0x00 of the
    // same PES size is a repeat; 0x20, or 0x00 with a new PES size, goes through.
    if ((id & 0x20) == (m.record.data_group_id & 0x20) && !changed) return CC_ERR_SAME_MANAGEMENT;
    *time = default_time;
    *data = body;
    return CC_RESULT_OK;
  }
  uint8_t index = 0;
  const uint32_t found = CCCom_Arib_GetLanguageIndex(type, &m.record, gCaptionLanguage[type].load(), &index);
  if (found == CC_RESULT_OK) {
    // Management decoding accepts at most two languages, so an index of 2 or more must not be used
    // on the record.
    if (index >= 2) {
      CC_LOG(1, "buffer overflow\n");
      return CC_ERR_LANGUAGE;
    }
    // Statement numbers start at 1 while tags start at 0: for tag 1 only number 2 passes.
    if (number != m.record.languages[index].language_tag + 1) return CC_ERR_OTHER_LANGUAGE;
  } else if (found == CC_ERR_LANGUAGE) {
    // The selected language is not in the management data, so the first statement group is used in
    // its place.
    if (number != 1) return CC_ERR_OTHER_LANGUAGE;
  } else {
    return CC_ERR_INVALID_DATA;
  }
  uint64_t when = default_time;
  // The top two bits say whether a time follows. Values 1 and 2 carry one; otherwise the default
  // time stays.
  const uint8_t tmd = body[0] >> 6;
  if (tmd == 1 || tmd == 2) {
    // One byte for the mode and five for the time are read below, hence six.
    if (size < 6) {
      CC_LOG_LIMITED(0, "STM cut short: data group of %u bytes\n", size);
      return CC_ERR_INVALID_DATA;
    }
    uint32_t digit[9];
    for (int i = 0; i < 9; i++) {
      // Nine decimal digits are packed two to a byte from body[1], high half first. Digit 8 is the
      // high half of body[5], whose low half is not used.
      const uint8_t byte = body[1 + i / 2];
      digit[i] = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
      if (digit[i] > 9) {
        CC_CHECK(0, name, 12);
        return CC_ERR_INVALID_DATA;
      }
    }
    const uint64_t hh = digit[0] * 10 + digit[1], mm = digit[2] * 10 + digit[3], ss = digit[4] * 10 + digit[5];
    const uint64_t ms = digit[6] * 100 + digit[7] * 10 + digit[8];
    // Converts to 90 kHz ticks, the unit of a PTS. 01:02:03.456 gives 324000000 + 10800000 +
    // 270000 + 41040 = 335111040. The sum needs 64 bits, since 14 hours already exceed 32.
    when = hh * 324000000ULL + mm * 5400000ULL + ss * 90000ULL + ms * 90ULL;
  }
  *time = when;
  *data = body;
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ decoding

int _CCDec_Arib_DecodeDataGroup(uint32_t type, const uint8_t* dataGroup, uint32_t length, uint64_t time) {
  const char* name = "_CCDec_Arib_DecodeDataGroup";
  if (!dataGroup) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (length == 0 || length > 0x8000) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // For captions a value at or above the marker cannot be a presentation time; the other type may
  // carry the marker and is then shown at once.
  if (type == CC_TYPE_CAPTION && time >= CC_TIME_ON_RECEPTION) {
    CC_CHECK(0, name, 4);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (length < 5) {
    CC_LOG_LIMITED(0, "data group of %u bytes has no header\n", length);
    return CC_ERR_INVALID_DATA;
  }
  // The header is parsed and checked again here, so this function does not depend on the check at
  // reception having run.
  CCDataGroupHeader header;
  header.data_group_id = dataGroup[0] >> 2;
  header.data_group_version = dataGroup[0] & 3;
  header.data_group_link_number = dataGroup[1];
  header.last_data_group_link_number = dataGroup[2];
  header.data_group_size = plat::LoadBe16(dataGroup + 3);
  const uint8_t number = header.data_group_id & 0x0F;
  if (number > 8) {
    CC_CHECK(0, name, 5);
    CC_LOG(0, "    Data Group (Type) : 0x%2.2X\n", number);
    return CC_ERR_INVALID_DATA;
  }
  if (!ValidGroupBits(header.data_group_id)) {
    CC_CHECK(0, name, 6);
    CC_LOG(0, "    Data Group (Group) : 0x%2.2X\n", header.data_group_id & 0x30);
    return CC_ERR_INVALID_DATA;
  }
  if (header.data_group_link_number != 0 || header.last_data_group_link_number != 0) {
    CC_CHECK(0, name, 7);
    CC_LOG(0, "    Data Group Link Number      : %u\n", header.data_group_link_number);
    CC_LOG(0, "    Last Data Group Link Number : %u\n", header.last_data_group_link_number);
    return CC_ERR_INVALID_DATA;
  }
  if (header.data_group_size == 0 || header.data_group_size > 0x8000) {
    CC_CHECK(0, name, 8);
    CC_LOG(0, "    Data Group Size : %u\n", header.data_group_size);
    return CC_ERR_INVALID_DATA;
  }
  // Bytes after the group are tolerated; only a group longer than its buffer is refused.
  if (header.data_group_size + 5u > length) {
    CC_LOG_LIMITED(0, "data group of %u bytes runs past its %u bytes\n", header.data_group_size, length - 5);
    return CC_ERR_INVALID_DATA;
  }
  const CcManagementSnapshot m = CcManagement(type);
  const bool management = number == 0;
  // Without management data there is no group in force to compare a statement with, so this has to
  // precede the clear test.
  if (!management && !m.received) return CC_ERR_NO_MANAGEMENT;

  const CCManagementRecord* record = nullptr;
  void* group = nullptr;
  uint32_t group_length = 0;
  // A statement of the group not in force clears the screen at its own time; nothing is decoded.
  const bool clear = !management && (header.data_group_id & 0x20) != (m.record.data_group_id & 0x20);
  // When clear is set, record and group stay null and the entry registered below is
  // MSGTYPE_CC_DISP_CLEAR. Example: management 0x20 in force and statement 0x01 arriving differ in
  // bit 0x20, so the screen is cleared.
  if (!clear) {
    const uint8_t* loop = nullptr;
    uint32_t loop_length = 0;
    int result;
    if (management) {
      result = _CCDec_Arib_DecodeManagement(type, &header, dataGroup + 5, header.data_group_size, &loop, &loop_length);
      if (result != CC_RESULT_OK) {
        CC_CHECK(0, name, 11);
        return result;
      }
      // Fetched only after _CCDec_Arib_DecodeManagement has committed the new record. That commit
      // stands even if the data unit loop or the timer registration fails afterwards.
      record = CcManagementRecordOf(type);
      _CCDec_Arib_NotifyLanguageTag(type);
    } else {
      result = _CCDec_Arib_DecodeStatement(type, &header, dataGroup + 5, header.data_group_size, &loop, &loop_length);
      // A statement that is not meant to be shown is a normal outcome: the caller sees success and
      // no timer entry is made.
      if (result == CC_ERR_NOT_SELECTED || result == CC_ERR_NOT_PRESENTED) return CC_RESULT_OK;
      if (result != CC_RESULT_OK) {
        CC_CHECK(0, name, 13);
        return result;
      }
    }
    // On success the block belongs to this function until it is registered, so each failure in
    // between must free it. On failure the loop decoder has already freed its own block.
    result = _CCDec_Arib_DecodeDataUnitLoop(type, loop, loop_length, &group, &group_length);
    if (result != CC_RESULT_OK) {
      CC_CHECK(0, name, 14);
      return result;
    }
  }

  struct timeval present = {0, 0};
  if (time < CC_TIME_ON_RECEPTION) {
    const int result = _CCDec_Arib_GetPresentTimeFromPTS(time, &present);
    // CC_ERR_PRESENT_NOW is not treated as a failure: the entry is still registered with the time
    // in present.
    if (result != CC_RESULT_OK && result != CC_ERR_PRESENT_NOW) {
      if (group) CCCom_Arib_FreePESPtr(type, group);
      CC_CHECK(0, name, 15);
      return result;
    }
  } else {
    present = CcNow();
  }

  int result = CC_RESULT_OK;
  int registered;
  if (clear) {
    registered = CCCom_Arib_RegistTimer(type, MSGTYPE_CC_DISP_CLEAR, nullptr, nullptr, &present);
  } else {
    CC_LOG(7, "[%4.4d] CCCom_Arib_RegistTimer (CaptionType=%s, Management=0x%8.8X, UnitGroup=%p, Time=%ld.%6.6ld)\n",
           __LINE__, CcTypeName(type), record ? 1u : 0u, group, static_cast<long>(present.tv_sec),
           static_cast<long>(present.tv_usec));
    // A null record marks a statement entry; management entries carry the record. Once
    // registration succeeds the queued entry holds the group, so nothing below may free it.
    registered = CCCom_Arib_RegistTimer(type, MSGTYPE_CC_DISP_PARSE, record, group, &present);
  }
  // A full queue drops this group but does not return yet: the timer is still armed below for
  // entries already queued, and the caller then gets CC_ERR_SMALL_ARRAY.
  if (registered == CC_ERR_TIMER_FULL) {
    if (group) CCCom_Arib_FreePESPtr(type, group);
    result = CC_ERR_SMALL_ARRAY;
  } else if (registered != CC_RESULT_OK) {
    CC_CHECK(0, name, 17);
    if (group) CCCom_Arib_FreePESPtr(type, group);
    return CC_ERR_INVALID_ARGUMENT;
  }
  CC_LOG(7, "[%4.4d] CCCom_Arib_CreateTimer (CaptionType=%s)\n", __LINE__, CcTypeName(type));
  const int armed = CCCom_Arib_CreateTimer(type);
  // An already armed head means the entry waits its turn: it is queued all the same.
  if (armed != CC_RESULT_OK && armed != CC_ERR_TIMER_ARMED) {
    CC_CHECK(7, name, 18);
    return CC_ERR_INVALID_ARGUMENT;
  }
  return result;
}

// Parses into a local record and commits it only after the languages and the loop length have
// passed, so refused data leaves the former management in force. The loop handed back points into
// data and lives no longer than that buffer.
int _CCDec_Arib_DecodeManagement(uint32_t type, const CCDataGroupHeader* header, const uint8_t* data, uint32_t size,
                                 const uint8_t** loop, uint32_t* loopLength) {
  const char* name = "_CCDec_Arib_DecodeManagement";
  if (!header || !data || !loop || !loopLength) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *loop = nullptr;
  *loopLength = 0;
  plat::ByteReader in(data, size);
  const uint8_t tmd = in.U8() >> 6;
  const uint8_t languages = in.U8();
  // The reader remembers a read past the end, so both bytes are fetched first and tested once,
  // before either value is used.
  if (!in.ok()) {
    CC_LOG(0, "management data cut short: %u bytes\n", size);
    return CC_ERR_INVALID_DATA;
  }
  // Captions must have mode 0, while the other type may have 0 or 1.
  if (type == CC_TYPE_CAPTION ? tmd != 0 : tmd > 1) {
    CC_CHECK(0, name, type == CC_TYPE_CAPTION ? 3 : 4);
    CC_LOG(0, "    TMD : 0x%2.2X\n", tmd);
    return CC_ERR_INVALID_DATA;
  }
  if (languages < 1 || languages > 2) {
    CC_CHECK(0, name, 6);
    CC_LOG(0, "    Num Languages                        : %u\n", languages);
    return CC_ERR_INVALID_DATA;
  }
  CCManagementRecord record = {};
  record.data_group_id = header->data_group_id;
  record.data_group_version = header->data_group_version;
  record.data_group_link_number = header->data_group_link_number;
  record.last_data_group_link_number = header->last_data_group_link_number;
  record.TMD = tmd;
  record.num_languages = languages;
  for (uint32_t i = 0; i < languages; i++) {
    // Each language takes five bytes: tag and DMF, three letters of the language code, then
    // format, TCS and roll-up packed into one byte.
    const uint8_t* entry = in.Bytes(5);
    if (!entry) {
      CC_LOG(0, "language %u runs past the management data\n", i);
      return CC_ERR_INVALID_DATA;
    }
    CCLanguageInfo& info = record.languages[i];
    info.language_tag = entry[0] >> 5;
    info.DMF = entry[0] & 0x0F;
    std::memcpy(info.ISO_639_language_code, entry + 1, 3);
    // The three letters come without a terminator, so one is added to make the code usable as a
    // string.
    info.ISO_639_language_code[3] = 0;
    info.format = entry[4] >> 4;
    info.TCS = (entry[4] >> 2) & 3;
    // Example for the packed byte: 0x81 gives format 8, TCS 0 and roll-up 1.
    const uint8_t rollup = entry[4] & 3;
    int check = 0;
    if (info.language_tag > 1) {
      check = 7;
      CC_CHECK(0, name, 7);
      CC_LOG(0, "    Language Tag (%u) : %u\n", i, info.language_tag);
    } else if (info.DMF != 0x0 && info.DMF != 0x2 && info.DMF != 0xA) {
      check = 8;
      CC_CHECK(0, name, 8);
      CC_LOG(0, "    DMF (%u) : 0x%2.2X\n", i, info.DMF);
    } else if (info.format < 8 || info.format > 11) {
      check = 9;
      CC_CHECK(0, name, 9);
      CC_LOG(0, "    Format (%u) : 0x%2.2X\n", i, info.format);
    } else if (info.TCS != 0) {
      check = 10;
      CC_CHECK(0, name, 10);
      CC_LOG(0, "    TCS (%u) : 0x%2.2X\n", i, info.TCS);
    }
    if (check) {
      CC_CHECK(0, name, 11);
      return CC_ERR_INVALID_DATA;
    }
    // Roll-up is kept for captions only, and values 2 and 3 fall back to 0 instead of refusing the
    // management data.
    info.rollup_mode = (type == CC_TYPE_CAPTION && rollup <= 1) ? rollup : 0;
  }
  const uint32_t loop_length = in.U24();
  if (!in.ok()) {
    CC_LOG(0, "management data cut short before its data unit loop\n");
    return CC_ERR_INVALID_DATA;
  }
  if (loop_length > 0x8000) {
    CC_CHECK(0, name, 12);
    CC_LOG(0, "    Data Unit Loop Length : %u\n", loop_length);
    return CC_ERR_INVALID_DATA;
  }
  // The loop may end before the management data does; it may not run past it.
  if (loop_length > in.remaining()) {
    CC_LOG(0, "data unit loop of %u bytes runs past the management data (%u bytes left)\n", loop_length,
           static_cast<unsigned>(in.remaining()));
    return CC_ERR_INVALID_DATA;
  }
  // The last step that changes shared state, placed after every check that can refuse the data.
  CcCommitManagement(type, record);
  *loop = in.current();
  *loopLength = loop_length;
  CC_LOG(7, "[%4.4d] _CCDec_Arib_DecodeManagement is Success!\n", __LINE__);
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ data units

int _CCDec_Arib_DecodeDataUnitLoop(uint32_t type, const uint8_t* loop, uint32_t loopLength, void** unitGroup,
                                   uint32_t* unitGroupLength) {
  const char* name = "_CCDec_Arib_DecodeDataUnitLoop";
  if (!loop || !unitGroup || !unitGroupLength) {
    CC_CHECK(0, name, 1);
    CC_LOG(0, "  DataUnitLoop    : %p\n", static_cast<const void*>(loop));
    CC_LOG(0, "  UnitGroup       : %p\n", static_cast<void*>(unitGroup));
    CC_LOG(0, "  UnitGroupLength : %p\n", static_cast<void*>(unitGroupLength));
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (loopLength > 0x8000) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  *unitGroup = nullptr;
  *unitGroupLength = 0;
  // Eight times the loop, held between 256 and 65536 bytes: 20 gives 256, 1000 gives 8000, 0x8000
  // gives 65536. The limit on loopLength above keeps the product within 32 bits.
  const uint32_t block_size = std::min<uint32_t>(std::max<uint32_t>(8 * loopLength, 256), 65536);
  void* block = nullptr;
  if (CCCom_Arib_AllocPESPtr(type, &block, block_size) != CC_RESULT_OK) return CC_ERR_INVALID_ARGUMENT;
  uint8_t* const out = static_cast<uint8_t*>(block);
  uint32_t total = 0;
  int result = CC_RESULT_OK;
  plat::ByteReader units(loop, loopLength);
  // An empty loop is valid and yields a group whose total is 0 and whose length is 4.
  while (units.remaining() > 0) {
    const uint8_t separator = units.U8();
    const uint8_t parameter = units.U8();
    const uint32_t size = units.U24();
    if (!units.ok()) {
      CC_LOG(0, "data unit header cut short by the end of the loop\n");
      result = CC_ERR_INVALID_DATA;
      break;
    }
    if (separator != 0x1F) {
      CC_CHECK(0, name, 6);
      CC_LOG(0, "    Unit Separator : %u\n", separator);
      result = CC_ERR_INVALID_DATA;
      break;
    }
    if (parameter != CC_UNIT_STATEMENT_BODY && parameter != CC_UNIT_DRCS_1BYTE && parameter != CC_UNIT_DRCS_2BYTE &&
        parameter != CC_UNIT_BITMAP) {
      CC_CHECK(0, name, 7);
      CC_LOG(0, "    Data Unit Parameter : 0x%2.2X\n", parameter);
      result = CC_ERR_INVALID_DATA;
      break;
    }
    if (size > 0x8000) {
      CC_CHECK(0, name, 8);
      CC_LOG(0, "    Data Unit Size : %u\n", size);
      result = CC_ERR_INVALID_DATA;
      break;
    }
    const uint8_t* unit = units.Bytes(size);
    // A null pointer counts as an overrun only when bytes were asked for, so a unit of size 0 is
    // not refused here.
    if (!unit && size > 0) {
      CC_LOG(0, "data unit of %u bytes runs past the loop\n", size);
      result = CC_ERR_INVALID_DATA;
      break;
    }
    // Room for the record after the group's length word and this record's header.
    const uint32_t used = 4 + total + 8;
    // Has to be tested before the subtraction below, which would otherwise wrap and claim a huge
    // room.
    if (used > block_size) {
      CC_LOG(0, "unit group of %u bytes is full\n", block_size);
      result = CC_ERR_INVALID_ARGUMENT;
      break;
    }
    uint8_t* record = out + used;
    // Goes in as the room left in the block and comes back as the number of bytes the decoder
    // wrote.
    uint32_t length = block_size - used;
    static const uint8_t kNoBytes[1] = {0};
    // The DRCS and bitmap decoders refuse a null pointer, so an empty unit gets a valid address
    // and is judged by its size instead.
    const uint8_t* bytes = unit ? unit : kNoBytes;
    switch (parameter) {
      case CC_UNIT_STATEMENT_BODY:
        result = _CCDec_Arib_DecodeStatementBody(type, bytes, size, record, &length);
        if (result != CC_RESULT_OK) CC_CHECK(0, name, 9);
        break;
      case CC_UNIT_DRCS_1BYTE:
      case CC_UNIT_DRCS_2BYTE:
        result = _CCDec_Arib_DecodeDrcsData(type, parameter == CC_UNIT_DRCS_1BYTE ? 0 : 1, bytes, size, record, &length);
        if (result != CC_RESULT_OK) CC_CHECK(0, name, parameter == CC_UNIT_DRCS_1BYTE ? 10 : 11);
        break;
      default:
        result = _CCDec_Arib_DecodeBitmapData(type, bytes, size, record, &length);
        if (result != CC_RESULT_OK) CC_CHECK(0, name, 12);
        break;
    }
    if (result != CC_RESULT_OK) break;
    const uint32_t padding = Pad4(length);
    // The decoder respected the room without padding, so the padded length is checked again before
    // the zero bytes are written.
    if (length + padding > block_size - used) {
      CC_LOG(0, "unit group of %u bytes is full\n", block_size);
      result = CC_ERR_INVALID_ARGUMENT;
      break;
    }
    // The header stores the length without padding, so whoever walks the group must round it up to
    // four. It is written only once the record is known to fit. A record of 10 bytes gets 2 of
    // padding and adds 20 to the total.
    const uint32_t header[2] = {length, parameter};
    std::memcpy(out + 4 + total, header, sizeof header);
    std::memset(record + length, 0, padding);
    total += 8 + length + padding;
  }
  // The common exit for failures inside the loop; breaking out instead of returning is what gets
  // the block freed.
  if (result != CC_RESULT_OK) {
    CC_CHECK(0, name, 13);
    CCCom_Arib_FreePESPtr(type, block);
    return result;
  }
  // The total leaves out its own four bytes: with one record of 10 bytes it is 20, and the group
  // length is 24.
  std::memcpy(out, &total, 4);
  *unitGroup = block;
  *unitGroupLength = total + 4;
  CC_LOG(7, "[%4.4d] _CCDec_Arib_DecodeDataUnitLoop is Success!\n", __LINE__);
  return CC_RESULT_OK;
}

// Walks the codes and fonts only to check them; what is kept is the unit as received, not a
// converted form. Kind 0 is the one-byte set and kind 1 the two-byte set, which differ in the
// range allowed for the first code byte.
int _CCDec_Arib_DecodeDrcsData(uint32_t type, uint32_t kind, const uint8_t* data, uint32_t size, uint8_t* record,
                               uint32_t* length) {
  const char* name = "_CCDec_Arib_DecodeDrcsData";
  if (!data || !record || !length) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  if (kind >= 2) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // Eight bytes are the least a unit can hold: the code count, three bytes for one code and four
  // for one font header.
  if (size < 8 || size > 0x8000) {
    CC_CHECK(0, name, 4);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // The same variable carries room in and length out, so the room is saved before it is cleared.
  const uint32_t room = *length;
  *length = 0;
  plat::ByteReader in(data, size);
  const uint8_t codes = in.U8();
  if (codes == 0) {
    CC_CHECK(0, name, 5);
    CC_LOG(0, "  0x%8.8X :   NumberOfCode = %d\n", 0u, codes);
    return CC_ERR_INVALID_DATA;
  }
  int check = 0;
  // Stops at the first failed check or at the end of the data. A break in the font loop leaves
  // only that loop, and this condition then ends the outer one.
  for (uint32_t c = 0; c < codes && !check && in.ok(); c++) {
    const uint32_t at = static_cast<uint32_t>(in.position());
    const uint8_t code1 = in.U8();
    const uint8_t code2 = in.U8();
    const uint8_t fonts = in.U8();
    if (!in.ok()) break;
    if (kind == 0) {
      if (code1 < 0x41 || code1 > 0x4F) check = 6;
      else if (code2 < 0x21 || code2 > 0x7E) check = 7;
    } else {
      if (code1 < 0x21 || code1 > 0x7E) check = 8;
      else if (code2 < 0x21 || code2 > 0x7E) check = 9;
    }
    if (check) {
      CC_CHECK(0, name, check);
      CC_LOG(0, "  0x%8.8X :   DrcsCode[%d]\n", at, static_cast<int>(c));
      CC_LOG(0, "  0x%8.8X :     CharacterCode = 0x%2.2X%2.2X\n", at, code1, code2);
      break;
    }
    // A code without a font has no pattern to show and refuses the whole unit.
    if (fonts == 0) {
      check = 10;
      CC_CHECK(0, name, 10);
      CC_LOG(0, "  0x%8.8X :     NumberOfFont  = %d\n", at + 2, fonts);
      break;
    }
    for (uint32_t f = 0; f < fonts; f++) {
      const uint32_t font_at = static_cast<uint32_t>(in.position());
      const uint8_t mode = in.U8() & 0x0F;
      const uint8_t depth = in.U8();
      const uint8_t width = in.U8();
      const uint8_t height = in.U8();
      if (!in.ok()) break;
      if (mode != 1) {
        check = 11;
        CC_CHECK(0, name, 11);
        CC_LOG(0, "  0x%8.8X :       Mode   = 0x%1.1X\n", font_at, mode);
      } else if (depth != 2) {
        check = 12;
        CC_CHECK(0, name, 12);
        CC_LOG(0, "  0x%8.8X :       Depth  = %d (%d + 2)\n", font_at + 1, depth + 2, depth);
      } else if (!DrcsDimension(width)) {
        check = 13;
        CC_CHECK(0, name, 13);
        CC_LOG(0, "  0x%8.8X :       Width  = %d\n", font_at + 2, width);
      } else if (!DrcsDimension(height)) {
        check = 14;
        CC_CHECK(0, name, 14);
        CC_LOG(0, "  0x%8.8X :       Height = %d\n", font_at + 3, height);
      }
      if (check) {
        CC_CHECK(0, name, 15);
        break;
      }
      // Two bits per pixel, rounded up to whole bytes: 36 by 36 takes 324 bytes, and 15 by 15 has
      // 450 bits and takes 57. A skip past the end is caught by the in.ok() tests.
      in.Skip((static_cast<uint32_t>(width) * height * 2 + 7) / 8);
    }
  }
  // Separates truncation from a failed check that was already logged. Bytes left over after the
  // last pattern are accepted and copied with the unit.
  if (!check && !in.ok()) {
    CC_LOG(0, "DRCS codes and patterns run past the data unit of %u bytes\n", size);
    check = 16;
  }
  return KeepUnitRecord(name, "DRCS", check != 0, data, size, record, room, length);
}

// Checks the PNG inside the unit chunk by chunk without unpacking it, then keeps the unit whole,
// including the bytes in front of the PNG.
int _CCDec_Arib_DecodeBitmapData(uint32_t type, const uint8_t* data, uint32_t size, uint8_t* record,
                                 uint32_t* length) {
  const char* name = "_CCDec_Arib_DecodeBitmapData";
  if (!data || !record || !length) {
    CC_CHECK(0, name, 1);
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    CC_CHECK(0, name, 2);
    return CC_ERR_INVALID_ARGUMENT;
  }
  // Five bytes are needed for the colour count at data[4].
  if (size < 5 || size > 0x8000) {
    CC_CHECK(0, name, 3);
    return CC_ERR_INVALID_ARGUMENT;
  }
  const uint32_t room = *length;
  *length = 0;
  const uint8_t colours = data[4];
  if (colours > 16) {
    CC_CHECK(0, name, 4);
    CC_LOG(0, "  0x%8.8X :     NumOfFlcColors = %u\n", 4u, colours);
    return CC_ERR_INVALID_DATA;
  }
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // One byte per colour follows the count. With 3 colours the signature starts at byte 8 and the
  // first chunk at byte 16.
  const uint32_t png = 5u + colours;
  // The size is tested first, so the comparison does not read past the unit.
  if (size < png + 8 || std::memcmp(data + png, kSignature, 8) != 0) {
    const uint8_t* s = data + png;
    if (size >= png + 8)
      CC_LOG(0, "  0x%8.8X :     Signature      = 0x%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X\n", png, s[0], s[1], s[2],
             s[3], s[4], s[5], s[6], s[7]);
    else
      CC_LOG(0, "  0x%8.8X :     Signature cut short (%u bytes)\n", png, size > png ? size - png : 0);
    return CC_ERR_INVALID_DATA;
  }
  // Held in 64 bits because a chunk length is a full 32-bit value from the stream; a narrower sum
  // could wrap back into the unit.
  uint64_t at = png + 8;
  bool first = true;
  int check = 0;
  bool complete = false;
  while (!complete && !check) {
    // A chunk's length and type take eight bytes. Running out of them before IEND means the image
    // is incomplete.
    if (at + 8 > size) {
      CC_LOG(0, "  0x%8.8X :     no IEND before the end of the data unit\n", static_cast<uint32_t>(at));
      check = 16;
      break;
    }
    const uint8_t* chunk = data + at;
    const uint32_t chunk_length = plat::LoadBe32(chunk);
    const uint8_t* body = chunk + 8;
    // Cannot wrap, because at + 8 was just found to be within size. It is what is really there, as
    // opposed to the length the chunk claims.
    const uint64_t body_room = size - (at + 8);  // chunk data bytes inside the unit
    if (std::memcmp(chunk + 4, "IHDR", 4) == 0) {
      if (!first) {
        check = 5;
        CC_CHECK(0, name, 5);
      } else if (chunk_length < 13 || body_room < 13) {
        CC_LOG(0, "  0x%8.8X :       IHDR cut short\n", static_cast<uint32_t>(at));
        check = 16;
      } else if (body[8] != 1 && body[8] != 2 && body[8] != 4 && body[8] != 8) {
        check = 6;
        CC_CHECK(0, name, 6);
        CC_LOG(0, "  0x%8.8X :         BitDepth   = %u\n", static_cast<uint32_t>(at + 16), body[8]);
      } else if (body[9] != 3) {
        check = 7;
        CC_CHECK(0, name, 7);
        CC_LOG(0, "  0x%8.8X :         ColorType  = %u\n", static_cast<uint32_t>(at + 17), body[9]);
      } else if (body[10] != 0) {
        check = 8;
        CC_CHECK(0, name, 8);
        CC_LOG(0, "  0x%8.8X :         Compression = %u\n", static_cast<uint32_t>(at + 18), body[10]);
      } else if (body[11] != 0) {
        check = 9;
        CC_CHECK(0, name, 9);
        CC_LOG(0, "  0x%8.8X :         Filtering   = %u\n", static_cast<uint32_t>(at + 19), body[11]);
      } else if (body[12] != 0) {
        check = 10;
        CC_CHECK(0, name, 10);
        CC_LOG(0, "  0x%8.8X :         Interlace   = %u\n", static_cast<uint32_t>(at + 20), body[12]);
      }
    } else if (first) {
      check = 11;
      CC_CHECK(0, name, 11);
    } else if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      // An IEND that does not end exactly with the unit is logged but not refused. The 12 covers
      // the length, type and CRC around the chunk data.
      if (at + 12 + chunk_length != size) CC_CHECK(0, name, 13);
      complete = true;
    } else if (chunk[4] == 'I') {
      if (chunk_length < 2 || body_room < 2) {
        CC_LOG(0, "  0x%8.8X :       %c%c%c%c cut short\n", static_cast<uint32_t>(at), chunk[4], chunk[5], chunk[6],
               chunk[7]);
        check = 16;
      } else {
        const uint8_t cmf = body[0], flg = body[1];
        // Tests the two-byte zlib header: method 8, the 32 KB window, and a 16-bit value divisible
        // by 31. 0x78 0x9C passes, since 0x789C is 30876, or 31 times 996.
        if ((cmf >> 4) != 7 || (cmf & 0x0F) != 8 || ((cmf << 8) | flg) % 31 != 0) {
          check = 14;
          CC_CHECK(0, name, 14);
          const uint32_t where = static_cast<uint32_t>(at + 8);
          CC_LOG(0, "  0x%8.8X :         CMF        = 0x%2.2X\n", where, cmf);
          CC_LOG(0, "                         CINFO    = 0x%1.1X\n", cmf >> 4);
          CC_LOG(0, "                         CM       = 0x%1.1X\n", cmf & 0x0F);
          CC_LOG(0, "  0x%8.8X :         FLG        = 0x%2.2X\n", where + 1, flg);
          CC_LOG(0, "                         FLEVEL   = 0x%1.1X\n", flg >> 6);
          CC_LOG(0, "                         FDICT    = 0x%1.1X\n", (flg >> 5) & 1);
          CC_LOG(0, "                         FCHECK   = 0x%1.1X\n", flg & 0x1F);
        }
      }
    }
    if (check || complete) break;
    first = false;
    // Steps over length, type, data and CRC: an IHDR of 13 bytes at 16 puts the next chunk at 41.
    // The step is at least 12, so the loop must end.
    at += 12 + static_cast<uint64_t>(chunk_length);
  }
  return KeepUnitRecord(name, "bitmap", check != 0, data, size, record, room, length);
}
