// The MPEG video path on the outputs: enabling and disabling, signal changes with their module
// writes, register writes and messages, the tuner's channel change, and the windows it requests.
#include "mpeg_fixture.h"

namespace mpegtest {
namespace {

using VP = sim::VideoProcessorModel;
using Items = std::vector<uint32_t>;

// The two channels are held apart in the device: the first is what GetChannel() returns for the
// pictures, the second feeds the composite output.
const uint32_t kMpegChannel = 0x10011;
const uint32_t kMpegCVBSOutChannel = 0xB000C;

// With no format programmed yet, the write and the window request use the default signal 0x2000D
// and rate 0x30007, while GetSignal() and MapSignal() still report 0x20001. The defaults are thus
// not stored as the detected signal.
TEST_F(Mpeg, TheFirstEnableWritesTheDefaultSignalAndSetsTheMainWindow) {
  MakeDevice();
  EXPECT_EQ(1, Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); }));
  EXPECT_EQ((std::vector<Items>{{0x50000, kMpegChannel, 0x2000D, 0x30007}}), TakeWrites());
  const auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(kMpegChannel, requests[0].request.dwChannel);
  EXPECT_EQ(0x2000Du, requests[0].request.dwSignal);  // no signal yet: the default
  EXPECT_EQ(0x30007u, requests[0].request.dwFrameRate);
  EXPECT_EQ(0x90001u, requests[0].request.dwStyle);
  EXPECT_EQ(965, requests[0].captureSize.wHRatio);
  EXPECT_EQ(965, requests[0].captureSize.wVRatio);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_EQ(0x20001u, device->MapSignal());
}

// In the message strings the first number is the message and the second the output. In "6 1 20067
// 3" the last two are the size class, also appended to the second write, and the frame rate code 3
// given to Format.
TEST_F(Mpeg, ASecondOutputPostsInSignalChangingThenVideoUpdateAndWritesOnOneFilter) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Program(Format(720, 576, false, 3));
  ASSERT_EQ(0x2000Du, device->GetSignal());
  // The Take calls empty the records, so what follows shows only the effects of enabling the sub
  // picture.
  TakeWrites();
  TakeMessages();
  TakeRequests();

  EXPECT_EQ(1, Locked([&] { return device->Enable(OUTPUT_PIP, kMpegChannel); }));
  EXPECT_EQ((std::vector<std::string>{"6 1 20067 3", "10 1"}), TakeMessages());
  // Output, channel; then the signal items: channel, rate, output, family, clock, capture format;
  // the second write keeps all of them and adds the size class.
  const Items first = {0x50001, kMpegChannel, kMpegChannel, 0x30007, 0x50001, 0x2000D, 0x140005, 0x000A0001};
  Items second = first;
  second.push_back(0x20067);
  EXPECT_EQ((std::vector<Items>{first, second}), TakeWrites());
  // Both pictures' windows are set again.
  const auto requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(0u, requests[1].which);
}

TEST_F(Mpeg, EnableOfAnOutputAboveTwoOrInImageMode) {
  MakeDevice();
  // An output above two is turned away before anything is stored, which is why the channel still
  // reads 0x10000 although one was passed in.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(EOutputType(3), kMpegChannel); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(EOutputType(3)); }));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_EQ(0x10000u, device->GetChannel());

  // In image mode the output is only marked.
  device->SetImageModeStatus(OUTPUT_MP, 1);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); }));
  EXPECT_EQ(0, device->IsAutoStyle(OUTPUT_MP));
  device->EnableAutoStyle(1);
  EXPECT_EQ(1, device->IsAutoStyle(OUTPUT_MP));
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(0x10000u, device->GetChannel());
}

TEST_F(Mpeg, OperationsIndexedByOutputRefuseOutputsAboveTwo) {
  MakeDevice();
  EXPECT_EQ(uint32_t(ZU_E_FAIL), device->GetStyle(EOutputType(3)));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetStyle(EOutputType(3), 0x90001); }));
  EXPECT_EQ(0, device->IsAutoStyle(EOutputType(7)));
  device->SetImageModeStatus(EOutputType(3), 1);
  EXPECT_EQ(0, device->GetImageModeStatus(EOutputType(3)));
  TCustomWindow area = {};
  // This operation stops one output earlier than the others: custom areas exist for the main and
  // the sub picture, so 2 is already refused.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetCustomWindowParameter(2, &area); }));
  // The styles of the valid outputs are read last to show that none of the refused calls spilled
  // into a neighbouring entry.
  EXPECT_EQ(0x90001u, device->GetStyle(OUTPUT_MP));
  EXPECT_EQ(0x9001Bu, device->GetStyle(OUTPUT_PIP));
}

TEST_F(Mpeg, BeforeActivateEveryServiceOperationFails) {
  MakeDevice(false);
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetSignal(0); }));
  // A device without a channel fails SetWindow too, so one is set here. The failure below can then
  // come only from the missing activation.
  device->SetChannel(kMpegChannel);
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->DeActivate(); }));
  EXPECT_EQ(1, Locked([&] { return device->SetRFChannelChanged(); }));
  Locked([&] {
    // The detect function is not taken over before activation either, and Poller() stays null.
    device->SetMPEGModeDetectFun([]() -> const tagMpegFormat* { return nullptr; });
    return 0;
  });
  EXPECT_EQ(nullptr, device->Poller());
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeRequests().empty());
  EXPECT_TRUE(TakeRegisters().empty());
}

// The argument has no influence: the signal is worked out from the held format, here 1920 by 1080
// with rate code 4, which gives 0x20014. The first pass is checked against literal values and the
// later ones against the first.
TEST_F(Mpeg, SetSignalIsTheSameForEveryArgument) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] {
    device->SetHTotal(1920);
    device->SetVTotal(1080);
    device->SetRefSize(1920, 1088);
    return device->SetFramerate(4);
  });
  TakeWrites();
  TakeRequests();
  struct Seen {
    std::vector<Items> writes;
    std::vector<std::string> messages;
    std::vector<VP::Access> registers;
    size_t requests;
  };
  std::vector<Seen> seen;
  for (uint32_t x : {0u, 0x20001u, 0x2000Du, 0x20015u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ZU_OK, Locked([&] { return device->SetSignal(x); }));
    seen.push_back({TakeWrites(), TakeMessages(), TakeRegisters(), TakeRequests().size()});
    EXPECT_EQ(0x20014u, device->GetSignal()) << x;
  }
  const Items first = {kMpegChannel, 0x3000B, 0x50000, 0x20014, 0x140000};
  Items second = first;
  // The second write repeats the first and adds the size class 0x2006E, the same value the "6 0
  // 2006E 4" message carries.
  second.push_back(0x2006E);
  EXPECT_EQ((std::vector<Items>{first, second}), seen[0].writes);
  EXPECT_EQ((std::vector<std::string>{"5 0", "6 0 2006E 4", "10 0", "7 0"}), seen[0].messages);
  // The mark 0x16 is set when the change begins and cleared to 0 when it is complete.
  EXPECT_EQ((std::vector<VP::Access>{VP::WriteAbsolute(0x15028D00, 0x16, 1), VP::WriteAbsolute(0x15028D00, 0, 1)}),
            seen[0].registers);
  EXPECT_EQ(1u, seen[0].requests);
  for (size_t i = 1; i < seen.size(); i++) {
    EXPECT_EQ(seen[0].writes, seen[i].writes) << i;
    EXPECT_EQ(seen[0].messages, seen[i].messages) << i;
    EXPECT_EQ(seen[0].registers, seen[i].registers) << i;
    EXPECT_EQ(seen[0].requests, seen[i].requests) << i;
  }
}

TEST_F(Mpeg, AnUnknownFormatLeavesTheChangeMarkAndStillPostsTheChangeOnEveryOutput) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kMpegCVBSOutChannel); });
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  TakeWrites();
  TakeMessages();
  TakeRequests();
  // A size of 100 by 100 matches no known signal and maps to 0x20000. The change then stops short
  // of the module writes, the "6" message and the clearing of the mark, so 0x16 stays in the
  // register.
  Program(Format(100, 100, false, 3));
  EXPECT_EQ(0x20000u, device->GetSignal());
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ((std::vector<VP::Access>{VP::WriteAbsolute(0x15028D00, 0x16, 1)}), TakeRegisters());
  // Before-change on both, then video update and after-change per output (the style change after
  // it sets the windows again).
  EXPECT_EQ((std::vector<std::string>{"5 0", "5 2", "10 0", "7 0", "10 2", "7 2"}), TakeMessages());
}

TEST_F(Mpeg, TheCompositeOutputsSignalItems) {
  MakeDevice();
  // The composite output's standard comes from the source manager, not from the device: 0xD0000
  // shows up in the writes and again as dwOutputSignal in the window request.
  sources->cvbsOutSignal = 0xD0000;
  sources->devices[OUTPUT_CVBSOUT] = device;
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Program(Format(720, 576, false, 3));
  TakeWrites();
  TakeMessages();
  TakeRequests();
  EXPECT_EQ(1, Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kMpegCVBSOutChannel); }));
  // Output, no picture input, the input channel, the composite output's channel and standard,
  // then the signal items of output 2.
  const Items first = {0x50002,  0x50002, 0x10000, kMpegCVBSOutChannel, 0,       0xD0000,  kMpegChannel, 0x30007,
                       0x10000, kMpegCVBSOutChannel, 0,        0xD0000, 0x50002, 0x2000D, 0x140005, 0x000A0001};
  Items second = first;
  second.push_back(0x20067);
  EXPECT_EQ((std::vector<Items>{first, second}), TakeWrites());
  EXPECT_EQ((std::vector<std::string>{"6 2 20067 3", "10 2"}), TakeMessages());
  const auto requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(2u, requests[1].which);
  ASSERT_TRUE(requests[1].hasCVBSOut);
  EXPECT_EQ(0xD0000u, requests[1].cvbsOut.dwOutputSignal);
  EXPECT_EQ(0x30007u, requests[1].cvbsOut.dwOutputRate);
  EXPECT_EQ(0x2000Du, requests[1].cvbsOut.dwMapSignal);
  // The composite window takes its display size from the programmed 720 by 576 format.
  EXPECT_EQ(720, requests[1].cvbsOut.wDisplayWidth);
  EXPECT_EQ(576, requests[1].cvbsOut.wDisplayHeight);
  EXPECT_EQ(128, requests[1].cvbsOut.wHSToHDE);
  EXPECT_EQ(21, requests[1].cvbsOut.wVSToVDE);
}

// State shared by the outputs is reset only when the last running one goes. Disabling the main
// picture leaves the channel and signal 0x20014 in place for the composite output, and the second
// Disable puts them back to 0x10000 and 0x20001.
TEST_F(Mpeg, TheLastDisableResetsChannelSignalAndRatesButKeepsTheWindows) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kMpegCVBSOutChannel); });
  Program(Format(1920, 1080, false, 4));
  uint32_t start = 0, end = 0;
  device->GetDispHStartEnd(&start, &end);
  EXPECT_EQ(1366u, end);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  EXPECT_EQ(kMpegChannel, device->GetChannel());
  EXPECT_EQ(0x20014u, device->GetSignal());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_CVBSOUT); }));
  EXPECT_EQ(0x10000u, device->GetChannel());
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_EQ(0x20001u, device->MapSignal());
  EXPECT_EQ(3u, device->FrameRateCode());
  EXPECT_EQ(0xB0014u, device->GetCVBSOutInputChannel());
  uint32_t after = 0;
  device->GetDispHStartEnd(&start, &after);
  // The window read-backs and the held format outlive the reset, so their values do not tell
  // whether an output is running.
  EXPECT_EQ(end, after);
  EXPECT_EQ(1920u, device->HeldFormat().DispHsize);  // the held format is not cleared either
}

// ZU_OK is returned only when the message was posted. With no output running, with the sub picture
// alone or without a message manager the result is 1 and nothing is sent.
TEST_F(Mpeg, ATunerChannelChangeRunsTheDisplayFreeOnlyWhileTheMainPictureRuns) {
  MakeDevice();
  EXPECT_EQ(1, Locked([&] { return device->SetRFChannelChanged(); }));
  Locked([&] { return device->Enable(OUTPUT_PIP, kMpegChannel); });
  TakeMessages();
  EXPECT_EQ(1, Locked([&] { return device->SetRFChannelChanged(); }));
  EXPECT_TRUE(TakeMessages().empty());
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  TakeMessages();
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetRFChannelChanged(); }));
  EXPECT_EQ((std::vector<std::string>{"9 0 1 0"}), TakeMessages());
  placer->BlockModule("hyx.messagemanager", 1);
  EXPECT_EQ(1, Locked([&] { return device->SetRFChannelChanged(); }));
  placer->BlockModule("hyx.messagemanager", 0);
}

TEST_F(Mpeg, ChannelsAndRatesAsStored) {
  MakeDevice();
  device->SetChannel(0x20000);
  EXPECT_EQ(0x20000u, device->GetChannel());
  device->SetChannel(0x20001);
  // A composite-output channel goes into its own field, so the picture channel 0x20000 set before
  // it survives.
  EXPECT_EQ(0x20000u, device->GetChannel());
  EXPECT_EQ(0x20001u, device->GetCVBSOutInputChannel());
  // Code 15 is not kept: the held code reads 3 afterwards.
  device->SetFramerate(15);
  EXPECT_EQ(3u, device->FrameRateCode());
  EXPECT_EQ(0x30007u, device->GetFramerate());
  device->SetFramerate(7);
  EXPECT_EQ(0x30014u, device->GetFramerate());
  // The rate depends on both the code and the progressive flag. Code 7 gives 0x30014 before this
  // call and 0x3000A after it.
  device->SetProgressive(1);
  EXPECT_EQ(0x3000Au, device->GetFramerate());
  EXPECT_EQ(5u, device->GetDeviceID());
  EXPECT_STREQ("DeviceMPEG", device->GetDeviceName());
  EXPECT_EQ(0x2000Du, device->GetDefaultSignal());
  EXPECT_EQ(0x30007u, device->GetDefaultFrameRate());
}

// ------------------------------------------------------------------ windows

TEST_F(Mpeg, NoChannelNoWindowRequest) {
  MakeDevice();
  // ZU_E_FAIL stands for no channel at all. Once a channel is set the call succeeds, even when no
  // output is running and nothing is requested.
  EXPECT_EQ(ZU_E_FAIL, Locked([&] { return device->SetWindow(); }));
  EXPECT_TRUE(TakeRequests().empty());
  // A composite-output channel alone is something to show (but no output runs).
  device->SetChannel(kMpegCVBSOutChannel);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(Mpeg, TheMainWindowsRecordsAndTheStyleWithoutAspect) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] {
    device->SetMPEGHTotal(0x10898);  // low 16 bits: 2200
    device->SetMPEGVTotal(1125);
    device->SetMHEGOnOff(1);
    return 0;
  });
  // The entries from index 1 on are horizontal position, reference width, vertical position,
  // reference height, width and height. So 960 and 540 are the frame in which 480 by 270 is
  // placed, and 0xFFF0 passes through unaltered.
  _tagWinLocation where = {{9, 0xFFF0, 960, 40, 540, 480, 270}};
  Locked([&] { return device->SetDisplayWinPos(&where); });
  Program(Format(1920, 1080, false, 4));
  auto requests = TakeRequests();
  ASSERT_FALSE(requests.empty());
  // In data-broadcast mode the OSD request (kind 3) follows the main window's, so the main request
  // is then the last but one.
  const TWindowRequestRecord& main = requests.back().which == 3 ? requests[requests.size() - 2] : requests.back();
  ASSERT_EQ(1u, main.which);
  EXPECT_EQ(0x20014u, main.request.dwSignal);
  EXPECT_EQ(0x3000Bu, main.request.dwFrameRate);
  ASSERT_TRUE(main.hasTiming);
  // The totals are the ones set through SetMPEGHTotal and SetMPEGVTotal, while the active size
  // comes from the format. The 1080 interlaced lines count as 540 per field.
  EXPECT_EQ(2200, main.timing.wHTotal);
  EXPECT_EQ(1125, main.timing.wVTotal);
  EXPECT_EQ(1920, main.timing.wHActive);
  EXPECT_EQ(540, main.timing.wVActive);  // one field
  EXPECT_EQ(188, main.timing.wHSToHDE);
  EXPECT_EQ(7, main.timing.wVSToVDE);
  EXPECT_EQ(100, main.timing.ucHResPercentage);
  EXPECT_EQ(1, main.request.bCustomTimingInterlace);
  ASSERT_TRUE(main.hasAspectInfo);
  EXPECT_EQ(1920u, main.aspectInfo.dwDisplayWidth);
  EXPECT_EQ(1080u, main.aspectInfo.dwDisplayHeight);
  EXPECT_EQ(3, main.aspectInfo.AspectCode);
  ASSERT_TRUE(main.hasDisplayWinPos);
  EXPECT_EQ(0xFFF0, main.displayWinPos.wHPosition);
  EXPECT_EQ(40, main.displayWinPos.wVPosition);
  EXPECT_EQ(480, main.displayWinPos.wWidth);
  EXPECT_EQ(270, main.displayWinPos.wHeight);
  EXPECT_EQ(960, main.displayWinPos.wRefWidth);
  EXPECT_EQ(540, main.displayWinPos.wRefHeight);

  // Style 13 (window style 0x9000B): neither aspect nor position.
  Locked([&] { return device->SetStyle(OUTPUT_MP, 0x9000B); });
  requests = TakeRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ(0x9000Bu, requests[0].request.dwStyle);
  EXPECT_FALSE(requests[0].hasAspectInfo);
  EXPECT_FALSE(requests[0].hasDisplayWinPos);
}

// The OSD request points into the picture just set up, so it is made only after the main window
// was accepted. Planes 4 to 7 become codes 0 to 3, and plane 0, outside that range, also gives 3.
// The address is multiplied by 16: 0x123456 becomes 0x1234560.
TEST_F(Mpeg, TheOSDPlaneFollowsOnlyASuccessfulMainWindow) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  device->SetMHEGOnOff(1);
  device->SetMHEGOSDAddr(0x123456);
  struct Case {
    uint8_t plane;
    uint32_t code;
  } cases[] = {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {0, 3}};
  for (const Case& c : cases) {
    device->SetMHEGOSDPlane(c.plane);
    TakeRequests();
    EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
    const auto requests = TakeRequests();
    ASSERT_EQ(2u, requests.size()) << int(c.plane);
    EXPECT_EQ(3u, requests[1].which);
    EXPECT_EQ(c.code, requests[1].osd.dwPlane) << int(c.plane);
    EXPECT_EQ(0x1234560u, requests[1].osd.dwAddress);
    EXPECT_EQ(720u, requests[1].osd.dwLineLength);
    EXPECT_EQ(8, requests[1].osd.ucDepth);
    EXPECT_EQ(965, requests[1].osdCaptureSize.wHRatio);
    EXPECT_TRUE(requests[1].hasAspectInfo);  // a copy: the request was built on the device's stack
  }
  TakeMessages();
  // The next request of kind 1 is made to fail. SetWindow still returns ZU_OK, so a refusal is
  // visible only in message 16 and in the absent OSD request.
  windows->SetNextResult(1, 0);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  const auto requests = TakeRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(1u, requests[0].which);
  EXPECT_EQ((std::vector<std::string>{"16 0"}), TakeMessages());
  // Without the data-broadcast mode no OSD request.
  device->SetMHEGOnOff(0);
  Locked([&] { return device->SetWindow(); });
  EXPECT_EQ(1u, TakeRequests().size());
}

TEST_F(Mpeg, EachRefusedWindowIsReportedAndTheOthersAreStillRequested) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] { return device->Enable(OUTPUT_PIP, kMpegChannel); });
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kMpegCVBSOutChannel); });
  Program(Format(720, 576, false, 3));
  TakeRequests();
  TakeMessages();
  for (uint32_t refused : {1u, 0u, 2u}) {
    // The failure applies to a single request, so each round refuses just one window and expects a
    // single message.
    windows->SetNextResult(refused, 0);
    EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
    const auto requests = TakeRequests();
    ASSERT_EQ(3u, requests.size()) << refused;
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 2}),
              (std::vector<uint32_t>{requests[0].which, requests[1].which, requests[2].which}));
    // Request kinds and outputs are numbered differently: kind 1 is output 0, kind 0 is output 1,
    // and kind 2 is output 2. Message 16 carries the output.
    const uint32_t output = refused == 1 ? 0 : refused == 0 ? 1 : 2;
    EXPECT_EQ((std::vector<std::string>{"16 " + std::to_string(output)}), TakeMessages()) << refused;
  }
}

// A width is usable from 1 to 1920. The values on both sides of the upper limit are tried: 1920 is
// kept with one field of 576 / 2 = 288 lines, while 1921 falls back to the fixed 720 by 576
// record, which is not interlaced.
TEST_F(Mpeg, TheSubPictureWithoutAUsableWidthGetsTheStandardRecord) {
  struct Case {
    uint32_t width;
    bool standard;
  } cases[] = {{0, true}, {1921, true}, {1920, false}, {720, false}};
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_PIP, kMpegChannel); });
  for (const Case& c : cases) {
    // Drops the request made by Enable or by the previous round, so that exactly one is left to
    // examine.
    TakeRequests();
    Locked([&] {
      device->SetHTotal(c.width);
      device->SetVTotal(576);
      return device->SetWindow();
    });
    const auto requests = TakeRequests();
    ASSERT_EQ(1u, requests.size()) << c.width;
    EXPECT_EQ(0u, requests[0].which);
    ASSERT_TRUE(requests[0].hasTiming);
    const TCustomTiming& t = requests[0].timing;
    if (c.standard) {
      EXPECT_EQ((std::vector<uint16_t>{720, 576, 720, 576, 132, 44}),
                (std::vector<uint16_t>{t.wHTotal, t.wVTotal, t.wHActive, t.wVActive, t.wHSToHDE, t.wVSToVDE}))
          << c.width;
      EXPECT_EQ(0, requests[0].request.bCustomTimingInterlace) << c.width;
    } else {
      EXPECT_EQ(c.width, t.wHActive);
      EXPECT_EQ(288, t.wVActive);
      EXPECT_EQ(1, requests[0].request.bCustomTimingInterlace) << c.width;
    }
  }
}

TEST_F(Mpeg, ImageModeOnlyLaysOutTheStillImage) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] { return device->Enable(OUTPUT_CVBSOUT, kMpegCVBSOutChannel); });
  TakeRequests();
  // One output in image mode is enough to divert SetWindow for all of them. It calls the image
  // controller instead, which counts the call in `changes`.
  device->SetImageModeStatus(OUTPUT_CVBSOUT, 1);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetWindow(); }));
  EXPECT_EQ(1, image->changes);
  EXPECT_TRUE(TakeRequests().empty());  // not even the main picture's window
  placer->BlockModule("hyx.image", 1);
  // Without the image controller the result is 1, and the device does not fall back to ordinary
  // window requests.
  EXPECT_EQ(1, Locked([&] { return device->SetWindow(); }));
  placer->BlockModule("hyx.image", 0);
  EXPECT_EQ(1, image->changes);
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(Mpeg, CustomWindowAreasPerPicture) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  Locked([&] { return device->Enable(OUTPUT_PIP, kMpegChannel); });
  TakeRequests();
  TCustomWindow area = {};
  // The entries are horizontal start and end, then vertical start and end, so the area spans 100
  // to 500 across.
  area.window[1] = {100, 500, 50, 350};
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetCustomWindowParameter(OUTPUT_PIP, &area); }));
  auto requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[0].hasCustomWindow);  // main
  ASSERT_TRUE(requests[1].hasCustomWindow);   // sub
  EXPECT_EQ(500, requests[1].customWindow.window[1].wHEnd);
  uint32_t start = 0, end = 0;
  // The main picture's read-backs stay those of the whole panel.
  device->GetWinKeyHStartEnd(&start, &end);
  EXPECT_EQ(1366u, end);
  EXPECT_EQ(ZU_OK, Locked([&] { return device->SetCustomWindowParameter(OUTPUT_MP, &area); }));
  requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_TRUE(requests[0].hasCustomWindow);
  // Now that the main picture has an area of its own, its key read-back changes from the whole
  // panel, ending at 1366, to 100 and 500.
  device->GetWinKeyHStartEnd(&start, &end);
  EXPECT_EQ(100u, start);
  EXPECT_EQ(500u, end);
  // Clearing requests no window.
  EXPECT_EQ(1, Locked([&] { return device->SetCustomWindowParameter(OUTPUT_PIP, nullptr); }));
  EXPECT_TRUE(TakeRequests().empty());
  Locked([&] { return device->SetWindow(); });
  requests = TakeRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[1].hasCustomWindow);
}

TEST_F(Mpeg, SignalTimingAndWinKeysAsTheCallerSeesThem) {
  MakeDevice();
  EXPECT_EQ(1, device->GetSignalTiming(nullptr, 0));
  Locked([&] {
    device->SetHTotal(1280);
    device->SetVTotal(720);
    device->SetRefSize(1280, 720);
    return device->SetProgressive(1);
  });
  TCustomTiming t;
  // The record is filled with 0xAB beforehand so that fields GetSignalTiming does not write can be
  // told apart. A caller has to initialise the percentage and the pitch itself.
  memset(&t, 0xAB, sizeof t);
  EXPECT_EQ(ZU_OK, device->GetSignalTiming(&t, 1));
  EXPECT_EQ((std::vector<uint16_t>{1280, 720, 1280, 720, 256, 24}),
            (std::vector<uint16_t>{t.wHTotal, t.wVTotal, t.wHActive, t.wVActive, t.wHSToHDE, t.wVSToVDE}));
  EXPECT_EQ(0xAB, t.ucHResPercentage);  // left as it was
  EXPECT_EQ(0xABAB, t.wPitch);

  // Negative window keys come back sign-extended.
  TDispWindow display = {1, 2, 3, 4, 5, 6};
  TWinKey key = {-8, 700, -2, 400};
  // The read-back has to be in place before Enable, because Enable requests the window and the
  // device takes the resulting values from there.
  windows->SetReadBack(1, &display, &display, &key);
  Locked([&] { return device->Enable(OUTPUT_MP, kMpegChannel); });
  uint32_t start = 0, end = 0;
  device->GetWinKeyHStartEnd(&start, &end);
  // The key's -8 arrives in an unsigned variable as 0xFFFFFFF8, so a caller must convert it back
  // to a signed type before calculating with it.
  EXPECT_EQ(0xFFFFFFF8u, start);
  EXPECT_EQ(700u, end);
  device->GetDispHVZoom(&start, &end);
  EXPECT_EQ(5u, start);
  EXPECT_EQ(6u, end);
}

// The device keeps a copy of its own, made on the first call and overwritten in place on later
// ones. A pointer from GetDisplayWinPos() therefore shows new values after each SetDisplayWinPos,
// and the caller's struct may go out of scope.
TEST_F(Mpeg, TheDisplayPositionIsCopiedOnce) {
  MakeDevice();
  EXPECT_EQ(nullptr, device->GetDisplayWinPos());
  _tagWinLocation a = {{0, 10, 720, 20, 576, 360, 288}};
  Locked([&] { return device->SetDisplayWinPos(&a); });
  _tagWinLocation* copy = device->GetDisplayWinPos();
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(&a, copy);
  _tagWinLocation b = {{0, 30, 720, 40, 576, 180, 144}};
  Locked([&] { return device->SetDisplayWinPos(&b); });
  EXPECT_EQ(copy, device->GetDisplayWinPos());
  EXPECT_EQ(30, copy->w[1]);
  EXPECT_EQ(30, device->DisplayWinPos().wHPosition);
  EXPECT_EQ(144, device->DisplayWinPos().wHeight);
  // Storing a position requests nothing. It reaches the window component with the next main window
  // request.
  EXPECT_TRUE(TakeRequests().empty());  // no window change
}

}  // namespace
}  // namespace mpegtest
