// The settings' and the factory's data sets beyond the shared checks: the names, limits and values
// that the settings and factory screens rely on, each reached through the set's slot as the engine
// reaches it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "data_set_harness.h"
#include "pelo_data/DSetup.h"
#include "settings_factory_cases.h"

namespace datatest {
namespace {

// The case of a class on its slot, with the item count asked for.
SetCase On(const char* className, int itemCount) {
  for (const SetCase& c : SettingsAndFactoryCases()) {
    if (std::strcmp(c.className, className) == 0 && c.slotName) {
      SetCase copy = c;
      copy.itemCount = itemCount;
      return copy;
    }
  }
  ADD_FAILURE() << "no case for " << className;
  return SettingsAndFactoryCases().front();
}

class SettingsFactory : public ::testing::Test {
 protected:
  DebugCapture capture_;  // the reports of the bad indices tried stay out of the output
};

TEST_F(SettingsFactory, NamesResolveToTheFieldsTheScreensUse) {
  struct Row {
    const char* className;
    const char* name;
    int index;
    int type;
  } rows[] = {
      {"DAudio", "CorvaneAudio3D", 20, kInteger},
      {"DAudio", "AudioMode", 27, kInteger},
      {"DAudio", "Volume", 0, kInteger},
      {"DScreen", "VZoom", 8, kInteger},
      {"DScreen", "vzoom", 0, kInteger},
      {"DSetup", "MailDisplayFlag", 50, kInteger},
      {"DSetup", "SuperPIN", 46, kString},
      {"DSetup", "ParentalPIN", 20, kString},
      {"DSetup", "Unknown", 0, kInteger},
      {"DTime", "CountDown", 12, kInteger},
      {"DTime", "CurrentTime", 10, kString},
      {"DTime", "year", 0, kInteger},
      {"DVideo", "Freeze", 39, kInteger},
      {"DVideo", "PictureMode", 0, kInteger},
      {"DFac", "Audio_Prescale_SCART", 58, kInteger},
      {"DFac", "AudioPrescaleSCART", 78, kInteger},
      {"DFac", "Video_Sharp_Min", 35, kInteger},
      {"DFac", "JW_Version", 67, kString},
      {"DFac", "Compiling_Time", 71, kString},
      {"DFac", "Voice_Bass", 77, kInteger},
      {"DFacHotKey", "IsFalsePowerOff", 18, kInteger},
      {"DFacHotKey", "test", 19, kInteger},
      {"DFacHotKey", "HKOPTAV", 0, kInteger},
      {"DFacHotKey", "hkOptav", 0, kInteger},
      {"DFactory", "FactoryMode", 39, kInteger},
      {"DFactory", "JW", 86, kString},
      {"DFactory", "ReleaseVersion", 135, kString},
      {"DFactory", "MACAddrEnd6", 147, kInteger},
      {"DFactory", "InitChannel", 69, kString},
      {"DFactory", "factorymode", 0, kInteger},
      {"DFactoryValueCurve", "Point75", 3, kInteger},
      {"DFactoryValueCurve", "Point100", 4, kInteger},
      {"DFactoryValueCurve", "Point7", 0, kInteger},     // only the start of "Point75"
      {"DFactoryValueCurve", "Point1000", 0, kInteger},
      {"DFactoryWB", "WBIndex", 15, kInteger},
      {"DFactoryWB", "BOffsetNormal", 14, kInteger},
  };
  for (const Row& row : rows) {
    Subject subject(On(row.className, 0));
    peloxx::IDataSet* set = subject.bench()->slot().GetDataSet();
    EXPECT_EQ(set->GetFieldIndex(row.name), row.index) << row.className << " " << row.name;
    EXPECT_EQ(set->GetFieldType(row.name), row.type) << row.className << " " << row.name;
  }
}

TEST_F(SettingsFactory, IntegerOnlySetsAnswerTypeZeroForEveryName) {
  for (const char* className : {"DAudio", "DScreen", "DVideo", "DFacHotKey", "DFactoryValueCurve", "DFactoryWB"}) {
    const SetCase c = On(className, 0);
    Subject subject(c);
    for (const FieldCase& f : c.fields) {
      if (!f.name) continue;
      EXPECT_EQ(subject.set().GetFieldType(f.name), kInteger) << className << " " << f.name;
    }
  }
}

TEST_F(SettingsFactory, LimitsThroughTheSlotAreAlikeForEveryItemAndWithNoItems) {
  struct Row {
    const char* className;
    int field;
    int min, max, maxLength;
  } rows[] = {
      {"DAudio", 2, -50, 50, 0},             // "Balance"
      {"DAudio", 15, 1, 10, 0},              // "ValueStep"
      {"DAudio", 17, 0, 0, 0},               // no name
      {"DAudio", 28, 0, 0, 0},               // beyond the table
      {"DScreen", 4, 0, 100, 0},             // "Phase"
      {"DScreen", 9, 0, 0, 0},               // beyond the table
      {"DSetup", 14, 0, 15, 0},              // "ParentalRating"
      {"DSetup", 27, 0, 15, 0},              // "AgeLimitation"
      {"DSetup", 20, 0, 0, 4},               // "ParentalPIN"
      {"DSetup", 46, 0, 0, 4},               // "SuperPIN"
      {"DSetup", 32, 0, 0, 10},              // "MultiAudio"
      {"DSetup", 40, 0, 0, 0},               // no name
      {"DSetup", 51, 0, 0, 0},               // beyond the table
      {"DTime", 3, 1950, 2100, 0},           // "Year"
      {"DTime", 4, 1, 12, 0},                // "Month"
      {"DTime", 5, 1, 31, 0},                // "Day"
      {"DTime", 10, 0, 0, 20},               // "CurrentTime"
      {"DTime", 13, 0, 0, 0},                // beyond the table
      {"DVideo", 37, 1, 10, 0},              // "ValueStep"
      {"DVideo", 10, 0, 4, 0},               // "BlackStretch"
      {"DVideo", 40, 0, 0, 0},               // beyond the table
      {"DFac", 37, -50, 50, 0},              // "Video_Hue_Max"
      {"DFac", 39, -50, 50, 0},              // "Video_Hue_Min"
      {"DFac", 55, -12, 60, 0},              // "Audio_Prescale_FM"
      {"DFac", 58, -12, 60, 0},              // "Audio_Prescale_SCART"
      {"DFac", 78, 0, 127, 0},               // "AudioPrescaleSCART"
      {"DFac", 59, 0, 1023, 0},              // "Audio_Max_Vol"
      {"DFac", 65, 0, 0, 12},                // "FactoryVersion"
      {"DFac", 71, 0, 0, 20},                // "Compiling_Time"
      {"DFac", 80, 0, 0, 0},                 // beyond the table
      {"DFacHotKey", 4, -255, 255, 0},       // "RCUT"
      {"DFacHotKey", 6, -255, 255, 0},       // "BCUT"
      {"DFacHotKey", 3, 0, 255, 0},          // "BDRV"
      {"DFacHotKey", 17, 0, 5, 0},           // "hkS2"
      {"DFacHotKey", 20, 0, 0, 0},           // beyond the table
      {"DFacHotKey", -1, 0, 0, 0},
      {"DFactory", 123, 1, 10, 0},           // "LogoIndex"
      {"DFactory", 70, 0, 1023, 0},          // "ADCROffset"
      {"DFactory", 136, 0, 100, 0},          // "MACAddrStart1"
      {"DFactory", 147, 0, 100, 0},          // "MACAddrEnd6"
      {"DFactory", 28, 0, 0, 0},             // no name
      {"DFactory", 51, 0, 0, 16},            // "TunerType"
      {"DFactory", 69, 0, 0, 3},             // "InitChannel"
      {"DFactory", 148, 0, 0, 0},            // beyond the table
      {"DFactoryValueCurve", 4, 0, 255, 0},  // "Point100"
      {"DFactoryValueCurve", 5, 0, 0, 0},    // beyond the table
      {"DFactoryWB", 0, -255, 255, 0},       // "RedGain"
      {"DFactoryWB", 1, -255, 255, 0},       // "RedOffset1"
      {"DFactoryWB", 2, 0, 255, 0},          // "RedOffset2"
      {"DFactoryWB", 7, -255, 255, 0},       // "BlueOffset1"
      {"DFactoryWB", 9, 0, 255, 0},          // "RGainNormal"
      {"DFactoryWB", 15, 0, 9, 0},           // "WBIndex"
      {"DFactoryWB", 16, 0, 0, 0},           // beyond the table
  };
  for (const Row& row : rows) {
    for (int items : {0, 1}) {
      Subject subject(On(row.className, items));
      peloxx::IDataSlot& slot = subject.bench()->slot();
      for (int item : {0, 1, -1, INT_MAX}) {
        SCOPED_TRACE(std::string(row.className) + " field " + std::to_string(row.field) + " item " +
                     std::to_string(item) + " of " + std::to_string(items));
        EXPECT_EQ(slot.GetMinValue(item, row.field), row.min);
        EXPECT_EQ(slot.GetMaxValue(item, row.field), row.max);
        EXPECT_EQ(slot.GetMaxLength(item, row.field), row.maxLength);
      }
    }
  }
}

TEST_F(SettingsFactory, ValuesBeyondTheLimitsAreStoredUnchanged) {
  struct Row {
    const char* className;
    int items, item, field, value;
  } rows[] = {
      {"DAudio", 1, 0, 2, -50},
      {"DAudio", 1, 0, 2, -51},
      {"DAudio", 1, 0, 17, 1234},            // the field without a name keeps its own integer
      {"DScreen", 2, 1, 7, 12},              // "HZoom" of the second item
      {"DTime", 2, 1, 3, 2010},
      {"DTime", 2, 1, 4, 13},                // a month beyond December
      {"DVideo", 2, 1, 39, 1},
      {"DVideo", 2, 0, 37, 11},              // a step beyond 10
      {"DFac", 3, 2, 55, -20},               // a prescale below -12
      {"DFac", 3, 2, 78, -20},
      {"DFacHotKey", 1, 0, 6, -300},         // "BCUT" below -255
      {"DFactory", 1, 0, 123, 0},            // "LogoIndex" below 1
      {"DFactory", 1, 0, 147, 255},          // a MAC byte beyond 100
      {"DFactoryValueCurve", 5, 4, 2, 300},  // a point beyond 255
      {"DFactoryWB", 1, 0, 0, -300},         // "RedGain" below -255
  };
  for (const Row& row : rows) {
    Subject subject(On(row.className, row.items));
    peloxx::IDataSlot& slot = subject.bench()->slot();
    slot.SetInteger(row.item, row.field, row.value);
    EXPECT_EQ(slot.GetInteger(row.item, row.field), row.value) << row.className << " field " << row.field;
  }
}

TEST_F(SettingsFactory, FreshValuesReadZeroEvenBelowTheirMinimum) {
  struct Row {
    const char* className;
    int field;
  } rows[] = {
      {"DAudio", 15},     // "ValueStep", from 1
      {"DTime", 3},       // "Year", from 1950
      {"DTime", 4},       // "Month", from 1
      {"DTime", 5},       // "Day", from 1
      {"DVideo", 37},     // "ValueStep", from 1
      {"DFactory", 123},  // "LogoIndex", from 1
  };
  for (const Row& row : rows) {
    Subject subject(On(row.className, 1));
    peloxx::IDataSlot& slot = subject.bench()->slot();
    EXPECT_GT(slot.GetMinValue(0, row.field), 0) << row.className << " field " << row.field;
    EXPECT_EQ(slot.GetInteger(0, row.field), 0) << row.className << " field " << row.field;
  }
}


TEST_F(SettingsFactory, APinKeepsFourDigitsAndSetCharReplacesOne) {
  Subject subject(On("DSetup", 1));
  peloxx::IDataSlot& slot = subject.bench()->slot();
  for (int field : {20, 21, 22, 46}) {
    SCOPED_TRACE(field);
    unsigned int bytes = 99;
    peloxx::TextEncoding e = peloxx::TextEncodingUnicode;
    slot.GetString(0, field, &bytes, &e);
    EXPECT_EQ(bytes, 0u);  // a fresh PIN, "SuperPIN" too, is empty: the set holds no PIN of its own
    slot.SetString(0, field, "2468", 4, peloxx::TextEncodingByte);
    slot.SetChar(0, field, 1, '7');
    const char* text = static_cast<const char*>(slot.GetString(0, field, &bytes, &e));
    EXPECT_EQ(std::string(text, bytes), "2768");
    EXPECT_EQ(e, peloxx::TextEncodingByte);
    EXPECT_EQ(slot.GetChar(0, field, 4), 0);
  }
}

TEST_F(SettingsFactory, AnIntegerWriteToTheSoftwareVersionTextChangesNothing) {
  Subject subject(On("DSetup", 1));
  peloxx::IDataSlot& slot = subject.bench()->slot();
  slot.SetString(0, 29, "V1.02", 5, peloxx::TextEncodingByte);
  const Snapshot before = Take(On("DSetup", 1), subject.set());
  slot.SetInteger(0, 29, 7);
  EXPECT_EQ(slot.GetInteger(0, 29), 0);
  EXPECT_TRUE(Take(On("DSetup", 1), subject.set()) == before);
}

TEST(SettingsReports, NoPinDigitReachesTheDebugOutput) {
  // The PINs use digits that no index of the bad calls below contains, so any of them in a line
  // would be a PIN's.
  const char* pins[] = {"2347", "8093", "9872", "0478"};
  const int pinFields[] = {20, 21, 22, 46};
  DebugCapture capture;
  std::vector<std::string> lines;
  {
    SlotBench bench("DataSetup");
    new DSetup(1, &bench.slot());
    peloxx::IDataSlot& slot = bench.slot();
    for (int k = 0; k < 4; ++k) {
      const int field = pinFields[k];
      slot.SetString(0, field, pins[k], 4, peloxx::TextEncodingByte);
      slot.SetString(1, field, pins[k], 4, peloxx::TextEncodingByte);   // no item 1
      slot.SetString(-1, field, pins[k], 4, peloxx::TextEncodingByte);  // no item -1
      slot.SetChar(0, field, 5, static_cast<unsigned short>(pins[k][0]));  // beyond the capacity
      slot.GetChar(0, field, 6);
      slot.GetChar(1, field, 0);
      slot.GetString(-1, field, nullptr, nullptr);
    }
    slot.SetString(0, 51, pins[0], 4, peloxx::TextEncodingByte);  // no field 51
    slot.SetString(0, -1, pins[1], 4, peloxx::TextEncodingByte);
    lines = capture.Take();
  }
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // A repeat's count (" (seen 2 times)") is the report's, not a field's.
    const std::string report = line.substr(0, line.find(" (seen "));
    EXPECT_EQ(report.find_first_of("0234789"), std::string::npos) << line;
    EXPECT_NE(line.find("DSetup::"), std::string::npos) << line;
  }
}


TEST_F(SettingsFactory, TextsKeepTheirWholeCapacity) {
  struct Row {
    const char* className;
    int field;
    const char* text;  // exactly the capacity
  } rows[] = {
      {"DFac", 65, "FV-2026.12.15"},          // "FactoryVersion", 13 bytes
      {"DFactory", 69, "1234"},               // "InitChannel", 4 bytes
      {"DFactory", 51, "TUNER-VA1-NH-05-X"},  // "TunerType", 17 bytes
  };
  for (const Row& row : rows) {
    Subject subject(On(row.className, 1));
    peloxx::IDataSlot& slot = subject.bench()->slot();
    const unsigned int length = static_cast<unsigned int>(std::strlen(row.text));
    ASSERT_EQ(length, static_cast<unsigned int>(slot.GetMaxLength(0, row.field)) + 1) << row.className;
    slot.SetString(0, row.field, row.text, length, peloxx::TextEncodingByte);
    unsigned int bytes = 0;
    const char* got = static_cast<const char*>(slot.GetString(0, row.field, &bytes, nullptr));
    EXPECT_EQ(std::string(got, bytes), row.text) << row.className << " field " << row.field;
    EXPECT_EQ(slot.GetInteger(0, row.field), 0) << row.className << " field " << row.field;
  }
}

}  // namespace
}  // namespace datatest
