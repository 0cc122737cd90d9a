// The basic procedure end to end against the set's simulated modem and its centre (sim::Modem):
// nobody plays the far end by hand, the modem answers the dial and the centre takes the text.
#include <gtest/gtest.h>

#include <string>

#include "Utility.h"
#include "dbhost_line.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "sim/pty_modem.h"
#include "slim_dtv_peer.h"
#include "tvtest/tvtest.h"

namespace {

const char kCentre[] = "0123456789";
const char kBusyLine[] = "0312345678";
const char kHost[] = "12345678";

class ModemCentre : public ::testing::Test {
 protected:
  void SetUp() override {
    modem_.SetAnswer(kBusyLine, sim::Modem::kBusy);
    modem_.SetHostNumber(kHost);
    ASSERT_TRUE(modem_.Start(plat::Path("/dev/ttyS2")));
    dtvBasicProtocol_InitializePeer();
  }
  void TearDown() override {
    dtvBasicProtocol_DisconnectPeer();
    dtvBasicProtocol_FinalizePeer();
    Corv_Utility_Mont_Stop();
    modem_.Stop();
  }

  // The host's timers run on the manual clock, which no test moves: no time-out comes between.
  plat::ScopedManualClock clock_;
  sim::Modem modem_;
};

// Dial, connect, echo and COM, a text of twelve blocks taken by the centre, the centre's cut-off.
TEST_F(ModemCentre, SendsTextEndToEnd) {
  ASSERT_EQ(dtvBasicProtocol_ConnectPeer(kCentre, kHost, 0, 115200), 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return dtvBasicProtocol_IsConnectedPeer() == SLIM_DTV_YES; }));
  std::string text(3000, '\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(i * 13 + i / 256);  // DLEs among them
  ASSERT_EQ(dtvBasicProtocol_SendTextDataPeer(text.data(), static_cast<int32_t>(text.size())), 0);
  ASSERT_TRUE(modem_.WaitTexts(1));
  ASSERT_TRUE(tvtest::WaitFor([] { return dtvBasicProtocol_CheckTransmittedPeer() == 1; }));
  ASSERT_EQ(modem_.Texts().size(), 1u);
  EXPECT_TRUE(modem_.Texts()[0] == text);
  EXPECT_EQ(modem_.Blocks(), 12);  // 3000 bytes in blocks of 256
  EXPECT_EQ(modem_.Dialled(), std::vector<std::string>{kCentre});
  EXPECT_EQ(modem_.Commands(), (std::vector<std::string>{"ate0", "atv0", std::string("atdt ") + kCentre}));

  modem_.HangUp();
  ASSERT_TRUE(modem_.WaitHangUps(1));  // the set heard NO CARRIER and hung up too
  EXPECT_TRUE(tvtest::WaitFor([] { return dtvBasicProtocol_IsConnectedPeer() == SLIM_DTV_CUTOFF; }));
}

// A busy line: the set hangs up and reports the cut-off; nothing reached the centre.
TEST_F(ModemCentre, BusyDialIsCutOff) {
  ASSERT_EQ(dtvBasicProtocol_ConnectPeer(kBusyLine, kHost, 0, 115200), 0);
  ASSERT_TRUE(modem_.WaitHangUps(1));
  EXPECT_TRUE(tvtest::WaitFor([] { return dtvBasicProtocol_IsConnectedPeer() == SLIM_DTV_CUTOFF; }));
  EXPECT_EQ(modem_.Dialled(), std::vector<std::string>{kBusyLine});
  EXPECT_TRUE(modem_.Texts().empty());
}

// A host number the centre does not know: ERR INV, the set sends its number again, three times,
// and the fourth refusal ends the call.
TEST_F(ModemCentre, UnknownHostNumberIsRefused) {
  modem_.Stop();
  modem_.SetHostNumber("87654321");
  ASSERT_TRUE(modem_.Start(plat::Path("/dev/ttyS2")));
  ASSERT_EQ(dtvBasicProtocol_ConnectPeer(kCentre, kHost, 0, 115200), 0);
  ASSERT_TRUE(modem_.WaitHangUps(1));
  EXPECT_TRUE(tvtest::WaitFor([] { return dtvBasicProtocol_IsConnectedPeer() == SLIM_DTV_CUTOFF; }));
  EXPECT_TRUE(modem_.Texts().empty());
}

}  // namespace
