// The application data sets other parts of the UI reach directly, and the root object; set once by
// Pelo_AppInitialize, on the main thread, and used without checks afterwards (null while the
// start-up has not made them, or when the description lacks their slot).
//
// The key handler calls a few operations of particular data sets besides their fields; those
// classes derive from the matching face below (after their data set and listener faces), and their
// start-up row stores the object in the face pointer too.
#pragma once

#include "pelo/object.h"
#include "pelo/osd.h"

class DAppChannel;
class DAppAudio;
class DAppVideo;
class DAppTime;
class DAppScan;
class DAppPSResult;
class DAppMediaOption;
class DAppStatus;
class DAppSetup;
class DAppSource;
class DAppMessageBox;
class DAppFacHotKey;
class DAppEPGHour;
class DAppEPGSerlist;
class DAppEPGDetail;
class DAppFactory;
class DAppFactoryWB;

namespace peloapp {

// DAppScan: the scan screens' channel index and the physical channel of the current source.
class ScanChannels {
 public:
  virtual int GetCurrentChanIndex(unsigned int physical) = 0;
  virtual int GetCurrentChanPhyNo(int index) = 0;

 protected:
  ~ScanChannels() = default;
};

// DAppTime: one second of the power-off count-down.
class SleepCountDown {
 public:
  virtual void SetSleepTimeCountDown() = 0;

 protected:
  ~SleepCountDown() = default;
};

// DAppMessageBox: reads the temporary-service list before its message shows.
class SpecialService {
 public:
  virtual void SetSpecialService() = 0;

 protected:
  ~SpecialService() = default;
};

// DAppSource: the source id of the main picture (0 when none).
class MainPictureSource {
 public:
  virtual int GetCurrentMP() = 0;

 protected:
  ~MainPictureSource() = default;
};

extern ScanChannels* g_scanChannels;
extern SleepCountDown* g_sleepCountDown;
extern SpecialService* g_specialService;
extern MainPictureSource* g_mainPictureSource;

}  // namespace peloapp

// The root object (holds one reference).
extern peloxx::PELOObjPtr<peloxx::IOSD> _OSD;

extern DAppChannel* pDataChannel;
extern DAppAudio* pMPAudio;
extern DAppVideo* pDataVideo;
extern DAppTime* pTime;
extern DAppScan* pScan;
extern DAppPSResult* pPSResult;
extern DAppMediaOption* pMediaOption;
extern DAppStatus* pStatus;
extern DAppSetup* pSetup;
extern DAppSource* pMPSource;
extern DAppMessageBox* pMessageBox;
extern DAppFacHotKey* pMPFacHotKey;
extern DAppEPGHour* pDAppEPGHour;
extern DAppEPGSerlist* pDAppEPGSerlist;
extern DAppEPGDetail* pDAppEPGDetail;
extern DAppFactory* data_Wizard;
extern DAppFactoryWB* pFacWB;
