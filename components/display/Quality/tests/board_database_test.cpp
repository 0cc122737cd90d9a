// The board's own settings database (board/Misc/database.txt) under the picture-quality items that
// read it: the QUALITY table's panel rows name the modules, and each item that needs data finds it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "display_fakes.h"
#include "quality_fixture.h"

namespace qualitytest {
namespace {

using BoardDatabase = Quality;

std::string BoardText() {
  std::ifstream in(BOARD_DATABASE_TEXT);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(BoardDatabase, EveryPanelRowNamesQualityModulesTheItemsActivateOn) {
  displaytest::FakeSourceManager* sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  static_cast<TISourceManager*>(sources)->Release();
  ASSERT_TRUE(handler->LoadDatabase(BoardText()));
  TIHXDDictionary* dictionary = nullptr;
  ASSERT_EQ(ZU_OK, handler->database->QueryInterface(IID_TIHXDDictionary, reinterpret_cast<void**>(&dictionary)));
  TIMvbTable* quality = dictionary->GetMvbTable(1);
  ASSERT_NE(nullptr, quality);
  // The columns as the display client library stores them by name.
  const char* const names[] = {"BlackExtensionModuleID", "BlueStretchModuleID", "ColorSkinModuleID",
                               "NRModuleID",             "WhiteExtensionModuleID", "MpegNRModuleID",
                               "DCIModuleID",            "MINModuleID",     "SRESModuleID"};
  ASSERT_EQ(10u, quality->GetFieldCount());
  ASSERT_LE(1u, quality->GetRowCount());
  for (uint32_t row = 0; row < quality->GetRowCount(); row++) {
    SCOPED_TRACE(row);
    TIMvbRecord* record = quality->GetRow(row);
    ASSERT_NE(nullptr, record);
    // A named module is in the file; the dynamic contrast has data, the motion control a whole
    // parameter block of 81 words for any source.
    const uint32_t dci = record->GetValue(7), movie = record->GetValue(8);
    uint32_t length = 0;
    EXPECT_NE(nullptr, handler->GetModuleData(dci, 0, &length));
    EXPECT_LE(4u, length);
    TIHXDModule* module = handler->GetModule(movie);
    ASSERT_NE(nullptr, module);
    TIHXDFilter* filter = handler->CreateFilter();
    filter->AddCondition(1, 0x10014);  // HDMI
    filter->AddCondition(2, 0x20014);  // 1080i
    TIHXDState* state = module->SelectByFilter(filter);
    filter->Release();
    ASSERT_NE(nullptr, state);
    EXPECT_NE(nullptr, handler->GetModuleData(movie, state->GetStateIndex(), &length));
    EXPECT_EQ(81u * 4, length);
    for (uint32_t k = 1; k < 10; k++) {
      const uint32_t id = record->GetValue(k);
      if (id != 0) {
        EXPECT_NE(nullptr, handler->GetModule(id)) << names[k - 1];
      }
    }
  }
  TIMvbRecord* first = quality->GetRow(0);
  for (uint32_t k = 1; k < 10; k++) service->SetDwordValue(names[k - 1], first->GetValue(k));
  dictionary->Release();

  // The items that read data activate without a fatal log line.
  testing::internal::CaptureStdout();
  TIPQDynam* dci = Item<TIPQDynam>("dci");
  TIPQDynam* movie = Item<TIPQDynam>("moviedetect");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(nullptr, dci);
  EXPECT_NE(nullptr, movie);
  EXPECT_EQ(std::string::npos, log.find("FATAL")) << log;
}

}  // namespace
}  // namespace qualitytest
