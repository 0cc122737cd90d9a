// Remote-control and panel keys.
//
// Key frames from the microcontroller (through serialbridge) and from the host test link:
//   short frames (5 bytes, 6 from the microcontroller: the bridge keeps the frame's length byte)
//     'a' key number (bit 7: repeated), table selector     -> a key code
//     'x' b1 b2 b3 b4                                       -> a raw value (type 4)
//     'P' b1 b2 b3 (host only)                              -> code b1 b2 b3
//   29-byte frames
//     'a' key byte ...                                      -> table 1 entry of the whole byte
#include "Cor_Remote.h"

#include "Utility.h"
#include "app_trace.h"
#include "platform/bytes.h"

namespace inout {

namespace {

// Turns raw key frames into input events by looking key numbers up in two tables per link. The
// microcontroller tables are built here, and the host tables are a copy with some entries blanked;
// both are made once, on first use, and then shared read-only. DecodeKeyFrame picks the tables by
// link and the decoder by frame length, and the event is written through Deliver alone, so a
// rejected frame leaves it untouched. A key number without an entry still delivers an event, with
// code 0.
KeyTables MakeMcuTables() {
  KeyTables t{};
  static const struct {
    int key;
    uint32_t code;
  } kTable1[] = {
      {1, 0x100007},   {2, 0x100006},   {3, 0x100008},   {4, 0x100009},   {5, 0x10000b},   {6, 0x100016},
      {7, 0x10000f},   {16, 0x10007d},  {26, 0x10002b},  {29, 0x100017},  {30, 0x100011},  {31, 0x100082},
      {35, 0x10008d},  {36, 0x10007f},  {37, 0x100080},  {38, 0x100087},  {40, 0x100081},  {41, 0x100012},
      {42, 0x100013},  {43, 0x100014},  {44, 0x100015},  {45, 0x100022},  {46, 0x10007e},  {47, 0x100092},
      {48, 0x100084},  {49, 0x100060},  {50, 0x100094},  {51, 0x10000c},  {54, 0x100086},  {56, 0x100058},
      {57, 0x100059},  {58, 0x10005b},  {59, 0x10005a},  {60, 0x100028},  {61, 0x100090},  {62, 0x100091},
      {63, 0x100093},  {64, 0x100083},  {65, 0x100010},  {66, 0x100102},  {67, 0x100101},  {68, 0x100103},
      {69, 0x100104},  {70, 0x100105},  {76, 0x100089},  {78, 0x10008c},  {90, 0x100088},  {91, 0x10008a},
      {96, 0x10000d},  {97, 0x100085},  {101, 0x10008f}, {102, 0x10008e}, {103, 0x100061}, {107, 0x100074},
      {111, 0x101204}, {112, 0x101200}, {113, 0x101201}, {114, 0x101202}, {115, 0x101203}, {116, 0x101205},
      {117, 0x101206}, {118, 0x10008b}, {127, 0x100100},
  };
  for (const auto& e : kTable1) t.table1[e.key] = e.code;
  // Nine keys in a row take consecutive codes, from 0x100019 for key 17 to 0x100021 for key 25.
  for (int key = 17; key <= 25; key++) t.table1[key] = 0x100019 + (key - 17);

  // Fills in default codes that the list below partly replaces, so this loop has to run first. Key
  // 2 keeps 0x100202, while key 7 goes from 0x100207 to 0x100019.
  for (int n = 1; n <= 105; n++) t.table2[n] = 0x100200 + n;
  static const struct {
    int key;
    uint32_t code;
  } kTable2[] = {
      {1, 0x10001b},  {3, 0x10001e},  {5, 0x100021},  {6, 0x100022},  {7, 0x100019},  {8, 0x10001a},
      {9, 0x10001c},  {10, 0x10001d}, {11, 0x10001f}, {12, 0x100020}, {36, 0x100017}, {38, 0x10000b},
      {55, 0x10000f}, {56, 0x100103}, {57, 0x100104}, {77, 0x10008e}, {78, 0x100011}, {82, 0x100102},
      {83, 0x100101},
  };
  for (const auto& e : kTable2) t.table2[e.key] = e.code;
  return t;
}

// Starts from the microcontroller tables, so a change made there reaches the host link as well,
// except for the entries cleared here.
KeyTables MakeHostTables() {
  KeyTables t = MakeMcuTables();
  t.table1[50] = 0;
  for (int n = 86; n <= 105; n++) t.table2[n] = 0;
  return t;
}

const char* LinkName(KeyLink link) { return link == KeyLink::kMcu ? "MCU" : "Host"; }

// Returns true so that a decoder can deliver and report success in one statement.
bool Deliver(InOutEvent* event, uint32_t type, uint32_t code) {
  event->type = type;
  event->code = code;
  return true;
}

// Reads up to f[4], so the frame needs at least five bytes; a sixth is not looked at. Aging mode
// affects 'a' frames alone.
bool DecodeShort(KeyLink link, const KeyTables& tables, const uint8_t* f, bool aging, InOutEvent* event) {
  switch (f[0]) {
    case 'a': {
      // Bit 7 is the repeat mark and the rest the key number: 0x90 is key 16 repeated, which table
      // 1 turns into 0x10007d plus APP_KEY_REPEAT.
      const uint8_t key = f[1] & 0x7F;
      const bool repeated = (f[1] & 0x80) != 0;
      if (aging) {
        if (key == 0x3c) return Deliver(event, INOUT_TYPE_CODE, APP_KEY_AGING);
        INOUT_TRACE(2, "aging mode: key %d ignored\n", key);
        return false;
      }
      // A non-zero selector means table 2, whose codes go out without the repeat flag. The byte
      // 0xbc, key 60 repeated, is taken as the aging key before the lookup.
      if (f[2] != 0) {
        if (f[1] == 0xbc) return Deliver(event, INOUT_TYPE_CODE, APP_KEY_AGING);
        return Deliver(event, INOUT_TYPE_CODE, tables.table2[key]);
      }
      return Deliver(event, INOUT_TYPE_CODE, tables.table1[key] + (repeated ? APP_KEY_REPEAT : 0));
    }
    case 'x':
      return Deliver(event, INOUT_TYPE_RAW, plat::LoadBe32(f + 1));
    case 'P':
      if (link == KeyLink::kHost) {
        // Puts the three bytes together with the first as the highest: 0x10, 0x00, 0x07 gives
        // 0x100007.
        return Deliver(event, INOUT_TYPE_CODE, uint32_t(f[1]) * 65536u + uint32_t(f[2]) * 256u + f[3]);
      }
      break;
    default:
      break;
  }
  INOUT_TRACE(-1, "Unhandled %s msg type %x\n", LinkName(link), f[0]);
  return false;
}

// Has no aging parameter, so long frames decode the same way in aging mode.
bool DecodeLong(KeyLink link, const KeyTables& tables, const uint8_t* f, InOutEvent* event) {
  if (f[0] != 'a') {
    INOUT_TRACE(-1, "Unhandled %s msg type %x\n", LinkName(link), f[0]);
    return false;
  }
  if (!(f[1] & 0x80)) return Deliver(event, INOUT_TYPE_CODE, tables.table1[f[1]]);
  // A held key on a long frame: only the arrow and volume keys repeat, without the repeat flag.
  const uint32_t code = tables.table1[f[1] & 0x7F];
  // 0x81 is key 1 held and delivers 0x100007, while 0x87 is key 7 held, whose code 0x10000f is not
  // listed, and is dropped without a log line.
  switch (code) {
    case 0x100006: case 0x100007: case 0x100008: case 0x100009: case 0x100014: case 0x100015:
      return Deliver(event, INOUT_TYPE_CODE, code);
    default:
      return false;
  }
}

}  // namespace

const KeyTables& McuKeyTables() {
  static const KeyTables tables = MakeMcuTables();
  return tables;
}

const KeyTables& HostKeyTables() {
  static const KeyTables tables = MakeHostTables();
  return tables;
}

bool DecodeKeyFrame(KeyLink link, const uint8_t* frame, size_t length, bool aging, InOutEvent* event) {
  const KeyTables& tables = link == KeyLink::kMcu ? McuKeyTables() : HostKeyTables();
  // Six bytes count as a short frame from the microcontroller only; the same length from the host
  // is dropped. A null frame or event also ends in the drop below.
  const bool short_frame = length == 5 || (length == 6 && link == KeyLink::kMcu);
  if (frame && event && short_frame) return DecodeShort(link, tables, frame, aging, event);
  if (frame && event && length == 29) return DecodeLong(link, tables, frame, event);
  INOUT_TRACE(-1, "%s frame of %d bytes dropped\n", LinkName(link), static_cast<int>(length));
  return false;
}

}  // namespace inout
