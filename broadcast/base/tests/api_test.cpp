// The public functions: arguments cut to the widths the library takes, the checks they add, and
// results passed through unchanged.
#include <unistd.h>

#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {

// The default for eit_schedule lets a test give just the id and the descriptors, as in {0x0400,
// {}}.
struct SdtService {
  uint16_t id;
  Bytes descriptors;
  bool eit_schedule = false;
};
// Declared ahead of the unnamed namespace on purpose: inside it, this and LogoDesc would be
// different functions with internal linkage.
Bytes Sdt(uint16_t tsid, uint16_t onid, uint8_t version, const std::vector<SdtService>& services, uint8_t number,
          uint8_t last);
Bytes LogoDesc(uint8_t type, const Bytes& rest);

namespace {

class PublicFunctions : public ::testing::Test {
 protected:
  // The SDT and SDTT state is global to the process, so it is reset before the board starts the
  // modules. The toolkit is registered after the board, whose constructor initialises the callback
  // table.
  PublicFunctions() {
    Base_SdtReset();
    Base_SdttReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    Corv_Arib_SiDestroyCallback(SI_CB_SDT);
    Corv_Arib_SiDestroyCallback(SI_CB_SDTT);
  }
  // The two modules are stopped while the board still exists, and their state is reset once it is
  // gone. The PMT content and the logo file outlive the fixture as well, so they are cleared here
  // to keep one test's data out of the next.
  ~PublicFunctions() override {
    _si_Arib_SdttStop();
    _si_Arib_SdtStop();
    board_.reset();
    Base_SdtReset();
    Base_SdttReset();
    pthread_mutex_lock(&gSiAribPmtMut);
    gSiAribPmtContent = AribPmtContent{};
    pthread_mutex_unlock(&gSiAribPmtMut);
    ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
  }
  std::unique_ptr<BaseBoard> board_;
};

TEST_F(PublicFunctions, NarrowArgumentsAreCutToTheirWidth) {
  // The PMT query takes a u8 tag: 0x134 asks for 0x34.
  pthread_mutex_lock(&gSiAribPmtMut);
  // The component is put straight into the shared PMT content, under its mutex, so no PMT section
  // has to be sent for this query.
  gSiAribPmtContent = AribPmtContent{};
  gSiAribPmtContent.fContentNum = 1;
  gSiAribPmtContent.components[0].fComponentTag = 0x34;
  gSiAribPmtContent.components[0].fPid = 0x0140;
  pthread_mutex_unlock(&gSiAribPmtMut);
  // 0x134 keeps its low byte 0x34 and finds the component; 0x35 belongs to no component and gives
  // -1.
  EXPECT_EQ(Corv_Base_PmtTag2EsPid(0x134), 0x0140);
  EXPECT_EQ(Corv_Base_PmtTag2EsPid(0x35), -1);

  // The logo store and the SDT take a u16 service id: 0x10400 asks for 0x0400.
  ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
  // The logo id has nine bits: the low bit of the first byte gives 0x100 and the second byte adds
  // 0x23.
  const Bytes logo = LogoDesc(1, {0xFE | 0x01, 0x23, 0xF0, 0x01, 0x00, 0x05});  // logo id 0x123
  // The length 6 covers the service type, an empty provider name (length 0), the name length 3 and
  // the three letters.
  const Bytes name = {0x48, 6, 0x01, 0, 3, 'O', 'N', 'E'};
  board_->Inject(0x0011, Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, Cat({name, logo})}}, 0, 0));
  Si_Arib_NotifySdtUpdate(SI_SDT);
  // Messages waiting for the selection manager are thrown away; the test makes the analyze call
  // itself.
  Drain(SEL_MS_QID);
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  uint16_t logo_id = 0;
  EXPECT_EQ(Corv_Base_Arib_GetLogoId(0x10400, &logo_id), 1);
  EXPECT_EQ(logo_id, 0x123);
  uint8_t text[ARIB_SDT_NAME];
  uint8_t length = 0;
  EXPECT_EQ(Corv_Base_SdtGetServiceNameFromActualSDT(0x30400, text, &length), 1);
  EXPECT_EQ(Bytes(text, text + length), (Bytes{'O', 'N', 'E'}));

  // The SDTT start takes a u16 PID and u8 maker and model: PID 0x10028 is 0x0028, which filters
  // on maker 0x12 and model 0x34.
  ASSERT_EQ(Corv_Base_SdttStart(0x10028, 0x112, 0x234), 1);
  // The table id extension carries maker and model: 0x1234 is maker 0x12 with model 0x34 and
  // matches the filter, while 0x5678 in the next section does not.
  board_->Inject(0x0028, tvtest::LongSection(0xC3, 0x1234, 1, 0, 0, {0x7F, 0xE2, 0x7F, 0xE0, 0x04, 0x18, 0}));
  board_->Inject(0x0028, tvtest::LongSection(0xC3, 0x5678, 1, 0, 0, {0x7F, 0xE2, 0x7F, 0xE0, 0x04, 0x18, 0}));
  Si_Arib_NotifySdttUpdate(SI_SDTT, 0x0028);
  ASSERT_EQ(Corv_Base_SdttGetResultLength(), 24);
  Bytes buffer(24);
  // On success the call returns the caller's own buffer, and its first two bytes show which
  // section was accepted.
  ASSERT_EQ(Corv_Base_SdttAnalyze(buffer.data(), 24), buffer.data());
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0x34);
  EXPECT_EQ(Corv_Base_SdttStop(), 1);
}

TEST_F(PublicFunctions, ANullTsIdPointerGivesZeroWithoutAskingTheSdt) {
  EXPECT_EQ(Corv_Base_SdtGetTSIDForActualSDT(nullptr), 0);
  uint16_t tsid = 0;
  EXPECT_EQ(Corv_Base_SdtGetTSIDForActualSDT(&tsid), _si_Arib_GetTS_id(&tsid)) << "no SDT yet: the SDT's answer";
  ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
  board_->Inject(0x0011, Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, {}}}, 0, 0));
  Si_Arib_NotifySdtUpdate(SI_SDT);
  Drain(SEL_MS_QID);
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  EXPECT_EQ(Corv_Base_SdtGetTSIDForActualSDT(&tsid), 1);
  EXPECT_EQ(tsid, 0x7FE0);
  // An SDT is present by now and the call above returned 1, so this 0 can come only from the null
  // pointer.
  EXPECT_EQ(Corv_Base_SdtGetTSIDForActualSDT(nullptr), 0);
}

TEST_F(PublicFunctions, ResultsPassThroughUnchanged) {
  // Time conversions.
  const uint8_t mjd[5] = {0xC0, 0x79, 0x12, 0x45, 0x00};
  AribDateTime a = {}, b = {};
  EXPECT_EQ(Corv_Base_TotMJDJTCtoDateTime(mjd, &a), _si_Arib_MJD_JTCtoDateTime(mjd, &b));
  // 0xC079 is Modified Julian Date 49273, which is 13 October 1993.
  EXPECT_EQ(a.year, 1993);
  EXPECT_EQ(a.month, 10);
  EXPECT_EQ(a.day, 13);
  EXPECT_EQ(Corv_Base_TotConvert_Systime_to_unimin(&a), _si_Arib_TotConvert_Systime_to_unimin(&a));
  // The duration is in BCD: 01 30 00 means one hour and thirty minutes.
  const uint8_t duration[3] = {0x01, 0x30, 0x00};
  EXPECT_EQ(Corv_Base_TotDurationtoDateTime(duration, &a), 0);
  EXPECT_EQ(a.hour, 1);
  EXPECT_EQ(a.min, 30);
  uint32_t s1 = 0, s2 = 0;
  Corv_Base_GetSystemSeconds(&s1);
  _si_Arib_TotGetSystemSeconds(&s2);
  // The two readings may fall on either side of a second. The difference is unsigned, so a second
  // reading lower than the first would wrap to a huge value and fail.
  EXPECT_LE(s2 - s1, 1u);
  // Queries with nothing there.
  NetworkBoardInfo board;
  EXPECT_EQ(Corv_Base_NBitGetCurrentBoardRef(&board), 1);
  EXPECT_EQ(Corv_Base_NBitGetCurrentBoardMsg(nullptr), 0);
  TTK_LogoRequest request = {};
  EXPECT_EQ(Corv_Base_CdtGetCdtLogoData(&request, 5), _prgArib_SiGetCdtLogoData(&request));
  // Starts at 7 so that the 0 expected below proves the lookup wrote the length itself.
  uint32_t length = 7;
  uint8_t description[16];
  EXPECT_EQ(Corv_Base_Arib_GetLdtDescription(0x10400, 0x10001, description, sizeof description, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Corv_Base_Arib_GetLdtDescription(0x0400, 1, nullptr, 0, &length), 1) << "the lookup's input error";
  EXPECT_EQ(Corv_Base_SdttGetResultLength(), 0) << "no SDTT filter";
  EXPECT_EQ(Corv_Base_PmtChekRecieve(), _si_Arib_PmtChekRecieve());
  EXPECT_EQ(Corv_Base_Arib_SecAllStop(), 1);
}

}  // namespace
}  // namespace basetest
