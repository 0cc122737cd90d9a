// The UI's start-up and its periodic entry points: the root object from the UI description, one
// application data set on each of the description's 30 data slots, 14 of them listening for the
// description's events, and the updates on the main loop's 25, 1000 and 3000 ms timers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_globals.h"
#include "app_neighbours.h"
#include "dapp.h"
#include "pelo/factory.h"
#include "pelo/timeline.h"
#include "pelo_app.h"
#include "pelo_startup.h"
#include "pelo_data/DArea.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DChannel.h"
#include "pelo_data/DEPGCtrlInfo.h"
#include "pelo_data/DEPGCurEvtCont.h"
#include "pelo_data/DEPGCurSrc.h"
#include "pelo_data/DEPGDate.h"
#include "pelo_data/DEPGDetail.h"
#include "pelo_data/DEPGHour.h"
#include "pelo_data/DEPGSerlist.h"
#include "pelo_data/DFacHotKey.h"
#include "pelo_data/DFactory.h"
#include "pelo_data/DFactoryValueCurve.h"
#include "pelo_data/DFactoryWB.h"
#include "pelo_data/DMail.h"
#include "pelo_data/DMediaOption.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DPSResult.h"
#include "pelo_data/DProgramSearch.h"
#include "pelo_data/DProgramSearchDate.h"
#include "pelo_data/DScan.h"
#include "pelo_data/DScreen.h"
#include "pelo_data/DSetup.h"
#include "pelo_data/DSource.h"
#include "pelo_data/DStatus.h"
#include "pelo_data/DTime.h"
#include "pelo_data/DVariable.h"
#include "pelo_data/DVideo.h"
#include "platform/paths.h"
#include "ui_trace.h"

// ---- channel, banner, source, status, setup
#include "DAppBanner.h"
#include "DAppChannel.h"
#include "DAppSetup.h"
#include "DAppSource.h"
#include "DAppStatus.h"


// ---- time, area, scan, mail, message box, media, sound, picture, screen
#include "DAppMail.h"
#include "DAppMediaOption.h"
#include "DAppMessageBox.h"
#include "DAppScan.h"
#include "DAppSettings.h"
#include "DAppTime.h"


// ---- board information, factory
#include "DAppBoardInfo.h"
#include "DAppFacHotKey.h"
#include "DAppFactory.h"
#include "DAppFactoryValueCurve.h"
#include "DAppFactoryWB.h"

// ---- programme guide grid
#include "EPGControl.h"

// ---- programme guide: service headings, hours, page geometry, details, search
#include "DAppEPGCtrlInfo.h"
#include "DAppEPGDetail.h"
#include "DAppEPGHour.h"
#include "DAppEPGSerlist.h"
#include "DAppPSResult.h"
#include "DAppProgramSearch.h"
#include "DAppProgramSearchDate.h"


using peloxx::IDataSlot;
using peloxx::IEventListener;
using peloxx::IOSD;

peloxx::PELOObjPtr<IOSD> _OSD;
DAppChannel* pDataChannel = nullptr;
DAppAudio* pMPAudio = nullptr;
DAppVideo* pDataVideo = nullptr;
DAppTime* pTime = nullptr;
DAppScan* pScan = nullptr;
DAppPSResult* pPSResult = nullptr;
DAppMediaOption* pMediaOption = nullptr;
DAppStatus* pStatus = nullptr;
DAppSetup* pSetup = nullptr;
DAppSource* pMPSource = nullptr;
DAppMessageBox* pMessageBox = nullptr;
DAppFacHotKey* pMPFacHotKey = nullptr;
DAppEPGHour* pDAppEPGHour = nullptr;
DAppEPGSerlist* pDAppEPGSerlist = nullptr;
DAppEPGDetail* pDAppEPGDetail = nullptr;
DAppFactory* data_Wizard = nullptr;
DAppFactoryWB* pFacWB = nullptr;

namespace peloapp {
ScanChannels* g_scanChannels = nullptr;
SleepCountDown* g_sleepCountDown = nullptr;
SpecialService* g_specialService = nullptr;
MainPictureSource* g_mainPictureSource = nullptr;
}  // namespace peloapp

namespace {

using Make = IEventListener* (*)(IDataSlot* slot, IOSD* root);

// A data set for a slot whose application class is not built yet: the generated set, stored
// values only.
template <class Set>
IEventListener* Plain(unsigned int items, IDataSlot* slot) {
  new Set(items, slot);
  return nullptr;
}

constexpr int kNoListener = 0;
constexpr int kListensAtOnce = -1;

// One data slot: its name in the description, the object made on it, and its place among the
// event listeners (the first group registers in the order 1..10 once all its sets exist; the later
// groups register each listener as it is made).
struct SlotRow {
  const char* name;
  int listens;
  Make make;
};

// A row whose class is built makes it, keeps it in its global and in the face the key handler
// calls (app_globals.h), and returns its listener face (or null), for example:
//   {"DataScan", 1, [](IDataSlot* s, IOSD*) -> IEventListener* {
//      auto* set = new DAppScan(s); pScan = set; peloapp::g_scanChannels = set; return set; }},

// The data sets made before the listeners of the first group register.
const SlotRow kFirstGroup[] = {
    // channel list and entry
    {"DataChannel", 6, [](IDataSlot* s, IOSD*) -> IEventListener* { return pDataChannel = new DAppChannel(s); }},
    // sound settings
    {"DataAudio", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { pMPAudio = new DAppAudio(s); return nullptr; }},
    // picture settings
    {"DataVideo", 9, [](IDataSlot* s, IOSD*) -> IEventListener* { return pDataVideo = new DAppVideo(s); }},
    // clock, timers and count-down
    {"DataTime", 3, [](IDataSlot* s, IOSD*) -> IEventListener* {
       peloapp::g_sleepCountDown = pTime = new DAppTime(s);
       return pTime;
     }},
    // channel scan
    {"DataScan", 1, [](IDataSlot* s, IOSD*) -> IEventListener* {
       peloapp::g_scanChannels = pScan = new DAppScan(s);
       return pScan;
     }},
    // area choice: stored values only
    {"DataArea", kNoListener, [](IDataSlot* s, IOSD*) { return Plain<DArea>(1, s); }},
    // the description's own variables: stored values only
    {"DataVariable", kNoListener, [](IDataSlot* s, IOSD*) { return Plain<DVariable>(1, s); }},
    // mail
    {"DataMail", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppMail(s); return nullptr; }},
    // CS bulletin boards
    {"DataBoardInfo", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppBoardInfo(s); return nullptr; }},
    // programme search: dates
    {"DataProgramSearchDate", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppProgramSearchDate(s); return nullptr; }},
    // programme search: conditions
    {"DataProgramSearch", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppProgramSearch(s); return nullptr; }},
    // programme search: results
    {"DataPSResult", 10, [](IDataSlot* s, IOSD*) -> IEventListener* { return pPSResult = new DAppPSResult(s); }},
    // media and network options
    {"DataMediaOption", 8, [](IDataSlot* s, IOSD*) -> IEventListener* { return pMediaOption = new DAppMediaOption(s); }},
    // status and menus
    {"DataStatus", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { pStatus = new DAppStatus(s); return nullptr; }},
    // setup
    {"DataSetup", 7, [](IDataSlot* s, IOSD*) -> IEventListener* { return pSetup = new DAppSetup(s); }},
    // screen settings
    {"DataScreen", 4, [](IDataSlot* s, IOSD*) -> IEventListener* { return new DAppScreen(s); }},
    // source of the main picture
    {"DataSourceMP", 5, [](IDataSlot* s, IOSD*) -> IEventListener* {
       peloapp::g_mainPictureSource = pMPSource = new DAppSource(1, s);
       return pMPSource;
     }},
    // channel banner
    {"DataBanner", 2, [](IDataSlot* s, IOSD*) -> IEventListener* { return new DAppBanner(s); }},
    // message box
    {"DataMessageBox", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* {
       peloapp::g_specialService = pMessageBox = new DAppMessageBox(s);
       return nullptr;
     }},
};
constexpr int kFirstGroupListeners = 10;

// The programme guide's data sets, after the user-control factory.
const SlotRow kGuideGroup[] = {
    // the event on air: stored values only
    {"DataCurEvtCont", kNoListener, [](IDataSlot* s, IOSD*) { return Plain<DEPGCurEvtCont>(1, s); }},
    // the guide's source and clock: stored values only
    {"DataDEPGCurSrc", kNoListener, [](IDataSlot* s, IOSD*) { return Plain<DEPGCurSrc>(1, s); }},
    // the guide's eight dates: stored values only
    {"DataEPGDate", kNoListener, [](IDataSlot* s, IOSD*) { return Plain<DEPGDate>(8, s); }},
    // the guide's page size
    {"DataEPGCtrlInfo", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppEPGCtrlInfo(s); return nullptr; }},
    // factory hot keys
    {"DataFacHotKey", kListensAtOnce, [](IDataSlot* s, IOSD*) -> IEventListener* { return pMPFacHotKey = new DAppFacHotKey(s); }},
    // the guide's hours
    {"DataEPGHour", kNoListener, [](IDataSlot* s, IOSD* root) -> IEventListener* { pDAppEPGHour = new DAppEPGHour(s, root); return nullptr; }},
    // the guide's services
    {"DataEPGSerlist", kListensAtOnce, [](IDataSlot* s, IOSD*) -> IEventListener* { return pDAppEPGSerlist = new DAppEPGSerlist(s); }},
    // programme details
    {"DataEPGDetail", kListensAtOnce, [](IDataSlot* s, IOSD*) -> IEventListener* { return pDAppEPGDetail = new DAppEPGDetail(s); }},
};

// The factory menu's data sets, made after the description's start-up has run.
const SlotRow kFactoryGroup[] = {
    // factory menu
    {"DataFactory", kListensAtOnce, [](IDataSlot* s, IOSD*) -> IEventListener* { return data_Wizard = new DAppFactory(s); }},
    // white balance
    {"DataFactoryWB", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { pFacWB = new DAppFactoryWB(s); return nullptr; }},
    // value curves
    {"DataFactoryValueCurve", kNoListener, [](IDataSlot* s, IOSD*) -> IEventListener* { new DAppFactoryValueCurve(s); return nullptr; }},
};

// The application's user control: the programme guide's grid, for any class id, with the guide's
// hour and column counts (6 and 6 when they cannot be read).
class MyUserControlFactory : public peloxx::UserObject<peloxx::IUserControlFactory> {
 public:
  peloxx::IUserControl* CreateFromClassID(unsigned int, int) override {
    int hours = -1, services = -1;
    if (Read_EPG_SerHourNum_Show(&hours, &services) != 0) {
      UI_TRACE(1, "Read_EPG_SerHourNum_Show get error!\n");
      hours = services = 6;
    }
    return new EPGControl(_OSD, hours, services);
  }
};

peloapp::SlotMaker g_maker_for_test = nullptr;

// Makes the set of one row on its slot; a slot the description lacks is reported and skipped.
IEventListener* MakeOn(IOSD* root, const SlotRow& row) {
  IDataSlot* slot = root->GetDataSlot(row.name);
  if (!slot) {
    UI_TRACE(0, "the UI description has no data slot %s: its screens stay without data\n", row.name);
    return nullptr;
  }
  if (g_maker_for_test) return g_maker_for_test(row.name, slot, root);
  return row.make(slot, root);
}

void MakeGroupListeningAtOnce(IOSD* root, const SlotRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    IEventListener* listener = MakeOn(root, rows[i]);
    if (rows[i].listens == kListensAtOnce) root->AddEventListener(listener);
  }
}

// Whether the root object found its resource index and the description in entry 1.
bool HasDescription(IOSD* root) {
  if (!root) return false;
  peloxx::IResource* resource = root->GetResource();
  if (!resource) return false;
  peloxx::IBinary* description = resource->OpenBinary(1);
  return description && description->GetData() && description->GetSize() > 0;
}

// The resource index under the working folder; a working folder that cannot be read leaves its
// part empty ("/Res/resource.rs").
std::string ResourceIndexPath() {
  char folder[1024];
  if (!getcwd(folder, sizeof folder)) folder[0] = '\0';
  char path[1024 + 32];
  std::snprintf(path, sizeof path, "%s/%s", folder, "Res/resource.rs");
  return path;
}

}  // namespace

void peloapp::SetSlotMakerForTest(SlotMaker maker) { g_maker_for_test = maker; }

namespace {
// Every global and face back to null: before a start-up makes them anew, and before a test drops
// the root object that owns the sets.
void ForgetDataSets() {
  pDataChannel = nullptr;
  pMPAudio = nullptr;
  pDataVideo = nullptr;
  pTime = nullptr;
  pScan = nullptr;
  pPSResult = nullptr;
  pMediaOption = nullptr;
  pStatus = nullptr;
  pSetup = nullptr;
  pMPSource = nullptr;
  pMessageBox = nullptr;
  pMPFacHotKey = nullptr;
  pDAppEPGHour = nullptr;
  pDAppEPGSerlist = nullptr;
  pDAppEPGDetail = nullptr;
  data_Wizard = nullptr;
  pFacWB = nullptr;
  peloapp::g_scanChannels = nullptr;
  peloapp::g_sleepCountDown = nullptr;
  peloapp::g_specialService = nullptr;
  peloapp::g_mainPictureSource = nullptr;
}
}  // namespace

void peloapp::ReleaseUiForTest() {
  ForgetDataSets();
  _OSD = nullptr;
}

int Pelo_Initialize() {
  peloxx::peloInitialize();
  peloxx::peloSetAnimationMode(peloxx::AnimationModeStep);
  return 0;
}

int Pelo_AppInitialize(int x, int y, int width, int height, int plane) {
  ForgetDataSets();  // a slot the description lacks leaves its global null
  const std::string path = ResourceIndexPath();
  UI_TRACE(1, "x:%d, y:%d\n", x, y);
  // A board that carries no description at all is told once here; the engine is asked only for a
  // description that is there (a damaged one is the engine's to report).
  if (access(path.c_str(), R_OK) != 0) {
    UI_TRACE(0, "the UI description %s cannot be loaded: running without a UI\n", path.c_str());
    _OSD = nullptr;
    return 0;
  }
  IOSD* root = peloxx::peloCreateOSD(path.c_str(), 1, 4, static_cast<unsigned short>(x), static_cast<unsigned short>(y),
                                     static_cast<unsigned short>(width), static_cast<unsigned short>(height),
                                     peloxx::SceneOption(2), static_cast<unsigned char>(plane));
  _OSD = root;
  if (!HasDescription(root)) {
    UI_TRACE(0, "the UI description %s cannot be loaded: running without a UI\n", path.c_str());
    _OSD = nullptr;
    return 0;
  }
  UI_TRACE(1, "after create osd, OSDPlane: %d\n", plane);

  IEventListener* listeners[kFirstGroupListeners + 1] = {};
  for (const SlotRow& row : kFirstGroup) {
    IEventListener* listener = MakeOn(root, row);
    if (row.listens > 0) listeners[row.listens] = listener;
  }
  for (int i = 1; i <= kFirstGroupListeners; ++i) root->AddEventListener(listeners[i]);

  if (peloxx::IControlFactory* controls = root->GetControlFactory())
    controls->SetUserControlFactory(new MyUserControlFactory);

  MakeGroupListeningAtOnce(root, kGuideGroup, sizeof kGuideGroup / sizeof kGuideGroup[0]);
  root->Startup();
  MakeGroupListeningAtOnce(root, kFactoryGroup, sizeof kFactoryGroup / sizeof kFactoryGroup[0]);
  UI_TRACE(1, "Pelo initialized\n");

  // The volume flag of the last run goes (no shell: the file is removed directly).
  const std::string flag = plat::Path("/etc/backup/VolumeFlag.txt");
  if (unlink(flag.c_str()) != 0 && errno != ENOENT)
    UI_TRACE(0, "cannot remove %s: %s\n", flag.c_str(), std::strerror(errno));
  return 0;
}

int Pelo_AppCommand(unsigned int command) {
  if (!_OSD) return 0;
  if (command == 0xf00000e3) return _OSD->Command(command);
  UI_TRACE(1, "send command %#08x to pelo\n", command);
  const int result = _OSD->Command(command);
  UI_TRACE(1, "command ret value:%d\n", result);
  return result;
}

void Pelo_Update() {
  if (_OSD) _OSD->Update(false, false);
}

namespace {
void UpdateSlot(const char* name) {
  if (IDataSlot* slot = _OSD->GetDataSlot(name)) slot->Update();
}
}  // namespace

void Pelo_UpdateTick() {
  if (!_OSD) return;
  UpdateSlot("DataTime");
  if (APP_SYS_UI_Flag_Exist(0x8000)) {
    APP_Banner_GetChanCurEventInformation();
    UpdateSlot("DataBanner");
  }
  UpdateSlot("DataStatus");
  peloxx::peloUpdateTick(500);
  if (APP_SYS_UI_Flag_Exist(0x1000000)) Pelo_AppCommand(0xf00000e3);
}

void Pelo_UpdateEPG() {
  if (!_OSD || !APP_SYS_UI_Flag_Exist(0x1000000)) return;
  unsigned char now[8] = {};
  APP_Arib_GetTime(now);
  const int hour = now[5], minute = now[6];
  Pelo_AppCommand(152);
  if (minute == 0) Pelo_AppCommand(hour != 0 ? 154 : 153);
}

int Pelo_CloseOSD() {
  if (!_OSD) return 0;
  _OSD->Hide(0);
  _OSD->Close(0);
  return 0;
}

int Pelo_RestoreOSD() {
  if (!_OSD) return 0;
  _OSD->Open(0, 0, 0, 960, 550);
  _OSD->Command(0xf000002a);
  _OSD->SetSceneBackground(0, 0, 0);
  _OSD->Update(true, false);
  _OSD->Show(0);
  return 0;
}

int Pelo_DisableOSD() {
  if (!_OSD) return 0;
  _OSD->Hide(0);
  _OSD->Disable(0);
  return 0;
}
