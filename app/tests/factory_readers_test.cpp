// The factory store's file as its other readers see it: the boot-logo program (its FACINFO_*
// offsets and its own reader) and the display layer's panel read, after the store wrote it.
#include <cstring>

#include "APP_factory.h"
#include "VDLVideo.h"
#include "factory_fakes.h"
#include "factory_internal.h"
#include "splashset/splashset.h"

namespace {

class FactoryFileReaders : public factory_test::StoreTest {
 protected:
  // A stored record with these hotel fields, restored, then one field changed through a setter so
  // that the store itself writes the file.
  void Write(int8_t hotel_mode, int8_t hotel_logo, int logo, int panel) {
    FacInfo f;
    std::memset(&f, 0, sizeof f);
    f.StoreWord = APP_FAC_STORE_WORD;
    f.Hotel.HotelMode = hotel_mode;
    f.Hotel.LogoSwitch = hotel_logo;
    f.LogoIndex = 1;
    f.PanelTypeIndex = static_cast<uint8_t>(panel);
    std::vector<uint8_t> record(APP_FAC_RECORD_SIZE);
    APP_FAC_EncodeInfo(&f, record.data());
    StoreRecord("/etc/arib/FacInfo", record);
    ASSERT_EQ(APP_FAC_RestoreInfo(), 0);
    ASSERT_EQ(APP_FAC_SetLogoIndex(logo), 0);
    file_ = File("/etc/arib/FacInfo");
    ASSERT_EQ(file_.size(), 4 + APP_FAC_RECORD_SIZE);
  }
  std::vector<uint8_t> file_;
};

TEST_F(FactoryFileReaders, TheBootLogoProgramsOffsetsHoldTheStoreFields) {
  Board(4);
  EXPECT_EQ(APP_FAC_FILE_HOTEL_MODE, FACINFO_HOTEL_MODE);
  EXPECT_EQ(APP_FAC_FILE_HOTEL_LOGO, FACINFO_HOTEL_LOGO);
  EXPECT_EQ(APP_FAC_FILE_LOGO_INDEX, FACINFO_LOGO_INDEX);
  EXPECT_EQ(APP_FAC_FILE_PANEL_INDEX, FACINFO_PANEL_ID);
  Write(1, 1, 7, 9);
  EXPECT_EQ(file_[FACINFO_HOTEL_MODE], 1);
  EXPECT_EQ(file_[FACINFO_HOTEL_LOGO], 1);
  EXPECT_EQ(file_[FACINFO_LOGO_INDEX], 7);
  EXPECT_EQ(file_[FACINFO_PANEL_ID], 9);
  // The program's own reader: the stored panel, and no setup logo in hotel mode with the switch on.
  EXPECT_EQ(splashset_GetPanelId(), 9);
  EXPECT_FALSE(splashset_IsEnable());
}

TEST_F(FactoryFileReaders, HotelModeOffLeavesTheBootLogoOn) {
  Board(4);
  Write(0, 1, 3, 5);
  EXPECT_EQ(file_[FACINFO_LOGO_INDEX], 3);
  EXPECT_TRUE(splashset_IsEnable());
  EXPECT_EQ(splashset_GetPanelId(), 5);
}

TEST_F(FactoryFileReaders, TheDisplayLayerReadsThePanelTheStoreWrote) {
  Board(4);
  Write(0, 0, 4, 8);
  EXPECT_EQ(GetPanelTypeID(), 8u);
  ASSERT_EQ(APP_FAC_SetPanelTypeIndex(6), 0);
  EXPECT_EQ(GetPanelTypeID(), 6u);
}

}  // namespace
