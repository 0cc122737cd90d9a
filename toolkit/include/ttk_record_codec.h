// The stored forms of the toolkit's date-time and channel records, for every store that keeps
// them (the toolkit's own and the application's): big-endian field by field, never the structs'
// bytes. A date-time is 8 bytes (year, month, day, week, hour, minute, second); a channel record
// 24 (type, service type, three-digit number, branch, byte 11, TS id, half word 14, programme
// index, extension).
#pragma once

#include "corv_ttk.h"
#include "platform/bytes.h"

namespace ttk {

inline void PutDateTime(plat::ByteWriter& w, const AribDateTime& t) {
  w.U16(t.year);
  w.U8(t.month);
  w.U8(t.day);
  w.U8(t.week);
  w.U8(t.hour);
  w.U8(t.min);
  w.U8(t.sec);
}

inline AribDateTime GetDateTime(plat::ByteReader& r) {
  AribDateTime t{};
  t.year = r.U16();
  t.month = r.U8();
  t.day = r.U8();
  t.week = r.U8();
  t.hour = r.U8();
  t.min = r.U8();
  t.sec = r.U8();
  return t;
}

inline void PutChanStruct(plat::ByteWriter& w, const TTK_ChanStruct& c) {
  w.U32(c.ChanType);
  w.U32(c.serviceType);
  w.U16(c.chan_3digit_num);
  w.U8(c.branch_num);
  w.U8(c.byte11);
  w.U16(c.tsid);
  w.U16(c.half14);
  w.U32(c.ProgIndex);
  w.U32(c.ChanExt);
}

inline TTK_ChanStruct GetChanStruct(plat::ByteReader& r) {
  TTK_ChanStruct c{};
  c.ChanType = r.U32();
  c.serviceType = r.U32();
  c.chan_3digit_num = r.U16();
  c.branch_num = r.U8();
  c.byte11 = r.U8();
  c.tsid = r.U16();
  c.half14 = r.U16();
  c.ProgIndex = r.U32();
  c.ChanExt = r.U32();
  return c;
}

}  // namespace ttk
