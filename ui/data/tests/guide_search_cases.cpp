// The cases of guide_search_cases.h.
#include "guide_search_cases.h"

#include "pelo_data/DEPG.h"
#include "pelo_data/DEPGCtrlInfo.h"
#include "pelo_data/DEPGCurEvtCont.h"
#include "pelo_data/DEPGCurSrc.h"
#include "pelo_data/DEPGDate.h"
#include "pelo_data/DEPGDetail.h"
#include "pelo_data/DEPGHour.h"
#include "pelo_data/DEPGSerlist.h"
#include "pelo_data/DPSResult.h"
#include "pelo_data/DProgramSearch.h"
#include "pelo_data/DProgramSearchDate.h"

namespace datatest {
namespace {

// Holds the expected shape of each guide and search data set as plain tables, so that tests can
// compare a live set with values written independently of it. Each row of the case table joins a
// class name, a slot name and an item count to one of the field lists and to an instantiation of
// Make. Make gives the differing constructors one common signature, so a row can carry a plain
// function pointer and the caller needs no knowledge of the concrete class. GuideAndSearchCases
// assembles the rows once and hands out the same table on later calls.
template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  return new D(itemCount, slot);
}

// The last two numbers depend on the type: a text row has max 0 and a length, an integer row has a
// max and length 0. Four rows of the case table share this list, so an edit here changes what all
// four expect.
const std::vector<FieldCase> kEPG = {
    {0, "Time", kString, 0, 20},
    {1, "Title", kString, 0, 20},
    {2, "Description", kString, 0, 100},
    {3, "Scrambled", kInteger, 1, 0},
};

const std::vector<FieldCase> kEPGCtrlInfo = {
    {0, "EPGSerNum_InPage", kInteger, 100, 0},
    {1, "EPGHourNum_InPage", kInteger, 100, 0},
    {2, "EPG_Cmd_OK_Times", kInteger, 100, 0},
};

const std::vector<FieldCase> kEPGCurEvtCont = {
    {0, "CurEvtContent", kString, 0, 200},
};

const std::vector<FieldCase> kEPGCurSrc = {
    {0, "CurSource", kString, 0, 30},
    {1, "IsBook", kInteger, 1, 0},
    {2, "CurTimeAndDate", kString, 0, 30},
};

const std::vector<FieldCase> kEPGDate = {
    {0, "DateAndWeek", kString, 0, 20},
};

// Fields 22 and 23 have no name and the type kNone, yet they keep their rows, so the list runs
// without a gap from 0 to 23.
const std::vector<FieldCase> kEPGDetail = {
    {0, "EventName", kString, 0, 100},         {1, "SerMapNo", kString, 0, 10},
    {2, "Serlogo", kInteger, 100, 0},          {3, "SerName", kString, 0, 100},
    {4, "EventTimeString", kString, 0, 100},   {5, "EventGenre", kInteger, 100, 0},
    {6, "EventSigType", kInteger, 100, 0},     {7, "SigIsDTV", kInteger, 100, 0},
    {8, "Service_ID", kInteger, 10000, 0},     {9, "Event_Time", kInteger, 100000000, 0},
    {10, "Call_flag", kInteger, 100, 0},       {11, "Definition", kInteger, 100, 0},
    {12, "Aspect", kInteger, 100, 0},          {13, "Sound", kInteger, 100, 0},
    {14, "Optical", kInteger, 100, 0},         {15, "Analog", kInteger, 100, 0},
    {16, "Lock", kInteger, 100, 0},            {17, "Service_Index", kInteger, 100, 0},
    {18, "Detail_String", kString, 0, 1000},   {19, "EventGenreString", kString, 0, 100},
    {20, "IsBook", kInteger, 1, 0},            {21, "Rating", kInteger, 1, 0},
    {22, nullptr, kNone, 0, 0},                {23, nullptr, kNone, 0, 0},
};

// The only field has a null name here, and its case row sets the flag that any name finds field 0.
// The max of 23 is the last index of the 24 items in that row.
const std::vector<FieldCase> kEPGHour = {
    {0, nullptr, kInteger, 23, 0},
};

const std::vector<FieldCase> kEPGSerlist = {
    {0, "SerNO", kString, 0, 8},
    {1, "SerID", kString, 0, 20},
    {2, "SerName", kString, 0, 50},
    {3, "SerLogo", kInteger, 100, 0},
};

const std::vector<FieldCase> kProgramSearch = {
    {0, "Source", kInteger, 3, 0},      {1, "LargeGenre", kInteger, 16, 0}, {2, "MiddleGenre", kInteger, 255, 0},
    {3, "Date", kString, 0, 80},        {4, "UpdateTrigger", kInteger, 1, 0},
};

// Date is limited to 8 here but to 80 in kProgramSearch, so the two lists can't be merged or
// copied from one another.
const std::vector<FieldCase> kProgramSearchDate = {
    {0, "Date", kString, 0, 8},
    {1, "DataCheck", kInteger, 1, 0},
};

// Fields 16 and 17 are unnamed kNone rows, as at the end of kEPGDetail.
const std::vector<FieldCase> kPSResult = {
    {0, "Search", kInteger, 1, 0},           {1, "CNum", kString, 0, 10},
    {2, "Name", kString, 0, 24},             {3, "PTime", kString, 0, 20},
    {4, "Title", kString, 0, 100},           {5, "Scrambled", kInteger, 1, 0},
    {6, "PSSerMapNo", kString, 0, 10},       {7, "PSSerlogo", kInteger, 100, 0},
    {8, "PSIsBook", kInteger, 1, 0},         {9, "PSSound", kInteger, 100, 0},
    {10, "PSDefinition", kInteger, 100, 0},  {11, "PSDetail_String", kString, 0, 1000},
    {12, "SetCurrentSerID", kInteger, 1000, 0}, {13, "CurrentTime", kString, 0, 20},
    {14, "PSResultTitle", kString, 0, 100},  {15, "PSIsBookIcon", kInteger, 1, 0},
    {16, nullptr, kNone, 0, 0},              {17, nullptr, kNone, 0, 0},
};

}  // namespace

const std::vector<SetCase>& GuideAndSearchCases() {
  // Built on the first call from the lists above, which are themselves set up during program
  // start. A call from another file's static initialiser could therefore run before those lists
  // exist. The flag for any name is true only for sets with a single field.
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DEPG", "DataEPG", 0, false, kEPG, &Make<DEPG>},
      {"DEPG", "DataEPG", 2, false, kEPG, &Make<DEPG>},
      {"DEPG", nullptr, 0, false, kEPG, &Make<DEPG>},
      {"DEPG", nullptr, 2, false, kEPG, &Make<DEPG>},
      {"DEPGCtrlInfo", "DataEPGCtrlInfo", 1, false, kEPGCtrlInfo, &Make<DEPGCtrlInfo>},
      {"DEPGCurEvtCont", "DataCurEvtCont", 1, true, kEPGCurEvtCont, &Make<DEPGCurEvtCont>},
      {"DEPGCurSrc", "DataDEPGCurSrc", 1, false, kEPGCurSrc, &Make<DEPGCurSrc>},
      {"DEPGDate", "DataEPGDate", 8, true, kEPGDate, &Make<DEPGDate>},
      {"DEPGDetail", "DataEPGDetail", 1, false, kEPGDetail, &Make<DEPGDetail>},
      {"DEPGHour", "DataEPGHour", 24, true, kEPGHour, &Make<DEPGHour>},
      {"DEPGSerlist", "DataEPGSerlist", 6, false, kEPGSerlist, &Make<DEPGSerlist>},
      {"DProgramSearch", "DataProgramSearch", 1, false, kProgramSearch, &Make<DProgramSearch>},
      {"DProgramSearchDate", "DataProgramSearchDate", 8, false, kProgramSearchDate, &Make<DProgramSearchDate>},
      {"DPSResult", "DataPSResult", 512, false, kPSResult, &Make<DPSResult>},
  };
  return cases;
}

}  // namespace datatest
