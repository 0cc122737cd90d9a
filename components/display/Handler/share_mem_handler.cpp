// The display-information publisher: the record block and the announcement FIFO.
#include "share_mem_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("ShareMemHandler");
  return s_log;
}

const uint32_t kMainWindow = 0x50000;
const uint32_t kSubWindow = 0x50001;

// The signal code 0x20001 marks a cleared record; the other fields are zero.
void Clear(_tagDisplayInfo* record) {
  memset(record, 0, sizeof *record);
  record->dwSignal = 0x20001;
}

// One end of the FIFO: our own FIFO of mode 0600 (the same one as `same` when given), else -1.
int OpenEnd(const std::string& path, int flags, const struct stat* same, struct stat* seen) {
  // O_NONBLOCK keeps the open from waiting for the other end of the FIFO, and O_NOFOLLOW refuses a
  // symbolic link as the last part of the path.
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The checks use the open descriptor instead of the path, so they describe the very object that
  // will be read or written.
  const bool ours = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid() &&
                    (st.st_mode & 07777) == 0600 && (!same || (st.st_dev == same->st_dev && st.st_ino == same->st_ino));
  if (!ours) {
    close(fd);
    return -1;
  }
  if (seen) *seen = st;
  return fd;
}

// A monotonic clock keeps the deadlines of UpdateShareMem unaffected by changes of the system
// time. For example, 2 s and 500,000,000 ns give 2500.
uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

}  // namespace

std::string TShareMemHandler::FifoPath() {
  const std::string dir = plat::RunDir();
  return dir.empty() ? std::string() : dir + "/DisplayInfo";
}

TShareMemHandler::TShareMemHandler() { InitShareMem(); }

TShareMemHandler::~TShareMemHandler() {
  if (m_nFifoWrite >= 0) close(m_nFifoWrite);
  if (m_nFifoRead >= 0) close(m_nFifoRead);
}

// The result is 1 on every path; a failure shows only in descriptors left at -1, which the
// publishing and waiting methods test.
uint8_t TShareMemHandler::InitShareMem() {
  Clear(&m_DisplayInfo[0]);
  Clear(&m_DisplayInfo[1]);
  const std::string path = FifoPath();
  if (path.empty()) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "No private run folder for the DisplayInfo FIFO");
    return 1;
  }
  // mkfifo also fails when the FIFO already exists. That is no error here: OpenEnd then decides
  // whether the existing one fits, and its mode is not changed.
  const bool made = mkfifo(path.c_str(), 0600) == 0;
  struct stat st;
  if (made) {
    // The process's umask may have taken bits away: the FIFO is 0600 whatever it is.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid()) fchmod(fd, 0600);
      close(fd);
    }
  }
  // The read end must come first, because a non-blocking open for writing fails while a FIFO has
  // no reader. Its file status also lets the second open confirm that both ends belong to the same
  // FIFO.
  m_nFifoRead = OpenEnd(path, O_RDONLY, nullptr, &st);
  if (m_nFifoRead >= 0) m_nFifoWrite = OpenEnd(path, O_WRONLY, &st, nullptr);
  if (m_nFifoRead < 0 || m_nFifoWrite < 0)
    HYX_LOG(Log(), HYX_LOG_SEVERE, "%s is not our FIFO of mode 0600: refused", path.c_str());
  return 1;
}

// A missing quality module does not fail the activation; its pointer stays null and
// UpdateShmemData skips that measurement.
ZuResult TShareMemHandler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  m_pSRES = nullptr;
  m_pMpegNR = nullptr;
  if (service) {
    if (ZU_FAILED(service->GetModule("hyx.quality.sres", IID_TIPQDynam, reinterpret_cast<void**>(&m_pSRES))))
      m_pSRES = nullptr;
    if (ZU_FAILED(service->GetModule("hyx.quality.mpegnr", IID_TIPQDynam, reinterpret_cast<void**>(&m_pMpegNR))))
      m_pMpegNR = nullptr;
  }
  return ZU_OK;
}

ZuResult TShareMemHandler::ProcessEvent(TTMessage* message) {
  if (!message) return ZU_E_FAIL;
  const uint32_t type = message->GetMessageType();
  if (type == MSG_SRES_CHANGE) {
    // This message is handled before any output is read from it, so it refreshes the main picture
    // whatever its words hold.
    UpdateShmemData(kMainWindow);
    return ZU_OK;
  }
  if (type != MSG_BEFORE_SOURCE_CHANGE && type != MSG_AFTER_SIGNAL_CHANGE) return ZU_E_FAIL;
  EOutputType output = OUTPUT_MP;
  if (!MessageOutput(*message, &output)) return ZU_E_FAIL;
  // The composite output has no record, so its messages are accepted without effect.
  if (output == OUTPUT_CVBSOUT) return ZU_OK;
  const uint32_t window = output == OUTPUT_MP ? kMainWindow : kSubWindow;
  if (type == MSG_BEFORE_SOURCE_CHANGE) ClearShmemData(window);
  else UpdateShmemData(window);
  return ZU_OK;
}

void TShareMemHandler::ClearShmemData(uint32_t window) {
  if (window == kMainWindow) Clear(&m_DisplayInfo[0]);
  else if (window == kSubWindow) Clear(&m_DisplayInfo[1]);
}

// Without a source manager, a known window or a device, the method returns early: the record keeps
// its old values and nothing is announced.
void TShareMemHandler::UpdateShmemData(uint32_t window) {
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return;
  if (window != kMainWindow && window != kSubWindow) return;
  const unsigned index = window == kMainWindow ? 0 : 1;
  TIDevice* device = sourceManager->GetOuputDevice(index == 0 ? OUTPUT_MP : OUTPUT_PIP);
  if (!device) return;

  _tagDisplayInfo& record = m_DisplayInfo[index];
  record.dwSignal = device->GetSignal();
  record.dwRefreshRate = device->GetFramerate();
  record.bProgressive = uint8_t(device->IsProgressiveSignal());
  TCustomTiming timing;
  // Zeroed first, so the totals are 0 if the device fills in nothing.
  memset(&timing, 0, sizeof timing);
  device->GetSignalTiming(&timing, 1);
  record.wHTotal = timing.wHTotal;
  record.wVTotal = timing.wVTotal;
  // Both measurements go into the main picture's record, even when the sub picture is the one
  // being refreshed.
  _tagDisplayInfo& main = m_DisplayInfo[0];
  if (m_pSRES) {
    uint32_t raw = 0;
    m_pSRES->Get(0x408, &raw);
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
    main.wRawData = uint16_t(raw);
  }
  if (m_pMpegNR) {
    uint32_t noise = 0;
    m_pMpegNR->Get(0, &noise);
    main.bMpegNR = uint8_t(noise);
  }
  HYX_LOG(Log(), HYX_LOG_INFO, "[%s]Signal:0x%x, wRawData:0x%x, dwRefreshRate:0x%x, bProgressive:%d\n",
          index == 0 ? "MP" : "PIP", record.dwSignal, unsigned(record.wRawData), record.dwRefreshRate,
          int(record.bProgressive));
  // The byte is written after the record is filled, so a reader woken by it finds the new values.
  if (m_nFifoWrite >= 0) {
    const uint8_t code = uint8_t(index == 0 ? DISPLAYINFO_MP : DISPLAYINFO_PIP);
    // A full FIFO (nobody reads) drops the announcement; the record is complete anyway.
    const ssize_t written = write(m_nFifoWrite, &code, 1);
    (void)written;
  }
}

// Takes one announcement per call, so two waiting bytes need two calls. A timeout, a failed poll
// and a missing FIFO all give DISPLAYINFO_NONE.
uint32_t TShareMemHandler::UpdateShareMem(uint32_t timeoutMs) {
  if (m_nFifoRead < 0) return DISPLAYINFO_NONE;
  // The value 0xFFFFFFFF does not wait for ever; it is replaced by 1,000,000 ms, or 1000 seconds.
  const uint64_t deadline = NowMs() + (timeoutMs == 0xFFFFFFFFu ? 1000000u : timeoutMs);
  for (;;) {
    const uint64_t now = NowMs();
    struct pollfd p = {m_nFifoRead, POLLIN, 0};
    // With a deadline of 5000 and a clock of 4800, the wait is 200 ms. Once the deadline has
    // passed, the poll still looks once without waiting, so a byte already in the FIFO is
    // delivered even for a timeout of 0.
    const int ready = poll(&p, 1, now >= deadline ? 0 : int(deadline - now));
    if (ready < 0 && errno == EINTR) continue;  // again, with the time left
    if (ready <= 0) return DISPLAYINFO_NONE;
    uint8_t code = 0;
    return read(m_nFifoRead, &code, 1) == 1 ? uint32_t(code) : uint32_t(DISPLAYINFO_NONE);
  }
}
