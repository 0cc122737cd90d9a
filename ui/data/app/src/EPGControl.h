// The programme guide's grid: services side by side as columns, time running downwards over six
// hours, one event cell per programme, with focus, pop-up and booking marks. The user control the
// application's factory hands to the engine; it reads the application's EPG page store and draws
// through the animations 112 (cell, pop-up), 115 (booking bar) and 117 (booking icon) of the UI
// description, on its own control's layer. Main thread only.
//
// Files by concern: EPGControl_model.cpp (object, page, event cache, time arithmetic),
// EPGControl_cells.cpp (cells, focus, booking marks), EPGControl_keys.cpp (commands and keys),
// EPGControl_clock.cpp (clock, application events, end of life), EPGControl_labels.cpp (hour,
// date, time, title and heading slots).
//
// Choices where the page store leaves the grid alone:
// - A column count outside 3..6 (the cache has 6 columns; the column scroll re-reads 3) is clamped
//   into 3..6 by the constructor; the blue key takes only 3 or 6.
// - A service count of 0 or less (no page, or a network without services) maps every column to
//   service 0 and divides nothing; the cache stays empty and moves across services do nothing.
// - Up on the first event of a column that finds no cached event before it keeps the focus time.
// - Counts of neighbouring services sharing an event are cut to the 5 other columns a page can
//   show, so a damaged record cannot steer the focus or a cell off the page.
#pragma once

#include <cstdint>

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/osd.h"
#include "app_neighbours.h"

// The stopwatch of the grid's slow steps (one static): prints the start and the milliseconds used.
void SAVE_CUR_TIME(const char* name);
void CALC_USED_TIME(const char* name);

class EPGControl : public peloxx::UserObject<peloxx::IUserControl>, public peloxx::IEventListener {
 public:
  static constexpr int PageServiceCount = 6;
  static constexpr int kMaxEventsPerColumn = 36;
  static constexpr int kSpareEvents = 5;
  static constexpr int kGridWidth = 900;
  static constexpr int kGridHeight = 410;
  static constexpr int kPageMinutes = 360;
  static constexpr unsigned kCellAnimation = 112;
  static constexpr unsigned kBookBarAnimation = 115;
  static constexpr unsigned kBookIconAnimation = 117;
  static constexpr int kDateLabels = 8;
  static constexpr int kLastDay = 7;

  struct ColorType {
    unsigned char c[4];
  };

  struct Event {
    int start_unimin = 0;
    int duration = 0;
    int service_id = 0;
    int booked = 0;
    int no_info = 0;
    peloxx::PELOObjPtr<peloxx::IAnimation> anim;
  };

  struct EPGPageInfo {
    int start_hour = 0;
    int start_hour_unimin = 0;
    int hour_num = 0;
    int day_idx = 0;
    int service_num = 0;
    int first_ser_idx = 0;
    int open_hour = 0;
    int open_hour_umimin = 0;
  };

  // What the grid reads of one page-store event record.
  struct Record {
    int service_id = 0;
    int genre = 0;
    int start_unimin = 0;
    int duration = 0;  // minutes
    int end_unimin = 0;
    int refer_before = 0;  // neighbouring services to the left sharing the event (cut to 5)
    int refer_after = 0;   // and to the right
    const unsigned char* name = nullptr;  // ARIB 8-unit code, inside the control's last read record
    int name_length = 0;
    const unsigned char* description = nullptr;
    int description_length = 0;
  };

  // What the grid reads of one service of the page store's list.
  struct ServiceHeading {
    int service_id = 0;
    int three_digit = 0;
    int remote_key = 0;
    const char* name = "";  // EUC-JP, or the application's own text when name_made_here
    int name_length = 0;
    bool name_made_here = false;
    const unsigned char* logo = nullptr;  // width x height palette indexes
    int logo_width = 0;
    int logo_height = 0;
    const unsigned char* palette = nullptr;  // 256 entries of 4 bytes
  };

  EPGControl(peloxx::IOSD* osd, int Hour_Num, int Service_Num);

  // One count for both faces.
  int Hold() override { return UserObject::Hold(); }
  int Release() override { return UserObject::Release(); }

  bool OnFocus(peloxx::IControl*) override { return false; }
  bool OnBlur(peloxx::IControl*) override { return false; }
  bool OnSelect(peloxx::IControl*) override { return false; }
  bool OnDeselect(peloxx::IControl*) override { return false; }
  bool OnSink(peloxx::IControl*) override { return false; }
  bool OnRise(peloxx::IControl*) override { return false; }
  bool OnHighlight(peloxx::IControl*) override { return false; }
  bool OnDarken(peloxx::IControl*) override { return false; }
  bool OnActivate(peloxx::IControl*) override { return false; }
  bool OnDeactivate(peloxx::IControl*) override { return false; }
  bool OnEnter(peloxx::IControl*) override { return false; }
  bool OnLeave(peloxx::IControl*) override { return false; }
  bool OnCommand(peloxx::IControl* control, peloxx::ControlCommand cmd) override;
  void OnCreate(peloxx::IControl* control, peloxx::IAnimation*, peloxx::IDataBinding*, int, int, int count,
                const int* values) override;
  void OnUpdate(peloxx::IControl*, unsigned int) override {}
  void OnDestroy(peloxx::IControl*) override;
  int OnEvent(unsigned int event, int* handled) override;

  // ---- model and layout
  int UpdateEvents(int column);
  int UpdateEvtsInPage();
  int UpdateCacheAndEvents(int from_unimin, int to_unimin, int first_ser, int ser_num);
  void ClearEvents(int column);
  void ClearEvtArea();
  int UpdateAllLayoutInPage(int with_hours, int with_services);
  int IsLeapYear(int year) const;
  int IsDayValid(int day, int month, int year) const;
  int CalHourAndDayIdx(int unimin, int* hour, int* day) const;
  int CalculateTimeAndDur(int* start, int* dur) const;
  int Is_SerIdx_In_Span(int idx, int from, int to) const;
  int IsTimeSpan_In_ShowingSpan(int start, int end, int page_start, int page_end) const;
  int IsShortDuartion(int minutes) const;

  // ---- cells and focus
  void CreatEvtAnim(Event* e);
  void RmEvtWidget(Event* e);
  int ShowEvtAnim(int column, int i);
  int UpdateLayout(int column);
  const char* GetEvtColorText(int ser_idx, int i, int* length, int* encoding, int kind);
  int GetEventAtTime(int ser_idx, int unimin);
  void InitFocusEventInfo();
  int UpdateFocus();
  void SetFcsEvtInfo_Bottom(int ser_idx, int i);
  int UpdateBookList();
  void SetEventTextColor(ColorType first, ColorType second);
  void GetEventTextColor(ColorType* first, ColorType* second) const;

  // ---- commands and keys
  int OnCommandUp();
  int OnCommandDown();
  int OnCommandLeft();
  int OnCommandRight();
  int ChangeChannel(int step);
  int ScrollChannel(int delta);
  int OnCommandRed();
  int OnCommandGreen();
  int OnCommandBlue();
  int OnRepeatKeyUp();
  int OnRepeatKeyDown();
  int OnRepeatKeyLeft();
  int OnRepeatKeyRight();
  int OnRepeatKeyRelease(peloxx::ControlCommand cmd, int pending);

  // ---- clock and events
  int OnCommandHalfMin();
  int OnCommandEventPassed();
  int SetEvtPassedTimer();
  int OnCommandHourPassed();
  int OnCommand_00_00();
  int OnCommandEventUpdate();
  int OnBackFromEPGDetail();

  // ---- labels
  int UpdateHourLabel(int page_start_unimin);
  int UpdateDateLabel(int day);
  int UpdateCurTime();
  int UpdateSrcPath();
  int UpdateServiceList(int first);
  int Index2TrueClr(const unsigned char* indexes, int count, const unsigned char* palette, int palette_count,
                    peloxx::ColorMode mode, unsigned int* out, int out_bytes);

  // Read access for tests.
  const EPGPageInfo& PageInfo() const { return EPGPageInfo_; }
  int ColumnCount(int column) const { return _list[column].count; }
  const Event* ColumnEvents(int column) const { return _list[column].events; }
  int FocusServiceIndex() const { return focus_ser_idx; }
  int FocusUnimin() const { return focus_unimin; }
  int FocusDuration() const { return focus_dur; }
  int PopupShown() const { return popup_shown; }
  int PassedArmed() const { return passed_armed; }
  peloxx::IAnimation* FocusedCell() const { return _focuse; }
  peloxx::IAnimation* Popup() const { return focus_popup; }
  peloxx::IAnimation* BookBar() const { return book_bar; }
  peloxx::IAnimation* BookIcon() const { return book_icon; }
  // The held-key state shared by every grid (back to idle for a fresh test).
  static void ResetHeldKeyForTest();

 protected:
  ~EPGControl() override;  // through the last Release

 private:

  struct Column {
    int count = 0;
    int capacity = 0;
    Event* events = nullptr;
  };

  // The service of a column, the column of a service, and services counted round the list: 0 when
  // there is no service to count round.
  int Wrap(int index) const;
  int ServiceOfColumn(int column) const { return Wrap(EPGPageInfo_.first_ser_idx + column); }
  int ColumnOfService(int service) const { return Wrap(service - EPGPageInfo_.first_ser_idx); }
  int ShownColumns() const;
  int PageEnd() const { return EPGPageInfo_.start_hour_unimin + EPGPageInfo_.hour_num * 60; }
  static int Now();
  // Reads event i of service index `ser_idx` of the page store (both flags preset to 0); the raw
  // record stays in record_ for its texts. False when the store refuses.
  bool ReadRecord(int ser_idx, int i, Record* out, int* booked, int* no_info);
  // The first booking of the toolkit's booking store: false when the list cannot be read.
  // The heading fields of a service record (pointing into it).
  static ServiceHeading HeadingOf(const EPG_SerInfo& info);
  // The booked flag of an event's basic information.
  static bool EventInfoBooked(const EPG_EventBInfo& info);
  bool ReadFirstBooking(int* count, int* start_unimin, int* end_unimin, int* network);
  // A fresh animation of that class from the root's factory (held by the caller's pointer).
  peloxx::IAnimation* NewAnimation(unsigned class_id);
  static void Jump(peloxx::IAnimation* anim, unsigned timeline, int time);
  static void Place(peloxx::ILayer* layer, int x, int y, int width, int height);
  static void SetTextOf(peloxx::IAnimation* anim, unsigned widget, const char* text, int length, int encoding);
  void AddToLayer(peloxx::IAnimation* anim);
  void RemoveFromLayer(peloxx::IAnimation* anim);
  void DropFocusCell() { _focuse = nullptr; }
  // A held left (-1) or right (1): the page's services move by the headings only, or, when every
  // service is on the page, the focus moves.
  int RepeatSideways(int delta);
  void Reload();
  void ReplaceColumn(int to, int from);
  void ReleaseColumn(Column* column);

  peloxx::IOSD* osd;  // not held
  EPGPageInfo EPGPageInfo_;
  int passed_armed = 0;
  int passed_ser_idx[PageServiceCount] = {};
  int passed_num = 0;
  int next_end_unimin = 0;
  int ser_total = 0;
  peloxx::PELOObjPtr<peloxx::ILayer> layer;
  Column _list[PageServiceCount];
  char text_[4096] = {};
  peloxx::PELOObjPtr<peloxx::IAnimation> _focuse;
  peloxx::PELOObjPtr<peloxx::IAnimation> focus_popup;
  int popup_shown = 0;
  int focus_ser_idx = 0;
  int focus_unimin = 0;
  int focus_dur = 0;
  int focus_service_id = 0;
  ColorType text_colors_[2];
  AribDateTime detail_entry_time_ = {};
  peloxx::PELOObjPtr<peloxx::IAnimation> book_bar;
  peloxx::PELOObjPtr<peloxx::IAnimation> book_icon;
  int ref_unimin = 100;
  APEvt record_ = {};  // the last record read (ReadRecord)
  bool handing_ok_ = false;  // while the OK goes on to the engine's control
};
