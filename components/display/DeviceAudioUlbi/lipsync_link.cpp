// The lip-sync engine's link to the audio output driver: the device node and its commands, the
// hand-over of the second CPU's buffer description, the lip-sync thread object and the capture of
// lip-sync buffers into files.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "audio_ulbi.h"
#include "hyxrt/hyxrt.h"
#include "kshim/devcall.h"
#include "platform/paths.h"

// The driver's own node. The set opened "/tmp/vexo_audio", a name in a folder anyone may write;
// the driver registers this one.
const char* const kAudioLipsDevice = "/dev/vexo_audio";

MipsPhyData* t_pAudSaveAddr = nullptr;
uint32_t t_AudSavePhyAddr = 0;

namespace {

// Capture files live with the settings, not in whatever folder the process was started from.
const char kCaptureData[] = "/etc/arib/LipSync.data";
const char kCaptureInfo[] = "/etc/arib/LipSyncInfo.data";
// A capture region larger than the largest lip buffer (24-bit units of 16 bytes) is not one.
constexpr uint32_t kMaxCaptureBytes = 0x10000000;

int s_AudioLipsfd = -1;
uint8_t s_CaptureOn = 0;
uint32_t s_CapturePos = 0;

class TAUD_LIPThread;
TAUD_LIPThread* s_LipThread = nullptr;
volatile uint8_t s_LipThreadStop = 0;
uint32_t s_LipThreadStarts = 0;

HYX_Logger* LinkLog() {
  static HYX_Logger* log = HYX_LogManager::GetLogger("DeviceAudioUlbi");
  return log;
}
HYX_Logger* LipLog() {
  static HYX_Logger* log = HYX_LogManager::GetLogger("DeviceAudio Aud_lip");
  return log;
}

bool OpenDevice() {
  if (s_AudioLipsfd != -1) return true;
  s_AudioLipsfd = DevOpen(kAudioLipsDevice, O_RDWR);
  if (s_AudioLipsfd >= 0) return true;
  s_AudioLipsfd = -1;
  HYX_LOG(LinkLog(), HYX_LOG_INFO, "Open audio lips file: %s error!\n", kAudioLipsDevice);
  return false;
}

void CloseDevice() {
  if (s_AudioLipsfd >= 0) DevClose(s_AudioLipsfd);
  s_AudioLipsfd = -1;
}

// The thread the driver's creation starts; it names itself and ends.
class TAUD_LIPThread : public HYX_Thread {
 public:
  explicit TAUD_LIPThread(uint8_t index) : HYX_Thread(1, false), m_index(index) {}
  void Run() override {
    char name[32];
    snprintf(name, sizeof name, "AudioLipSync_%d", m_index);
    hyxSetProcessName(name);
  }

 private:
  uint8_t m_index;
};

// Copies one capture region into the data file; regions that do not map are skipped.
void SaveRegion(uint32_t address, uint32_t size) {
  if (!address || !size || size > kMaxCaptureBytes || uint64_t(address) + size > 0x100000000ull) return;
  void* map = hyxMemMap(address, size);
  if (!map) return;
  SaveToLocal(static_cast<const uint8_t*>(map), size);
  hyxMemUnMap(address, size, map);
}

}  // namespace

void kdAudioResetLinkRecords() {
  kdTerminate_LipSync_Thread();
  CloseDevice();
  s_CaptureOn = 0;
  s_CapturePos = 0;
  s_LipThreadStarts = 0;
  t_pAudSaveAddr = nullptr;
  t_AudSavePhyAddr = 0;
}

int IOCTL_CMD(uint8_t command, uint32_t argument) {
  if (!OpenDevice()) return -1;
  return DevIoctl(s_AudioLipsfd, command, static_cast<unsigned long>(argument));
}

int Audio_Lips_Init(const uint32_t* description) {
  HYX_LOG(LinkLog(), HYX_LOG_INFO, "Audio lipsync Audio_Lips_Init!\n");
  if (!description) return 0;
  if (!OpenDevice()) return -1;
  for (uint8_t i = 0; i < 4; i++) DevIoctl(s_AudioLipsfd, 5u + i, static_cast<unsigned long>(description[i]));
  DevIoctl(s_AudioLipsfd, 9, 0ul);
  DevIoctl(s_AudioLipsfd, 14, 0ul);
  s_AudioCommon.b2ndMipsInitDone = 1;
  return 1;
}

void kdCreate_LipSync_Thread(uint8_t index) {
  if (s_LipThread) return;
  s_LipThreadStop = 0;
  s_LipThread = new TAUD_LIPThread(index);
  if (s_LipThread->Start() != ZU_OK) {
    // The record stays set: no second attempt until the driver ends.
    HYX_LOG(LipLog(), HYX_LOG_SEVERE, "Cannot create lip-sync thread\n");
    return;
  }
  s_LipThreadStarts++;
  HYX_LOG(LipLog(), HYX_LOG_INFO, "Lip-sync thread created");
}

void kdTerminate_LipSync_Thread(void) {
  s_LipThreadStop = 1;
  // The thread only names itself; joining it here ends the driver with no thread behind it. The
  // join comes before the delete: the object must stay whole while its Run may still start.
  if (s_LipThread) s_LipThread->Wait(0);
  delete s_LipThread;
  s_LipThread = nullptr;
}

uint32_t kdLipSyncThreadStarts(void) { return s_LipThreadStarts; }

int Audio_Lips_Thread(uint32_t, volatile uint8_t* stop) {
  HYX_LOG(LinkLog(), HYX_LOG_INFO, "Audio_Lips_Thread\n");
  if (!stop) return 0;
  while (*stop == 0) {
    if (s_AudioLipsfd == -1) {
      hyxSleep(20);
      continue;
    }
    if (DevIoctl(s_AudioLipsfd, 15, 0ul) < 0) {
      HYX_LOG(LinkLog(), HYX_LOG_INFO, "Velx Audio Wait Int Error!\n");
      CloseDevice();
      return 0;
    }
    if (t_pAudSaveAddr && t_AudSavePhyAddr) {
      const MipsPhyData copy = *t_pAudSaveAddr;
      memset(t_pAudSaveAddr, 0, sizeof *t_pAudSaveAddr);
      SaveRegion(copy.dwAddr0, copy.dwSize0);
      SaveRegion(copy.dwAddr1, copy.dwSize1);
      SaveInfoToLocal(&copy);
    } else {
      hyxSleep(20);
    }
  }
  return 0;
}

void kdAudioEnableCapture(uint8_t on) { s_CaptureOn = on ? 1 : 0; }
uint32_t kdAudioCapturePosition(void) { return s_CapturePos; }

void SaveToLocal(const uint8_t* data, uint32_t size) {
  if (!s_CaptureOn) return;
  FILE* f = fopen(plat::Path(kCaptureData).c_str(), "a+");
  if (!f) return;
  if (data) fwrite(data, 1, size, f);
  fclose(f);
}

void SaveInfoToLocal(const MipsPhyData* d) {
  if (!s_CaptureOn) return;
  FILE* f = fopen(plat::Path(kCaptureInfo).c_str(), "a+");
  if (!f) return;
  if (d) {
    if (d->dwAddr0) {
      fprintf(f, "0: LPos:%8X, A:%8X, S:%8X\n", s_CapturePos, d->dwAddr0, d->dwSize0);
      s_CapturePos += d->dwSize0;
    }
    if (d->dwAddr1) {
      fprintf(f, "1: LPos:%8X, A:%8X, S:%8X\n", s_CapturePos, d->dwAddr1, d->dwSize1);
      s_CapturePos += d->dwSize1;
    }
  }
  fclose(f);
}
