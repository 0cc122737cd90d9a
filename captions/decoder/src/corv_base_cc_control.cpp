// The control decoders of the 8-unit code: one C0 function (escape sequences included), one C1
// function, or one CSI control sequence becomes a fixed control entry, the form the display side
// executes. Which functions are accepted, in which parameter forms and ranges, is this set's own;
// nothing is read beyond the body and no entry is written beyond the room offered.
#include <cstring>

#include "cc_internal.h"

namespace {

// Turns the control at the front of a caption body into one id word followed by its parameter
// words. The three decoders share a path: Arguments checks the pointers, type and sizes, a switch
// on the control or final byte checks the parameters, and Output writes the entry. The size
// arguments work both ways: body bytes and room on entry, bytes consumed and bytes written on
// return. Once the arguments have passed, a refusal leaves both at 0, so a caller must look at the
// result before it advances.
const char kCcSource[] = "src/corv_base_cc_decode";

constexpr uint32_t kMaxCode = 32768;

// The checks every decoder makes first; the sizes are cleared after them.
struct Args {
  uint32_t avail = 0;  // body bytes from the control byte on
  uint32_t room = 0;   // bytes for the entry
};
// On failure the caller's sizes stay as they came. On success they are saved in args and set to 0,
// so a later refusal reports nothing consumed and nothing written. The C0 decoder passes log as
// false and fails without a message.
int Arguments(const char* name, bool log, uint32_t type, const uint8_t* code, uint32_t* code_size, uint32_t* control,
              uint32_t* control_size, Args* args) {
  if (!code || !code_size || !control || !control_size) {
    if (log)
      CC_LOG_FN(0, name, "in_Code=%p inout_CodeSize=%p out_Control=%p inout_ControlSize=%p\n",
                static_cast<const void*>(code), static_cast<void*>(code_size), static_cast<void*>(control),
                static_cast<void*>(control_size));
    return CC_ERR_NULL_POINTER;
  }
  if (!CcValidType(type)) {
    if (log) CC_LOG_FN(0, name, "CCType=%d\n", static_cast<int>(type));
    return CC_ERR_INVALID_ARGUMENT;
  }
  // This ensures one body byte, so the decoders read the control byte without a further test.
  // Later bytes have to be tested against avail.
  if (*code_size == 0 || *code_size > kMaxCode || *control_size == 0) {
    if (log)
      CC_LOG_FN(0, name, "inout_CodeSize=%ld inout_ControlSize=%ld\n", static_cast<long>(*code_size),
                static_cast<long>(*control_size));
    return CC_ERR_INVALID_ARGUMENT;
  }
  args->avail = *code_size;
  args->room = *control_size;
  *code_size = 0;
  *control_size = 0;
  return CC_RESULT_OK;
}

// Writes one entry (the id's parameter count of words from `params`) when it fits the room.
struct Output {
  const char* name;
  bool log;
  uint32_t* control;
  uint32_t room;
  uint32_t* control_size;
  uint32_t* code_size;

  int Put(uint32_t id, const uint32_t* params, uint32_t consumed) {
    // The room is compared before the first write, so an entry is written whole or not at all. An
    // id with two parameters fills three words.
    const uint32_t size = CC_CONTROL_ENTRY_SIZE(id);
    if (size > room) {
      if (log)
        CC_LOG_FN(0, name, "Output Data Size Check Error! sizeof(ControlId)=%d ControlDataSize=%ld ControlSize=%ld\n", 4,
                  static_cast<long>(size - 4), static_cast<long>(room));
      return CC_ERR_INVALID_DATA;
    }
    control[0] = id;
    // The id sets the count, so params must hold at least that many words. The ids here show it in
    // their top byte, as 0x021C0000 does for the two of APS.
    for (uint32_t i = 0; i < CC_CONTROL_PARAMS(id); i++) control[1 + i] = params[i];
    *control_size = size;
    *code_size = consumed;
    return CC_RESULT_OK;
  }
  // A control that is consumed and leaves no entry.
  int None(uint32_t consumed) {
    *code_size = consumed;
    // *control_size keeps the 0 stored by Arguments, which tells the caller that the control was
    // accepted without an entry.
    return CC_RESULT_OK;
  }
  // A refusal: its own message (when given), then "Function Error!".
  int Refuse() {
    if (log) CC_LOG_FN(0, name, "Function Error!\n");
    return CC_ERR_INVALID_DATA;
  }
};

bool InRange(uint8_t v, uint8_t low, uint8_t high) { return v >= low && v <= high; }

}  // namespace

int _CCDec_Arib_DecodeC0Control(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize, uint32_t* out_Control,
                                uint32_t* inout_ControlSize) {
  Args a;
  const int checked = Arguments("_CCDec_Arib_DecodeC0Control", false, type, in_Code, inout_CodeSize, out_Control,
                                inout_ControlSize, &a);
  if (checked != CC_RESULT_OK) return checked;
  Output out{"_CCDec_Arib_DecodeC0Control", false, out_Control, a.room, inout_ControlSize, inout_CodeSize};
  const uint8_t* c = in_Code;
  const uint8_t byte = c[0];
  uint32_t p[2] = {0, 0};
  switch (byte) {
    case 0x00: return out.None(1);  // NUL
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
      // APB, APF, APD, APU, CS, APR, LS1, LS0
      return out.Put(static_cast<uint32_t>(byte) << 16, p, 1);
    case 0x16:  // PAPF
      if (a.avail < 2 || !InRange(c[1], 0x40, 0x7F)) return CC_ERR_INVALID_DATA;
      // Parameters arrive as 0x40 to 0x7F and the mask leaves 0 to 63: 0x45 becomes 5.
      p[0] = c[1] & 0x3F;
      return out.Put(0x01160000, p, 2);
    case 0x1C:  // APS
      if (a.avail < 3 || !InRange(c[1], 0x40, 0x7F) || !InRange(c[2], 0x40, 0x7F)) return CC_ERR_INVALID_DATA;
      p[0] = c[1] & 0x3F;
      p[1] = c[2] & 0x3F;
      return out.Put(0x021C0000, p, 3);
    case 0x1B: {  // ESC
      if (a.avail < 2) return CC_ERR_INVALID_DATA;
      const uint8_t second = c[1];
      // These shifts end after two bytes, and the second byte becomes part of the id: 0x6E gives
      // 0x001B6E00 with no parameters.
      if (second == 0x6E || second == 0x6F || second == 0x7E || second == 0x7D || second == 0x7C)
        return out.Put(0x001B0000u | (static_cast<uint32_t>(second) << 8), p, 2);  // LS2, LS3, LS1R, LS2R, LS3R
      if (!InRange(second, 0x20, 0x2F)) return CC_ERR_INVALID_DATA;
      // Designation: intermediate bytes up to the final byte F.
      uint32_t f = 2;
      while (f < a.avail && InRange(c[f], 0x20, 0x2F)) f++;
      // The final byte has to lie inside the body, since c[f] is read below.
      if (f >= a.avail) return CC_ERR_INVALID_DATA;
      const bool two_byte = second == 0x24;
      // The selector 0x28 to 0x2B names G0 to G3. A two-byte set may leave it out, with the final
      // byte right after 0x24, and then goes to G0.
      const uint8_t selector = two_byte ? (f == 2 ? 0x28 : c[2]) : second;
      if (!InRange(selector, 0x28, 0x2B)) return CC_ERR_INVALID_DATA;
      // The set number is the final byte plus 0x100 for a two-byte set and 0x200 when 0x20 stands
      // just before it. ESC 0x24 0x42 gives 0x142, and ESC 0x28 0x20 0x41 gives 0x241. As f is at
      // least 2, c[f - 1] is within the sequence.
      uint32_t set = c[f] + (two_byte ? 0x100u : 0u) + (c[f - 1] == 0x20 ? 0x200u : 0u);
      if (set == 0x270) set = CC_SET_MACRO;  // the macro set, as both sides know it
      p[0] = selector;
      p[1] = set;
      return out.Put(0x021B0000, p, f + 1);
    }
    default: return CC_ERR_INVALID_DATA;
  }
}

int _CCDec_Arib_DecodeC1Control(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize, uint32_t* out_Control,
                                uint32_t* inout_ControlSize) {
  const char* name = "_CCDec_Arib_DecodeC1Control";
  Args a;
  const int checked = Arguments(name, true, type, in_Code, inout_CodeSize, out_Control, inout_ControlSize, &a);
  if (checked != CC_RESULT_OK) return checked;
  Output out{name, true, out_Control, a.room, inout_ControlSize, inout_CodeSize};
  const uint8_t* c = in_Code;
  const uint8_t byte = c[0];
  uint32_t p[1] = {0};
  // Parameter bytes that would lie beyond the body.
  auto cut = [&](uint32_t need) {
    // The count includes the control byte, so cut(2) must come before c[1] is read and cut(3)
    // before c[2].
    if (a.avail >= need) return false;
    CC_LOG(0, "C1 control 0x%02x cut short by the end of the body\n", byte);
    return true;
  };
  if (InRange(byte, 0x80, 0x8A) || byte == 0x99 || byte == 0x9A)  // colours, SSZ, MSZ, NSZ, SPL, STL
    return out.Put(static_cast<uint32_t>(byte) << 16, p, 1);
  switch (byte) {
    case 0x8B:  // SZX
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (c[1] != 0x41 && c[1] != 0x44 && c[1] != 0x45) {
        CC_LOG(0, "SZX Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      p[0] = c[1];
      return out.Put(0x018B0000, p, 2);
    case 0x90:  // COL
      if (cut(2)) return CC_ERR_INVALID_DATA;
      // 0x20 announces a palette number in the next byte. 0x90 0x20 0x43 gives id 0x01900001 with
      // palette 3; the low bit of the id tells it from the colour form.
      if (c[1] == 0x20) {
        if (cut(3)) return CC_ERR_INVALID_DATA;
        if (!InRange(c[2], 0x40, 0x47)) {
          CC_LOG(0, "COL Palette Number Error! P2=0x%02x\n", c[2]);
          return out.Refuse();
        }
        p[0] = c[2] & 0x3F;
        return out.Put(0x01900001, p, 3);
      }
      // The range test below would refuse these values too; this one gives them their own message.
      if (InRange(c[1], 0x40, 0x47)) {
        CC_LOG(0, "COL Fore Color Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      if (!InRange(c[1], 0x48, 0x7F)) {
        CC_LOG(0, "COL Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      p[0] = c[1];
      return out.Put(0x01900000, p, 2);
    case 0x91:  // FLC
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (c[1] != 0x40 && c[1] != 0x4F) {
        CC_LOG(0, "FLC Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      p[0] = c[1];
      return out.Put(0x01910000, p, 2);
    // CDC, like WMM and MACRO below, is refused on the control byte alone, before its parameters
    // are looked at.
    case 0x92:
      CC_LOG(0, "CDC Error!\n");
      return out.Refuse();
    case 0x93:  // POL
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (c[1] != 0x40 && c[1] != 0x41) {
        CC_LOG(0, "POL Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      p[0] = c[1];
      return out.Put(0x01930000, p, 2);
    case 0x94:
      CC_LOG(0, "WMM Error!\n");
      return out.Refuse();
    case 0x95:
      CC_LOG(0, "MACRO Error!\n");
      return out.Refuse();
    case 0x97:  // HLC
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (!InRange(c[1], 0x40, 0x4F)) {
        CC_LOG(0, "HLC Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      p[0] = c[1];
      return out.Put(0x01970000, p, 2);
    case 0x98:  // RPC
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (!InRange(c[1], 0x40, 0x7F)) {
        CC_LOG(0, "RPC Repeat Number Error!(1) P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      // 0x40 gives the repeat number 0, which still goes out as an entry.
      p[0] = c[1] & 0x3F;
      return out.Put(0x01980000, p, 2);
    case 0x9D:  // TIME, the wait form only
      if (cut(2)) return CC_ERR_INVALID_DATA;
      if (c[1] != 0x20) {
        CC_LOG(0, "TIME Error! P1=0x%02x\n", c[1]);
        return out.Refuse();
      }
      if (cut(3)) return CC_ERR_INVALID_DATA;
      if (!InRange(c[2], 0x40, 0x7F)) {
        CC_LOG(0, "TIME Wait Time Error!(1) P2=0x%02x\n", c[2]);
        return out.Refuse();
      }
      p[0] = c[2] & 0x3F;
      // A wait of 0 is consumed, all three bytes, without an entry. A last byte of 0x4A gives an
      // entry with 10.
      if (p[0] == 0) return out.None(3);
      return out.Put(0x019D0000, p, 3);
    default:
      CC_LOG(0, "C1 Control Code Error! C1=0x%02x\n", byte);
      return out.Refuse();
  }
}

int _CCDec_Arib_DecodeCsiControl(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize,
                                 uint32_t* out_Control, uint32_t* inout_ControlSize) {
  const char* name = "_CCDec_Arib_DecodeCsiControl";
  Args a;
  const int checked = Arguments(name, true, type, in_Code, inout_CodeSize, out_Control, inout_ControlSize, &a);
  if (checked != CC_RESULT_OK) return checked;
  Output out{name, true, out_Control, a.room, inout_ControlSize, inout_CodeSize};
  const uint8_t* c = in_Code;
  uint32_t params[4] = {0, 0, 0, 0};
  uint32_t count = 0;
  uint32_t number = 0;
  uint32_t i = 1;
  uint8_t final_byte = 0;
  // Final bytes are 0x40 to 0x6F. A byte from 0x70 up ends in the parameter error below.
  auto is_final = [](uint8_t b) { return (b >> 4) >= 4 && (b >> 4) <= 6; };
  while (i < a.avail) {
    const uint8_t b = c[i++];
    if (is_final(b)) {
      final_byte = b;
      break;
    }
    if (InRange(b, 0x30, 0x39)) {
      number = number * 10 + (b - 0x30u);
      CC_LOG(7, "P=0x%02x TempBuff=%d\n", b, static_cast<int>(number));
    } else if (b == 0x3B || b == 0x20) {
      // params has four places, so a fifth separator ends decoding before the write, with
      // CC_ERR_NULL_POINTER and not through Refuse.
      if (count == 4) {
        CC_LOG(2, "buffer overflow\n");
        return CC_ERR_NULL_POINTER;
      }
      CC_LOG(7, "I=0x%02x TempBuff=%d\n", b, static_cast<int>(number));
      CC_LOG(7, "ControlData[%ld]=%d\n", static_cast<long>(count), static_cast<int>(number));
      // A number is stored when 0x3B or 0x20 follows it, so digits directly before the final byte
      // are not used. After CSI, the bytes 0x33 0x36 0x3B 0x33 0x36 0x20 0x57 give 36 and 36 for
      // SSM.
      params[count++] = number;
      number = 0;
    } else {
      CC_LOG(0, "CSI Parameter Code Error! Param=0x%02x\n", b);
      return out.Refuse();
    }
  }
  // final_byte is still 0 only when the bytes ran out, as no final byte is 0. The result is
  // CC_RESULT_OK if the entry fits, with the rest of the body consumed.
  if (!final_byte) return out.Put(0, params, a.avail);  // cut short: an empty entry ends the body
  const uint32_t consumed = i;
  uint32_t id = 0;
  // Cases without a test leave this true and pass their values on as read. Parameters that were
  // not sent count as 0, so an SWF without one is refused, 0 being below 7.
  bool accepted = true;
  switch (final_byte) {
    case 0x53: id = 0x019B5300; accepted = params[0] >= 7 && params[0] <= 10; break;   // SWF
    case 0x56: id = 0x029B5600; break;                                                // SDF
    case 0x57:                                                                         // SSM
      id = 0x029B5700;
      // Both values must be equal and in the list: 36 and 36 pass, 36 and 24 do not.
      accepted = params[0] == params[1] && (params[0] == 16 || params[0] == 20 || params[0] == 24 ||
                                            params[0] == 30 || params[0] == 36);
      break;
    case 0x58: id = 0x019B5800; break;                                                // SHS
    case 0x59: id = 0x019B5900; break;                                                // SVS
    case 0x5F: id = 0x029B5F00; break;                                                // SDP
    case 0x61: id = 0x029B6100; break;                                                // ACPS
    case 0x63: id = 0x029B6300; accepted = params[0] <= 1 && params[1] < 128; break;  // ORN
    case 0x67: id = 0x029B6700; accepted = params[0] < 5; break;                      // SCR
    case 0x68: id = 0x019B6800; accepted = params[0] < 14; break;                     // PRA
    case 0x6E: id = 0x019B6E00; accepted = params[0] < 128; break;                    // RCS
    default: {
      // The table only chooses the log text; a final byte that reaches this branch is refused
      // whether it is listed or not.
      static const struct {
        uint8_t f;
        const char* text;
      } kRefused[] = {{0x42, "GSM Error!\n"}, {0x54, "CCC Error!\n"}, {0x5B, "PLD Error!\n"}, {0x5C, "PLU Error!\n"},
                      {0x5D, "GAA Error!\n"}, {0x5E, "SRC Error!\n"}, {0x62, "TCC Error!\n"}, {0x64, "MDF Error!\n"},
                      {0x65, "CFS Error!\n"}, {0x66, "XCS Error!\n"}, {0x69, "ACS Error!\n"}, {0x6F, "SCS Error!\n"}};
      const char* text = nullptr;
      for (const auto& r : kRefused)
        if (r.f == final_byte) text = r.text;
      if (text) CC_LOG(0, "%s", text);
      else CC_LOG(0, "CSI End Code Error! F=0x%02x\n", final_byte);
      return out.Refuse();
    }
  }
  if (!accepted) return out.Refuse();
  // The id decides how many values are written, not the number received: SWF writes params[0]
  // alone even if more were sent.
  return out.Put(id, params, consumed);
}
