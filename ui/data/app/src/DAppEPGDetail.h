// The programme-detail screen (slot "DataEPGDetail", 1 item): an event's name, channel, date and
// time, genre, picture and sound formats, description and logo, and booking it. Call flag 1 shows
// the programme on air on the current channel (fetched at each read); call flag 3 the event the
// guide's grid picked (it writes Service_ID, Service_Index, Event_Time and Call_flag first).
#pragma once

#include "dapp.h"
#include "epg_records.h"
#include "pelo/object.h"
#include "pelo_data/DEPGDetail.h"

class DAppEPGDetail : public peloapp::Listening<DEPGDetail> {
 public:
  explicit DAppEPGDetail(peloxx::IDataSlot* slot);
  ~DAppEPGDetail() override;

  void SetInteger(int item, int field, int value) override;
  int GetInteger(int item, int field) override;
  // Texts stay valid until the next GetString of this class.
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  peloxx::IImage* GetImage(int item, int field) override;
  void SetImage(int item, int field, peloxx::IImage* image) override;
  // 0xF0000044: may the event be booked without replacing another; 0xF00000E1: book or unbook it.
  int OnEvent(unsigned int event, int* result) override;

  // A video component type to a picture-format index: 0 -> -1; 1..4 -> 0..3 (480i); 0xA1..0xA4 ->
  // 4..7 (480p); 0xB1..0xB4 -> 8..11 (1080i); 0xC1..0xC4 -> 12..15 (720p); 0xD1..0xD4 -> 16..19
  // (240p); any other -> 21.
  static int type2Int32(int componentType);
  // Days of a month (Gregorian leap years); 0 for a month outside 1..12.
  static int GetMonthdays(int year, int month);
  // The unimin of a date and time; -1 before 2000.
  static int Convert2Unimin(int year, int month, int day, int hour, int minute);

 private:
  bool IsItem(int item) { return item >= 0 && item < GetItemCount(); }
  // The programme on air: refreshes the service id and time (GetInteger) or uses them as they are
  // (GetString); 0, or the failure.
  int ReadOnAir(bool refresh, EPG_EventExtendInfo* info);
  const void* GuideString(int field, unsigned int* bytes, peloxx::TextEncoding* encoding);
  const void* OnAirString(int field, unsigned int* bytes, peloxx::TextEncoding* encoding);
  int CanBook();
  void BookOrUnbook();

  int serviceIndex_ = 6;
  int serviceId_ = 0;
  int eventTime_ = 100;
  int callFlag_ = 0;
  peloxx::PELOObjPtr<peloxx::IImage> logo_;
};
