// The display-information publisher: the record block refreshed and cleared by the chain's
// messages, announcements through the FIFO in the private run folder (oldest first, time-outs, a
// waiting reader), and what it refuses to open as its FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "chain_fixture.h"
#include "platform/paths.h"
#include "share_mem_handler.h"

namespace displaytest {
namespace {

class ShareMem : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Activate("sharememhandler", {});
    info = static_cast<_tagDisplayInfo*>(sm->GetShareMemData());
    ASSERT_NE(nullptr, info);
    FakeDevice* hdmi = Device("hdmi");
    hdmi->signal = 0x20009;
    hdmi->frameRate = 0x3000B;
    hdmi->hasTiming = true;
    hdmi->timing.wHTotal = 858;
    hdmi->timing.wVTotal = 525;
    FakeDevice* hdscaler = Device("hdscaler");
    hdscaler->signal = 0x20015;
    hdscaler->frameRate = 0x30007;
    hdscaler->progressive = 1;
    hdscaler->hasTiming = true;
    hdscaler->timing.wHTotal = 2640;
    hdscaler->timing.wVTotal = 1125;
    quality["sres"]->values[0x408] = 0x12345;
    quality["mpegnr"]->values[0] = 0x17F;
  }
  // The announcements waiting, in order.
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes;
    for (uint32_t c = sm->GetShareMemUpdate(0); c; c = sm->GetShareMemUpdate(0)) codes.push_back(c);
    return codes;
  }
  _tagDisplayInfo* info = nullptr;
};

TEST_F(ShareMem, ASubPictureRefreshAlsoRewritesTheMainPicturesMeasurements) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_PIP, 0x10001));
  EXPECT_EQ(std::vector<uint32_t>{}, Codes());  // source changes clear, they do not announce
  Sender().SendAfterSignalChange(OUTPUT_PIP, Device("hdscaler"));
  EXPECT_EQ(0x20015u, info[1].dwSignal);
  EXPECT_EQ(0x30007u, info[1].dwRefreshRate);
  EXPECT_EQ(1, info[1].bProgressive);
  EXPECT_EQ(2640, info[1].wHTotal);
  EXPECT_EQ(1125, info[1].wVTotal);
  EXPECT_EQ(0, info[1].wRawData);
  EXPECT_EQ(0, info[1].bMpegNR);
  // The main picture's record: the two measurements (low 16 and low 8 bits), nothing else.
  EXPECT_EQ(0x20001u, info[0].dwSignal);
  EXPECT_EQ(0x2345, info[0].wRawData);
  EXPECT_EQ(0x7F, info[0].bMpegNR);
  EXPECT_EQ(0, info[0].wHTotal);
  EXPECT_EQ(std::vector<uint32_t>{2}, Codes());

  // A measurement change refreshes and announces the main picture.
  quality["sres"]->values[0x408] = 0x77;
  Sender().SendSRESChange(0x77);
  EXPECT_EQ(0x20009u, info[0].dwSignal);
  EXPECT_EQ(858, info[0].wHTotal);
  EXPECT_EQ(525, info[0].wVTotal);
  EXPECT_EQ(0x77, info[0].wRawData);
  EXPECT_EQ(std::vector<uint32_t>{1}, Codes());

  // A device without a timing record gives zero totals.
  Device("hdmi")->hasTiming = false;
  Sender().SendAfterSignalChange(OUTPUT_MP, Device("hdmi"));
  EXPECT_EQ(0, info[0].wHTotal);
  EXPECT_EQ(std::vector<uint32_t>{1}, Codes());
}

TEST_F(ShareMem, ClearsOnABeforeSourceChangeAndWritesNothingWithoutADevice) {
  Sender().SendAfterSignalChange(OUTPUT_MP, Device("hdmi"));  // nothing on the main picture
  Sender().SendAfterSignalChange(OUTPUT_CVBSOUT, Device("hdmi"));
  EXPECT_EQ(0x20001u, info[0].dwSignal);
  EXPECT_EQ(0, info[0].wRawData);
  EXPECT_EQ(std::vector<uint32_t>{}, Codes());

  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  Sender().SendAfterSignalChange(OUTPUT_MP, Device("hdmi"));
  Codes();
  Sender().SendBeforeSourceChange(OUTPUT_CVBSOUT, Device("hdmi"), 0xB0010);  // the composite output: nothing
  EXPECT_EQ(0x20009u, info[0].dwSignal);
  Sender().SendBeforeSourceChange(OUTPUT_MP, Device("hdmi"), 0x10014);
  _tagDisplayInfo cleared = {};
  cleared.dwSignal = 0x20001;
  EXPECT_EQ(0, memcmp(&cleared, &info[0], sizeof cleared));
  EXPECT_EQ(std::vector<uint32_t>{}, Codes());
}

TEST_F(ShareMem, AnnouncementsComeBackOldestFirstAndAWaitTimesOut) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_PIP, 0x10001));
  EXPECT_EQ(0u, sm->GetShareMemUpdate(0));  // at once
  Sender().SendAfterSignalChange(OUTPUT_MP, Device("hdmi"));
  Sender().SendAfterSignalChange(OUTPUT_PIP, Device("hdscaler"));
  Sender().SendSRESChange(1);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 1}), Codes());
  EXPECT_EQ(0u, sm->GetShareMemUpdate(20));  // nothing comes: the time-out
}

TEST_F(ShareMem, AWaitingReaderIsWokenByTheNextRefresh) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_PIP, 0x10001));
  std::atomic<uint32_t> code{0xFF};
  std::thread reader([&] { code = sm->GetShareMemUpdate(60000); });
  Sender().SendAfterSignalChange(OUTPUT_PIP, Device("hdscaler"));
  reader.join();
  EXPECT_EQ(2u, code.load());
}

// The publisher made directly, over what the test left at the FIFO's place, with a stand-in
// source manager showing one device on the main picture.
class Fifo : public systest::Services {
 protected:
  void SetUp() override {
    TComponentCommon::ForgetUniqueModules();
    Services::SetUp();
    device = FakeDevice::Make("hyx.device.hdmi", DEVICE_HDMI);
    FakeSourceManager* fake = FakeSourceManager::Make();
    fake->devices[0] = device;
    placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(fake));
    static_cast<TISourceManager*>(fake)->Release();
    for (const char* item : {"hyx.quality.sres", "hyx.quality.mpegnr"}) {
      FakeQuality* q = FakeQuality::Make(item, &journal);
      placer->PlaceModule(item, static_cast<TIQuality*>(q));
      static_cast<TIQuality*>(q)->Release();
    }
    path = TShareMemHandler::FifoPath();
    ASSERT_FALSE(path.empty());
    elsewhere = plat::RunDir() + "/elsewhere";
  }
  void TearDown() override {
    Services::TearDown();
    device->Drop();
    unlink(path.c_str());
    rmdir(path.c_str());
    unlink(elsewhere.c_str());
    TComponentCommon::ForgetUniqueModules();
  }
  TShareMemHandler* Make() {
    TIModule* module = nullptr;
    EXPECT_EQ(ZU_OK, ZunoCreator<ZunoObjNoLock<TShareMemHandler>>::CreateInstance(nullptr, IID_TIModule,
                                                                                 reinterpret_cast<void**>(&module)));
    module->Activate(service);
    return static_cast<TShareMemHandler*>(module);
  }
  // Refreshes the main picture; true when the announcement came back.
  bool Announces(TShareMemHandler* p) {
    hyx_vexo_sem_request();
    p->UpdateShmemData(0x50000);
    hyx_vexo_sem_release();
    return p->UpdateShareMem(0) == 1;
  }
  FakeDevice* device = nullptr;
  std::string path, elsewhere;
  std::vector<std::string> journal;
};

TEST_F(Fifo, OnlyOurOwnFifoOfMode0600IsUsed) {
  int watcher = -1;  // a read end of the thing the publisher must not write into
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool used;
  } cases[] = {
      {"our FIFO left from before", [&] { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }, true},
      {"a regular file", [&] { ASSERT_EQ(0, close(open(path.c_str(), O_CREAT | O_WRONLY, 0600))); }, false},
      {"a FIFO open to others", [&] {
         ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
         ASSERT_EQ(0, chmod(path.c_str(), 0644));
         watcher = open(path.c_str(), O_RDONLY | O_NONBLOCK);
       }, false},
      {"a link to our FIFO", [&] {
         ASSERT_EQ(0, mkfifo(elsewhere.c_str(), 0600));
         ASSERT_EQ(0, symlink(elsewhere.c_str(), path.c_str()));
         watcher = open(elsewhere.c_str(), O_RDONLY | O_NONBLOCK);
       }, false},
      {"a folder", [&] { ASSERT_EQ(0, mkdir(path.c_str(), 0700)); }, false},
  };
  HYX_LogManager::GetLogger("ShareMemHandler");
  HYX_LogManager::ChangeLoggerLevel("ShareMemHandler", HYX_LOG_SEVERE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(path.c_str());
    rmdir(path.c_str());
    unlink(elsewhere.c_str());
    watcher = -1;
    c.prepare();
    testing::internal::CaptureStdout();
    TShareMemHandler* p = Make();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.used, Announces(p));
    EXPECT_EQ(!c.used, log.find("is not our FIFO of mode 0600: refused") != std::string::npos) << log;
    if (watcher >= 0) {
      char byte = 0;
      EXPECT_NE(1, read(watcher, &byte, 1));  // nothing was written there
      close(watcher);
    }
    struct stat st;
    if (std::string(c.what) == "a regular file") {
      ASSERT_EQ(0, stat(path.c_str(), &st));
      EXPECT_EQ(0, st.st_size);
    }
    static_cast<TIModule*>(p)->Release();
  }
  HYX_LogManager::ChangeLoggerLevel("ShareMemHandler", HYX_LOG_FATAL);
}

TEST_F(Fifo, AMadeFifoIsOfMode0600WhateverTheUmask) {
  unlink(path.c_str());
  const mode_t saved = umask(0277);
  TShareMemHandler* p = Make();
  umask(saved);
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_TRUE(Announces(p));
  // Without an announcement a wait ends at its time-out.
  EXPECT_EQ(0u, p->UpdateShareMem(10));
  static_cast<TIModule*>(p)->Release();
  // Gone, the publisher leaves the FIFO in place.
  EXPECT_EQ(0, lstat(path.c_str(), &st));
}

}  // namespace
}  // namespace displaytest
