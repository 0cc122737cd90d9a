// The item records of the banner, status, factory, setup and message-box sets: what the engine
// reads and writes through the slot is the record's member named after the field, cell by cell, and
// the record's member is what the engine then reads. The members are listed here from the screens'
// documentation (field index and member), apart from the library's own tables.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "data_set_harness.h"
#include "pelo_data/DArea.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DChannel.h"
#include "pelo_data/DFac.h"
#include "pelo_data/DFacHotKey.h"
#include "pelo_data/DFactory.h"
#include "pelo_data/DFactoryValueCurve.h"
#include "pelo_data/DFactoryWB.h"
#include "pelo_data/DMail.h"
#include "pelo_data/DMediaOption.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DScan.h"
#include "pelo_data/DScreen.h"
#include "pelo_data/DSetup.h"
#include "pelo_data/DSource.h"
#include "pelo_data/DStatus.h"
#include "pelo_data/DString.h"
#include "pelo_data/DTime.h"
#include "pelo_data/DVariable.h"
#include "pelo_data/DVideo.h"

namespace datatest {
namespace {

// Checks that the item record of a data set and the cells seen through its slot are the same
// storage, in both directions. Compile-time assertions first fix which sets declare a record at
// all. For those that do, a list pairs each stored field index with a pointer to a record member,
// and one templated routine walks the list: it checks fresh values, writes through the slot and
// reads the record, then writes the record and reads the slot. ValueOf and TextOf give each cell
// its own content, so a swapped or shared member shows up as a wrong value. The last test covers a
// set built with no items.
template <class T, class = void>
struct HasItemRecord : std::false_type {};
// Chosen only when T::DataItem names an accessible type. Otherwise the substitution fails without
// an error and the primary template answers false, which is what lets the assertions below ask
// about sets that have no record.
template <class T>
struct HasItemRecord<T, std::void_t<typename T::DataItem>> : std::true_type {};

// The five sets that declare their item record, and the others of the channel, settings and
// message screens that keep the plain table form.
static_assert(HasItemRecord<DBanner>::value && HasItemRecord<DStatus>::value && HasItemRecord<DFactory>::value &&
              HasItemRecord<DSetup>::value && HasItemRecord<DMessageBox>::value);
// Giving one of these sets a DataItem type stops the build here. The set then belongs in the
// assertion above, and it needs a member list and a call in the first test, because nothing else
// here would exercise its record.
static_assert(!HasItemRecord<DArea>::value && !HasItemRecord<DChannel>::value && !HasItemRecord<DScan>::value &&
              !HasItemRecord<DSource>::value && !HasItemRecord<DAudio>::value && !HasItemRecord<DScreen>::value &&
              !HasItemRecord<DTime>::value && !HasItemRecord<DVideo>::value && !HasItemRecord<DFac>::value &&
              !HasItemRecord<DFacHotKey>::value && !HasItemRecord<DFactoryValueCurve>::value &&
              !HasItemRecord<DFactoryWB>::value && !HasItemRecord<DBoardInfo>::value && !HasItemRecord<DMail>::value &&
              !HasItemRecord<DMediaOption>::value && !HasItemRecord<DString>::value && !HasItemRecord<DVariable>::value);

// A stored field and its record member: an integer or a text.
template <class Item>
struct MemberCase {
  // The index handed to the slot calls. It need not match the row's position in the list: in
  // kMessageBoxMembers the third row is field 4.
  int field;
  // Exactly one of the two pointers is set in a row. The checks test only this one and take the
  // text branch when it is null, so a row with both null would go through a null member pointer.
  int Item::*integer;
  // A pointer to member rather than an address, so one list serves each item: the record is
  // supplied at the point of use, as in record->*m.text.
  peloxx::EncodedString Item::*text;
};

// index, integer member, text member
// DBanner: 36 stored fields.
const std::vector<MemberCase<DBanner::DataItem>> kBannerMembers = {
    {0, &DBanner::DataItem::LCN, nullptr},
    {1, nullptr, &DBanner::DataItem::ChannelName},
    {2, nullptr, &DBanner::DataItem::ChannelType},
    {3, nullptr, &DBanner::DataItem::NetworkName},
    {4, nullptr, &DBanner::DataItem::SignalFormat},
    {5, nullptr, &DBanner::DataItem::AudioChannel},
    {6, nullptr, &DBanner::DataItem::Rating},
    {7, nullptr, &DBanner::DataItem::CurrentEvent},
    {8, nullptr, &DBanner::DataItem::CurrentContent},
    {9, nullptr, &DBanner::DataItem::CurrentEventTime},
    {10, nullptr, &DBanner::DataItem::NextEvent},
    {11, nullptr, &DBanner::DataItem::NextContent},
    {12, nullptr, &DBanner::DataItem::NextEventTime},
    {13, nullptr, &DBanner::DataItem::Description},
    {14, nullptr, &DBanner::DataItem::PrefName},
    {15, nullptr, &DBanner::DataItem::MultiLangName},
    {16, nullptr, &DBanner::DataItem::NextDescrption},
    {17, nullptr, &DBanner::DataItem::DComponentVideo},
    {18, nullptr, &DBanner::DataItem::DComponentAudio},
    {19, nullptr, &DBanner::DataItem::DComponentSubtitle},
    {20, nullptr, &DBanner::DataItem::SubtitleTeletext},
    {21, nullptr, &DBanner::DataItem::RunningStatus},
    {22, &DBanner::DataItem::PageIndex, nullptr},
    {23, nullptr, &DBanner::DataItem::SIInfo},
    {24, &DBanner::DataItem::RawData, nullptr},
    {25, &DBanner::DataItem::Position, nullptr},
    {26, nullptr, &DBanner::DataItem::CurrentTime},
    {27, &DBanner::DataItem::OneNumChannel, nullptr},
    {28, nullptr, &DBanner::DataItem::ThreeNumChannel},
    {29, nullptr, &DBanner::DataItem::Source},
    {30, nullptr, &DBanner::DataItem::ChannelNum},
    {31, &DBanner::DataItem::ServiceLogo, nullptr},
    {32, &DBanner::DataItem::IsOneKeySource, nullptr},
    {33, &DBanner::DataItem::ChannelSuffix, nullptr},
    {34, &DBanner::DataItem::OverlapChanNum, nullptr},
    {35, &DBanner::DataItem::InputChannelNumIndex, nullptr},
};

// DStatus: 37 stored fields.
const std::vector<MemberCase<DStatus::DataItem>> kStatusMembers = {
    {0, &DStatus::DataItem::IsMenuOpen, nullptr},
    {1, &DStatus::DataItem::IsDTVMode, nullptr},
    {2, &DStatus::DataItem::IsPCMode, nullptr},
    {3, &DStatus::DataItem::CurrentChannel, nullptr},
    {4, &DStatus::DataItem::CurrentFavChannel, nullptr},
    {5, &DStatus::DataItem::CurrentMPSource, nullptr},
    {6, &DStatus::DataItem::CurrentPPSource, nullptr},
    {7, &DStatus::DataItem::CurrentCVBSOut1, nullptr},
    {8, &DStatus::DataItem::CurrentCVBSOut2, nullptr},
    {9, nullptr, &DStatus::DataItem::Modulation},
    {10, &DStatus::DataItem::Quality, nullptr},
    {11, &DStatus::DataItem::QualityIndex, nullptr},
    {12, nullptr, &DStatus::DataItem::QualityText},
    {13, &DStatus::DataItem::SignalStrength, nullptr},
    {14, &DStatus::DataItem::SignalStrengthIndex, nullptr},
    {15, nullptr, &DStatus::DataItem::SignalStrengthText},
    {16, nullptr, &DStatus::DataItem::TPSDemod},
    {17, nullptr, &DStatus::DataItem::TPSNIT},
    {18, nullptr, &DStatus::DataItem::BitErrorRate},
    {19, nullptr, &DStatus::DataItem::CN},
    {20, nullptr, &DStatus::DataItem::UncorrectedPackets},
    {21, nullptr, &DStatus::DataItem::PlayTime},
    {22, &DStatus::DataItem::FavMode, nullptr},
    {23, &DStatus::DataItem::EpgStatus, nullptr},
    {24, &DStatus::DataItem::OsdOpen, nullptr},
    {25, nullptr, &DStatus::DataItem::Frequency},
    {26, &DStatus::DataItem::ProgramTableFlag, nullptr},
    {27, &DStatus::DataItem::ProgramTable, nullptr},
    {28, &DStatus::DataItem::ServiceType, nullptr},
    {29, &DStatus::DataItem::EPGCurrentWeekday, nullptr},
    {30, &DStatus::DataItem::EPGSelectedWeekday, nullptr},
    {31, &DStatus::DataItem::CurrentArea, nullptr},
    {32, &DStatus::DataItem::CurrentTopArea, nullptr},
    {33, &DStatus::DataItem::ClearMenuFlag, nullptr},
    {34, &DStatus::DataItem::CurrentMPSourceIndex, nullptr},
    {35, &DStatus::DataItem::CurrentMPSourceString, nullptr},
    {36, &DStatus::DataItem::IsSetLastSource, nullptr},
};

// DFactory: 147 stored fields.
const std::vector<MemberCase<DFactory::DataItem>> kFactoryMembers = {
    {0, &DFactory::DataItem::Demo3D, nullptr},
    {1, &DFactory::DataItem::DemoMEMC, nullptr},
    {2, &DFactory::DataItem::DemoDCI, nullptr},
    {3, &DFactory::DataItem::DemoColor, nullptr},
    {4, &DFactory::DataItem::DemoNR, nullptr},
    {5, &DFactory::DataItem::DemoBMNR, nullptr},
    {6, &DFactory::DataItem::DemoAPL, nullptr},
    {7, &DFactory::DataItem::DemoBlackExt, nullptr},
    {8, &DFactory::DataItem::DemoWhiteExt, nullptr},
    {9, &DFactory::DataItem::DemoHSharp, nullptr},
    {10, &DFactory::DataItem::DemoVSharp, nullptr},
    {11, nullptr, &DFactory::DataItem::LogoName},
    {12, &DFactory::DataItem::DemoACR, nullptr},
    {13, &DFactory::DataItem::DemoEdge, nullptr},
    {14, &DFactory::DataItem::DemoMotion, nullptr},
    {15, &DFactory::DataItem::HeadPhone, nullptr},
    {16, &DFactory::DataItem::SubWoofer, nullptr},
    {17, &DFactory::DataItem::KeyPadOption, nullptr},
    {18, &DFactory::DataItem::ATS, nullptr},
    {19, &DFactory::DataItem::SRSTrueSurround, nullptr},
    {20, &DFactory::DataItem::Teletext, nullptr},
    {21, &DFactory::DataItem::TeletextLanguage, nullptr},
    {22, &DFactory::DataItem::BlueBack, nullptr},
    {23, &DFactory::DataItem::PIPPAPPAT, nullptr},
    {24, &DFactory::DataItem::StandbyRecall, nullptr},
    {25, &DFactory::DataItem::RecallLastAV, nullptr},
    {26, &DFactory::DataItem::TestNetwork, nullptr},
    {27, &DFactory::DataItem::FirstATS, nullptr},
    {29, &DFactory::DataItem::SourceATV, nullptr},
    {30, &DFactory::DataItem::SourceDTV, nullptr},
    {31, &DFactory::DataItem::SourceComposite1, nullptr},
    {32, &DFactory::DataItem::SourceSVideo, nullptr},
    {33, &DFactory::DataItem::SourceComposite2, nullptr},
    {34, &DFactory::DataItem::SourceSCART1, nullptr},
    {35, &DFactory::DataItem::SourceSCART2, nullptr},
    {36, &DFactory::DataItem::SourceSCART2SVideo, nullptr},
    {37, &DFactory::DataItem::SourcePC, nullptr},
    {38, &DFactory::DataItem::SourceHDMI1, nullptr},
    {39, &DFactory::DataItem::FactoryMode, nullptr},
    {40, &DFactory::DataItem::VHFAGC, nullptr},
    {41, &DFactory::DataItem::UHFAGC, nullptr},
    {42, &DFactory::DataItem::LAGC, nullptr},
    {43, &DFactory::DataItem::THU0, nullptr},
    {44, &DFactory::DataItem::THU1, nullptr},
    {45, &DFactory::DataItem::THU2, nullptr},
    {46, &DFactory::DataItem::THA0, nullptr},
    {47, &DFactory::DataItem::THA1, nullptr},
    {48, &DFactory::DataItem::THA2, nullptr},
    {49, &DFactory::DataItem::THA3, nullptr},
    {50, &DFactory::DataItem::THA4, nullptr},
    {51, nullptr, &DFactory::DataItem::TunerType},
    {52, &DFactory::DataItem::PanelSelection, nullptr},
    {53, &DFactory::DataItem::SourceHDMI2, nullptr},
    {54, &DFactory::DataItem::ColorTempSettings, nullptr},
    {55, &DFactory::DataItem::FactoryReset, nullptr},
    {56, &DFactory::DataItem::CustomerFactoryReset, nullptr},
    {57, &DFactory::DataItem::SSCValue, nullptr},
    {58, &DFactory::DataItem::I2SPrescale, nullptr},
    {59, &DFactory::DataItem::ADCPrescale, nullptr},
    {60, &DFactory::DataItem::TVDemPrescale, nullptr},
    {61, &DFactory::DataItem::HeadphonePrescale, nullptr},
    {62, &DFactory::DataItem::AudioPrescaleTuningIndex, nullptr},
    {63, &DFactory::DataItem::HotelMode, nullptr},
    {64, &DFactory::DataItem::PowerState, nullptr},
    {65, &DFactory::DataItem::MaxVolume, nullptr},
    {66, &DFactory::DataItem::KeyLock, nullptr},
    {67, &DFactory::DataItem::SetupMenuDisable, nullptr},
    {68, &DFactory::DataItem::InitSource, nullptr},
    {69, nullptr, &DFactory::DataItem::InitChannel},
    {70, &DFactory::DataItem::ADCROffset, nullptr},
    {71, &DFactory::DataItem::ADCGOffset, nullptr},
    {72, &DFactory::DataItem::ADCBOffset, nullptr},
    {73, &DFactory::DataItem::ADCRGain, nullptr},
    {74, &DFactory::DataItem::ADCGGain, nullptr},
    {75, &DFactory::DataItem::ADCBGain, nullptr},
    {76, nullptr, &DFactory::DataItem::SoftwareVersion},
    {77, nullptr, &DFactory::DataItem::CompileTime},
    {78, &DFactory::DataItem::DLHour, nullptr},
    {79, &DFactory::DataItem::DLMinute, nullptr},
    {80, &DFactory::DataItem::DLAMPM, nullptr},
    {81, nullptr, &DFactory::DataItem::ReleaseMode},
    {82, nullptr, &DFactory::DataItem::ESFirmware},
    {83, nullptr, &DFactory::DataItem::Bootloader},
    {84, nullptr, &DFactory::DataItem::Kernel},
    {85, nullptr, &DFactory::DataItem::MCU},
    {86, nullptr, &DFactory::DataItem::JW},
    {87, &DFactory::DataItem::VolumePreset, nullptr},
    {88, &DFactory::DataItem::MenuKey, nullptr},
    {89, &DFactory::DataItem::Logo, nullptr},
    {90, &DFactory::DataItem::OSDs, nullptr},
    {91, &DFactory::DataItem::AutoPowerOff, nullptr},
    {92, &DFactory::DataItem::AudioInterlock, nullptr},
    {93, &DFactory::DataItem::SourceBS, nullptr},
    {94, &DFactory::DataItem::SourceCS, nullptr},
    {95, &DFactory::DataItem::SourceDSub, nullptr},
    {96, &DFactory::DataItem::SourceDSub2, nullptr},
    {97, &DFactory::DataItem::SourceHDMI3, nullptr},
    {98, &DFactory::DataItem::PowerConsumption, nullptr},
    {99, &DFactory::DataItem::SourceCS2, nullptr},
    {100, &DFactory::DataItem::STD_Bri, nullptr},
    {101, &DFactory::DataItem::STD_Ctr, nullptr},
    {102, &DFactory::DataItem::STD_Color, nullptr},
    {103, &DFactory::DataItem::STD_Hue, nullptr},
    {104, &DFactory::DataItem::STD_Sharp, nullptr},
    {105, &DFactory::DataItem::Movie_Bri, nullptr},
    {106, &DFactory::DataItem::Movie_Ctr, nullptr},
    {107, &DFactory::DataItem::Movie_Color, nullptr},
    {108, &DFactory::DataItem::Movie_Hue, nullptr},
    {109, &DFactory::DataItem::Movie_Sharp, nullptr},
    {110, &DFactory::DataItem::Vivid_Bri, nullptr},
    {111, &DFactory::DataItem::Vivid_Ctr, nullptr},
    {112, &DFactory::DataItem::Vivid_Color, nullptr},
    {113, &DFactory::DataItem::Vivid_Hue, nullptr},
    {114, &DFactory::DataItem::Vivid_Sharp, nullptr},
    {115, &DFactory::DataItem::STD_Treble, nullptr},
    {116, &DFactory::DataItem::STD_Bass, nullptr},
    {117, &DFactory::DataItem::Music_Treble, nullptr},
    {118, &DFactory::DataItem::Music_Bass, nullptr},
    {119, &DFactory::DataItem::Voice_Treble, nullptr},
    {120, &DFactory::DataItem::Voice_Bass, nullptr},
    {121, &DFactory::DataItem::IsFac, nullptr},
    {122, &DFactory::DataItem::FacOption_Fac, nullptr},
    {123, &DFactory::DataItem::LogoIndex, nullptr},
    {124, &DFactory::DataItem::Channel, nullptr},
    {125, &DFactory::DataItem::WatchDog, nullptr},
    {126, &DFactory::DataItem::FacOptionIndex, nullptr},
    {127, &DFactory::DataItem::DLHour2, nullptr},
    {128, &DFactory::DataItem::DLMinute2, nullptr},
    {129, &DFactory::DataItem::DLAMPM2, nullptr},
    {130, &DFactory::DataItem::DLHour3, nullptr},
    {131, &DFactory::DataItem::DLMinute3, nullptr},
    {132, &DFactory::DataItem::DLAMPM3, nullptr},
    {133, &DFactory::DataItem::Msgstringindex, nullptr},
    {134, &DFactory::DataItem::IsSelectableWBIndex, nullptr},
    {135, nullptr, &DFactory::DataItem::ReleaseVersion},
    {136, &DFactory::DataItem::MACAddrStart1, nullptr},
    {137, &DFactory::DataItem::MACAddrStart2, nullptr},
    {138, &DFactory::DataItem::MACAddrStart3, nullptr},
    {139, &DFactory::DataItem::MACAddrStart4, nullptr},
    {140, &DFactory::DataItem::MACAddrStart5, nullptr},
    {141, &DFactory::DataItem::MACAddrStart6, nullptr},
    {142, &DFactory::DataItem::MACAddrEnd1, nullptr},
    {143, &DFactory::DataItem::MACAddrEnd2, nullptr},
    {144, &DFactory::DataItem::MACAddrEnd3, nullptr},
    {145, &DFactory::DataItem::MACAddrEnd4, nullptr},
    {146, &DFactory::DataItem::MACAddrEnd5, nullptr},
    {147, &DFactory::DataItem::MACAddrEnd6, nullptr},
};

// DSetup: 42 stored fields.
const std::vector<MemberCase<DSetup::DataItem>> kSetupMembers = {
    {0, &DSetup::DataItem::Country, nullptr},
    {1, &DSetup::DataItem::SubtitleOnOff, nullptr},
    {2, &DSetup::DataItem::SubtitleMode, nullptr},
    {3, &DSetup::DataItem::SubtitleLanguage, nullptr},
    {4, &DSetup::DataItem::SubtitleLanguage1, nullptr},
    {5, &DSetup::DataItem::SubtitleLanguage2, nullptr},
    {6, &DSetup::DataItem::SubtitleLanguage3, nullptr},
    {7, &DSetup::DataItem::SubtitleLanguage4, nullptr},
    {8, &DSetup::DataItem::AudioLanguage, nullptr},
    {9, &DSetup::DataItem::AudioLanguage1, nullptr},
    {10, &DSetup::DataItem::AudioLanguage2, nullptr},
    {11, &DSetup::DataItem::AudioLanguage3, nullptr},
    {12, &DSetup::DataItem::AudioLanguage4, nullptr},
    {13, &DSetup::DataItem::ParentalLock, nullptr},
    {14, &DSetup::DataItem::ParentalRating, nullptr},
    {15, &DSetup::DataItem::PATScan, nullptr},
    {16, &DSetup::DataItem::CVBSOutOnOff, nullptr},
    {17, &DSetup::DataItem::MenuLanguage, nullptr},
    {18, &DSetup::DataItem::MenuTransparency, nullptr},
    {19, &DSetup::DataItem::DebugMode, nullptr},
    {20, nullptr, &DSetup::DataItem::ParentalPIN},
    {21, nullptr, &DSetup::DataItem::InputPIN},
    {22, nullptr, &DSetup::DataItem::ConfirmPIN},
    {23, &DSetup::DataItem::FreqBand, nullptr},
    {24, &DSetup::DataItem::BlueScreen, nullptr},
    {25, &DSetup::DataItem::PowerConsumption, nullptr},
    {26, &DSetup::DataItem::AutoPowerOff, nullptr},
    {27, &DSetup::DataItem::AgeLimitation, nullptr},
    {28, &DSetup::DataItem::ReceiveEPGStandby, nullptr},
    {29, nullptr, &DSetup::DataItem::SoftwareVersion},
    {30, &DSetup::DataItem::AirDownload, nullptr},
    {31, nullptr, &DSetup::DataItem::PostCode},
    {32, nullptr, &DSetup::DataItem::MultiAudio},
    {33, &DSetup::DataItem::CCSwitch, nullptr},
    {34, &DSetup::DataItem::SuperimposeData, nullptr},
    {35, &DSetup::DataItem::TVDataSwitch, nullptr},
    {36, &DSetup::DataItem::RainSwitch, nullptr},
    {46, nullptr, &DSetup::DataItem::SuperPIN},
    {47, nullptr, &DSetup::DataItem::MultiAudioNotSupport},
    {48, &DSetup::DataItem::PostCodeFlag, nullptr},
    {49, &DSetup::DataItem::FLDLStatus, nullptr},
    {50, &DSetup::DataItem::MailDisplayFlag, nullptr},
};

// DMessageBox: 12 stored fields.
const std::vector<MemberCase<DMessageBox::DataItem>> kMessageBoxMembers = {
    {0, &DMessageBox::DataItem::MessageID, nullptr},
    {1, nullptr, &DMessageBox::DataItem::MessageInfo},
    {4, &DMessageBox::DataItem::StringID, nullptr},
    {7, &DMessageBox::DataItem::OKCancel, nullptr},
    {12, nullptr, &DMessageBox::DataItem::SpecialService},
    {13, nullptr, &DMessageBox::DataItem::EWSChannel},
    {14, nullptr, &DMessageBox::DataItem::EventRelayChannel},
    {15, &DMessageBox::DataItem::TuneEWS, nullptr},
    {16, &DMessageBox::DataItem::CancelSpecialService, nullptr},
    {17, &DMessageBox::DataItem::TuneEventRelay, nullptr},
    {18, nullptr, &DMessageBox::DataItem::ESDownload},
    {19, &DMessageBox::DataItem::IsUserSet, nullptr},
};

// The set with its records in reach, as an application class has them.
template <class D>
class WithItems : public D {
 public:
  using D::D;
  using D::Item;
};

// Joins the bytes and the encoding number into one string, so a single comparison covers both and
// a failure prints both. Three bytes "e14" in encoding 0 become "e14/0", and an empty text becomes
// "/0". The length comes from Get, so the text needs no terminator and a zero byte inside it would
// be kept.
std::string Text(const peloxx::EncodedString& s) {
  unsigned int bytes = 0;
  peloxx::TextEncoding encoding = peloxx::TextEncodingByte;
  const void* data = s.Get(&bytes, &encoding);
  return std::string(static_cast<const char*>(data), bytes) + "/" + std::to_string(int(encoding));
}

// Reads the same cell from the engine's side and formats it exactly as the overload above does.
// Both sides can then be held against the same expected string.
std::string Text(peloxx::IDataSlot& slot, int item, int field) {
  unsigned int bytes = 0;
  peloxx::TextEncoding encoding = peloxx::TextEncodingByte;
  const void* data = slot.GetString(item, field, &bytes, &encoding);
  return std::string(static_cast<const char*>(data), bytes) + "/" + std::to_string(int(encoding));
}

// A value and a text of each cell, different for every (item, field) and for the two rounds; the
// text is three bytes, so it fits the smallest text (4 characters).
int ValueOf(int round, int item, int field) { return (round ? -1 : 1) * (100000 * (round + 1) + 1000 * item + field); }
// The three characters stand for round, item and field: TextOf(0, 1, 12) is 'e', '1' and character
// 52, which is '4', so "e14". ValueOf for the same cell gives 101012, and -201012 in round 1. The
// casts are required because a braced list does not accept a narrowing from int to char. Texts
// stay distinct while 40 + field is below 256; the highest text field listed is 135, giving 175.
std::string TextOf(int round, int item, int field) {
  return {round ? 'r' : 'e', static_cast<char>('0' + item), static_cast<char>(40 + field)};
}

// The phases build on one another and their order matters. Fresh values can only be checked before
// the first write, and the second round must overwrite the first so that stale contents can be
// told apart by sign or by first letter. The list must hold every stored field of D, since any
// index missing from it is treated as one that keeps nothing.
template <class D>
void ExpectTheRecordIsTheStorage(const char* slotName, int items, const std::vector<MemberCase<typename D::DataItem>>& members) {
  // Adds the slot name to each failure message below, which tells apart the several sets that run
  // through this one routine.
  SCOPED_TRACE(slotName);
  SlotBench bench(slotName);
  // The constructor receives the slot and attaches the new set to it; no separate call here does
  // so. The next assertion confirms it before anything is written through the slot.
  auto* set = new WithItems<D>(static_cast<unsigned int>(items), &bench.slot());
  peloxx::IDataSlot& slot = bench.slot();
  // A fatal check, because the remaining steps would otherwise compare the record with some other
  // set's cells. It leaves only this function, so the calls that follow it in the test still run.
  ASSERT_EQ(slot.GetDataSet(), set);
  ASSERT_EQ(slot.GetItemCount(), items);

  // Fresh records: integers 0, texts empty in encoding 0, each of its field's length + 1.
  for (int item = 0; item < items; ++item) {
    const auto* record = set->Item(item);
    // Fatal, since the loop below dereferences the record. The later loops rely on this check and
    // fetch the same items without repeating it.
    ASSERT_NE(record, nullptr);
    for (const auto& m : members) {
      // Names the cell in the failure message. Without it a mismatch would show two values but not
      // which row of the list they came from.
      SCOPED_TRACE(testing::Message() << "item " << item << " field " << m.field);
      if (m.integer) {
        EXPECT_EQ(record->*m.integer, 0);
      } else {
        // Ties the record's text buffer to the limit the slot reports: a field of maximum length 4
        // must have a capacity of 5. The cast keeps both sides of the comparison unsigned.
        EXPECT_EQ((record->*m.text).GetCapacity(), unsigned(slot.GetMaxLength(item, m.field) + 1));
        // "/0" means no bytes and encoding number 0, so this one comparison checks the emptiness
        // and the encoding together.
        EXPECT_EQ(Text(record->*m.text), "/0");
      }
    }
  }

  // What the engine writes lands in the member named after the field, and nowhere else.
  for (int item = 0; item < items; ++item) {
    // All cells of all items are written before any is read back. If two fields shared a member,
    // the later write would replace the earlier one and the read loop would find the wrong value;
    // checking straight after each write would miss that.
    for (const auto& m : members) {
      if (m.integer) {
        slot.SetInteger(item, m.field, ValueOf(0, item, m.field));
      } else {
        const std::string t = TextOf(0, item, m.field);
        // The length is passed explicitly as 3 and does not count a terminator. The encoding is
        // the one that the expected "/0" suffix stands for.
        slot.SetString(item, m.field, t.data(), unsigned(t.size()), peloxx::TextEncodingByte);
      }
    }
  }
  // The fields without a member keep nothing (every cell is checked below).
  for (int field = 0; field < slot.GetFieldCount(); ++field) {
    // Searches the list for this index. Indices skipped by the lists end up here, such as 28 in
    // kFactoryMembers or 37 to 45 in kSetupMembers, as long as they lie below the slot's field
    // count.
    bool stored = false;
    for (const auto& m : members) stored = stored || m.field == field;
    if (stored) continue;
    for (int item = 0; item < items; ++item) {
      // Both an integer and a text are written because the list says nothing about the type of a
      // field it leaves out. Neither can pass for a real cell: ValueOf never gives 77 in these
      // runs, and "lost" has four bytes where TextOf makes three.
      slot.SetInteger(item, field, 77);
      slot.SetString(item, field, "lost", 4, peloxx::TextEncodingByte);
    }
  }
  // Runs after the writes to unlisted fields, so it proves two things at once: each listed value
  // reached its own member, and none of the stray writes overwrote one.
  for (int item = 0; item < items; ++item) {
    const auto* record = set->Item(item);
    for (const auto& m : members) {
      SCOPED_TRACE(testing::Message() << "item " << item << " field " << m.field);
      if (m.integer)
        EXPECT_EQ(record->*m.integer, ValueOf(0, item, m.field));
      else
        EXPECT_EQ(Text(record->*m.text), TextOf(0, item, m.field) + "/0");
    }
  }

  // What the record holds is what the engine reads.
  for (int item = 0; item < items; ++item) {
    // This time the record is not const, because the test plays the part of application code that
    // fills the members directly.
    auto* record = set->Item(item);
    for (const auto& m : members) {
      if (m.integer) {
        // Nothing tells the slot about this assignment. The read below succeeds only if the slot
        // looks at the member itself and not at a copy kept from the earlier SetInteger.
        record->*m.integer = ValueOf(1, item, m.field);
      } else {
        const std::string t = TextOf(1, item, m.field);
        (record->*m.text).Set(t.data(), unsigned(t.size()), peloxx::TextEncodingByte);
      }
    }
  }
  // Again a separate pass after all the writes, so that a member reached through two indices is
  // caught in this direction too.
  for (int item = 0; item < items; ++item) {
    for (const auto& m : members) {
      SCOPED_TRACE(testing::Message() << "item " << item << " field " << m.field);
      if (m.integer) {
        // The round 1 values are negative, for example -201012 for item 1, field 12. They must
        // come back unchanged, with no clamping to the field's range and no loss of sign.
        EXPECT_EQ(slot.GetInteger(item, m.field), ValueOf(1, item, m.field));
        // Reading an integer cell as text must give an empty text in encoding 0, not the number
        // written out in digits.
        EXPECT_EQ(Text(slot, item, m.field), "/0");
      } else {
        EXPECT_EQ(Text(slot, item, m.field), TextOf(1, item, m.field) + "/0");
        // 'r' marks round 1. An 'e' here would mean that the single-character read still sees the
        // text written through the slot in the first round.
        EXPECT_EQ(slot.GetChar(item, m.field, 0), 'r');
        // The opposite mismatch: a text cell read as an integer gives 0, even though the text is
        // not empty.
        EXPECT_EQ(slot.GetInteger(item, m.field), 0);
      }
    }
  }

  // Only the items built have a record.
  DebugCapture quiet;
  // A bounds check that compared only with the item count would let this index through. The
  // capture object above is in scope for all three calls, since a refused index writes a debug
  // line.
  EXPECT_EQ(set->Item(-1), nullptr);
  // The first index past the end. With three items the valid ones are 0 to 2, so 3 must already be
  // refused.
  EXPECT_EQ(set->Item(items), nullptr);
  // The most negative int, for which negating the index or scaling it to an offset would overflow.
  // The range has to be checked before any such arithmetic.
  EXPECT_EQ(set->Item(INT_MIN), nullptr);
}

// Each call builds its own bench and set, so no values carry over from one call to the next. Item
// counts must stay small, because TextOf turns the item number into a single character after '0'.
TEST(ItemRecords, WhatTheEngineWritesIsTheRecordMemberAndTheMemberIsWhatItReads) {
  ExpectTheRecordIsTheStorage<DBanner>("DataBanner", 2, kBannerMembers);
  ExpectTheRecordIsTheStorage<DStatus>("DataStatus", 2, kStatusMembers);
  ExpectTheRecordIsTheStorage<DFactory>("DataFactory", 1, kFactoryMembers);
  // Three items show that the item index selects a separate record. With the single item above, a
  // lookup that ignored the index would still pass the value checks, leaving only the out-of-range
  // checks to notice.
  ExpectTheRecordIsTheStorage<DFactory>("DataFactory", 3, kFactoryMembers);
  ExpectTheRecordIsTheStorage<DSetup>("DataSetup", 2, kSetupMembers);
  // One item makes index 1 the first refused one, while the run with three items accepts 1 and 2.
  // The limit must therefore follow the constructor's count and not a fixed number.
  ExpectTheRecordIsTheStorage<DMessageBox>("DataMessageBox", 1, kMessageBoxMembers);
  ExpectTheRecordIsTheStorage<DMessageBox>("DataMessageBox", 3, kMessageBoxMembers);
}

// Index 0 is valid in every run of the test above, but here the set has no items and it must be
// refused like any other index. The test also pins down the diagnostic: one line, naming the class
// and the method.
TEST(ItemRecords, ASetOfNoItemsHasNoRecordAndReportsOnlyTheIndex) {
  SlotBench bench("DataSetup");
  auto* set = new WithItems<DSetup>(0, &bench.slot());
  // Created after the set, so anything printed during construction is not counted among the
  // captured lines.
  DebugCapture capture;
  EXPECT_EQ(set->Item(0), nullptr);
  // Taken once and kept, because the count and both text checks must look at the same lines.
  const std::vector<std::string> lines = capture.Take();
  // Fatal, because lines[0] is read next and would be out of range if nothing had been reported.
  // It also fails when the refusal is reported more than once.
  ASSERT_EQ(lines.size(), 1u);
  // Looks for the name inside the line and leaves the rest of the wording free to change. The line
  // is streamed after the check so that a failure shows what was really reported.
  EXPECT_NE(lines[0].find("DSetup"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Item"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace datatest
