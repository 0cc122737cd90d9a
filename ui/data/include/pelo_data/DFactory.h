// The factory menu (slot "DataFactory", 1 item): demonstration switches, boot logo, feature
// options, input switches, factory state, tuner and panel values, ADC calibration, audio prescales,
// hotel mode, version texts, download times and a MAC address range (bytes answered up to 100).
// Field 28 exists without a name or storage.
#pragma once

#include "pelo_data/table_data_set.h"

// Fields are known by two parallel lists: the numbers of the enum and the members of DataItem,
// which must stay in the same order. Derived classes reach a record through the protected Item,
// whose cast is unchecked, so it is right only while the storage behind Record is made of DataItem
// objects. Its result has to be tested for null before a member is used.
class DFactory : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kDemo3D = 0,
    kDemoMEMC = 1,
    kDemoDCI = 2,
    kDemoColor = 3,
    kDemoNR = 4,
    kDemoBMNR = 5,
    kDemoAPL = 6,
    kDemoBlackExt = 7,
    kDemoWhiteExt = 8,
    kDemoHSharp = 9,
    kDemoVSharp = 10,
    // A text, unlike the integer fields around it. The logo fields kLogo (89) and kLogoIndex (123)
    // are separate integers with storage of their own.
    kLogoName = 11,
    kDemoACR = 12,
    kDemoEdge = 13,
    kDemoMotion = 14,
    kHeadPhone = 15,
    kSubWoofer = 16,
    kKeyPadOption = 17,
    kATS = 18,
    kSRSTrueSurround = 19,
    kTeletext = 20,
    kTeletextLanguage = 21,
    kBlueBack = 22,
    kPIPPAPPAT = 23,
    kStandbyRecall = 24,
    kRecallLastAV = 25,
    kTestNetwork = 26,
    kFirstATS = 27,
    // Holds the number so that the fields after it keep theirs. DataItem has no member for it, so
    // the enum has 148 numbers and the record 147 members.
    kUnnamed28 = 28,
    // The source switches are not one run of numbers: after 29 to 38 they go on at 53, 93 to 97
    // and 99. A loop over a range would miss some or take in other fields, such as
    // kPowerConsumption at 98.
    kSourceATV = 29,
    kSourceDTV = 30,
    kSourceComposite1 = 31,
    kSourceSVideo = 32,
    kSourceComposite2 = 33,
    kSourceSCART1 = 34,
    kSourceSCART2 = 35,
    kSourceSCART2SVideo = 36,
    kSourcePC = 37,
    kSourceHDMI1 = 38,
    kFactoryMode = 39,
    kVHFAGC = 40,
    kUHFAGC = 41,
    kLAGC = 42,
    kTHU0 = 43,
    kTHU1 = 44,
    kTHU2 = 45,
    kTHA0 = 46,
    kTHA1 = 47,
    kTHA2 = 48,
    kTHA3 = 49,
    kTHA4 = 50,
    kTunerType = 51,
    kPanelSelection = 52,
    kSourceHDMI2 = 53,
    kColorTempSettings = 54,
    kFactoryReset = 55,
    kCustomerFactoryReset = 56,
    kSSCValue = 57,
    kI2SPrescale = 58,
    kADCPrescale = 59,
    kTVDemPrescale = 60,
    kHeadphonePrescale = 61,
    kAudioPrescaleTuningIndex = 62,
    kHotelMode = 63,
    kPowerState = 64,
    kMaxVolume = 65,
    kKeyLock = 66,
    kSetupMenuDisable = 67,
    kInitSource = 68,
    // Stored as text, while kInitSource just before it and kChannel (124) are integers.
    kInitChannel = 69,
    // Offsets and gains both run red, green, blue, so a gain is its offset's number plus 3:
    // kADCGOffset 71 gives kADCGGain 74.
    kADCROffset = 70,
    kADCGOffset = 71,
    kADCBOffset = 72,
    kADCRGain = 73,
    kADCGGain = 74,
    kADCBGain = 75,
    kSoftwareVersion = 76,
    kCompileTime = 77,
    // The first download time stands apart from the other two, which start at 127 and 130, so no
    // single step leads through all three.
    kDLHour = 78,
    kDLMinute = 79,
    kDLAMPM = 80,
    kReleaseMode = 81,
    kESFirmware = 82,
    kBootloader = 83,
    kKernel = 84,
    kMCU = 85,
    kJW = 86,
    kVolumePreset = 87,
    kMenuKey = 88,
    kLogo = 89,
    kOSDs = 90,
    kAutoPowerOff = 91,
    kAudioInterlock = 92,
    kSourceBS = 93,
    kSourceCS = 94,
    kSourceDSub = 95,
    kSourceDSub2 = 96,
    kSourceHDMI3 = 97,
    kPowerConsumption = 98,
    kSourceCS2 = 99,
    // Three picture modes of five fields each, in the same order, so a field is 100 + 5 * mode +
    // its place: for kVivid_Hue, 100 + 5 * 2 + 3 = 113.
    kSTD_Bri = 100,
    kSTD_Ctr = 101,
    kSTD_Color = 102,
    kSTD_Hue = 103,
    kSTD_Sharp = 104,
    kMovie_Bri = 105,
    kMovie_Ctr = 106,
    kMovie_Color = 107,
    kMovie_Hue = 108,
    kMovie_Sharp = 109,
    kVivid_Bri = 110,
    kVivid_Ctr = 111,
    kVivid_Color = 112,
    kVivid_Hue = 113,
    kVivid_Sharp = 114,
    // Sound modes follow the same scheme in pairs, treble before bass: kVoice_Bass is 115 + 2 * 2
    // + 1 = 120.
    kSTD_Treble = 115,
    kSTD_Bass = 116,
    kMusic_Treble = 117,
    kMusic_Bass = 118,
    kVoice_Treble = 119,
    kVoice_Bass = 120,
    kIsFac = 121,
    kFacOption_Fac = 122,
    kLogoIndex = 123,
    kChannel = 124,
    kWatchDog = 125,
    kFacOptionIndex = 126,
    kDLHour2 = 127,
    kDLMinute2 = 128,
    kDLAMPM2 = 129,
    kDLHour3 = 130,
    kDLMinute3 = 131,
    kDLAMPM3 = 132,
    kMsgstringindex = 133,
    kIsSelectableWBIndex = 134,
    kReleaseVersion = 135,
    // One field a byte, six for the start of the range and then six for its end. The matching end
    // byte is 6 further on: kMACAddrStart3 is 138 and kMACAddrEnd3 is 144.
    kMACAddrStart1 = 136,
    kMACAddrStart2 = 137,
    kMACAddrStart3 = 138,
    kMACAddrStart4 = 139,
    kMACAddrStart5 = 140,
    kMACAddrStart6 = 141,
    kMACAddrEnd1 = 142,
    kMACAddrEnd2 = 143,
    kMACAddrEnd3 = 144,
    kMACAddrEnd4 = 145,
    kMACAddrEnd5 = 146,
    kMACAddrEnd6 = 147,
  };

  // The item record: one member per stored field, in field order, named after the field; its
  // integers start at 0 and its texts empty, each of its field's maximum length + 1 characters.
  // Destroying it destroys the texts in reverse member order.
  struct DataItem {
    // The integers take their 0 from the initialisers beside them. The texts have none here, so
    // giving them their capacities is left to this constructor.
    DataItem();
    int Demo3D = 0;
    int DemoMEMC = 0;
    int DemoDCI = 0;
    int DemoColor = 0;
    int DemoNR = 0;
    int DemoBMNR = 0;
    int DemoAPL = 0;
    int DemoBlackExt = 0;
    int DemoWhiteExt = 0;
    int DemoHSharp = 0;
    int DemoVSharp = 0;
    // One of twelve texts in the record; the other 135 members are integers. Members are
    // constructed in the order they are declared, whatever order the constructor lists them in.
    peloxx::EncodedString LogoName;
    int DemoACR = 0;
    int DemoEdge = 0;
    int DemoMotion = 0;
    int HeadPhone = 0;
    int SubWoofer = 0;
    int KeyPadOption = 0;
    int ATS = 0;
    int SRSTrueSurround = 0;
    int Teletext = 0;
    int TeletextLanguage = 0;
    int BlueBack = 0;
    int PIPPAPPAT = 0;
    int StandbyRecall = 0;
    int RecallLastAV = 0;
    int TestNetwork = 0;
    int FirstATS = 0;
    // From here on a member's place in the record is one less than its field number, because field
    // 28 has no member: SourceATV is field 29 but stands at place 28, counting from 0. A field
    // number must therefore not be used as an offset into the record.
    int SourceATV = 0;
    int SourceDTV = 0;
    int SourceComposite1 = 0;
    int SourceSVideo = 0;
    int SourceComposite2 = 0;
    int SourceSCART1 = 0;
    int SourceSCART2 = 0;
    int SourceSCART2SVideo = 0;
    int SourcePC = 0;
    int SourceHDMI1 = 0;
    int FactoryMode = 0;
    int VHFAGC = 0;
    int UHFAGC = 0;
    int LAGC = 0;
    int THU0 = 0;
    int THU1 = 0;
    int THU2 = 0;
    int THA0 = 0;
    int THA1 = 0;
    int THA2 = 0;
    int THA3 = 0;
    int THA4 = 0;
    peloxx::EncodedString TunerType;
    int PanelSelection = 0;
    int SourceHDMI2 = 0;
    int ColorTempSettings = 0;
    int FactoryReset = 0;
    int CustomerFactoryReset = 0;
    int SSCValue = 0;
    int I2SPrescale = 0;
    int ADCPrescale = 0;
    int TVDemPrescale = 0;
    int HeadphonePrescale = 0;
    int AudioPrescaleTuningIndex = 0;
    int HotelMode = 0;
    int PowerState = 0;
    int MaxVolume = 0;
    int KeyLock = 0;
    int SetupMenuDisable = 0;
    int InitSource = 0;
    peloxx::EncodedString InitChannel;
    int ADCROffset = 0;
    int ADCGOffset = 0;
    int ADCBOffset = 0;
    int ADCRGain = 0;
    int ADCGGain = 0;
    int ADCBGain = 0;
    peloxx::EncodedString SoftwareVersion;
    peloxx::EncodedString CompileTime;
    int DLHour = 0;
    int DLMinute = 0;
    int DLAMPM = 0;
    // Six texts in a row, fields 81 to 86, between the integers of the download time and
    // VolumePreset.
    peloxx::EncodedString ReleaseMode;
    peloxx::EncodedString ESFirmware;
    peloxx::EncodedString Bootloader;
    peloxx::EncodedString Kernel;
    peloxx::EncodedString MCU;
    peloxx::EncodedString JW;
    int VolumePreset = 0;
    int MenuKey = 0;
    int Logo = 0;
    int OSDs = 0;
    int AutoPowerOff = 0;
    int AudioInterlock = 0;
    int SourceBS = 0;
    int SourceCS = 0;
    int SourceDSub = 0;
    int SourceDSub2 = 0;
    int SourceHDMI3 = 0;
    int PowerConsumption = 0;
    int SourceCS2 = 0;
    int STD_Bri = 0;
    int STD_Ctr = 0;
    int STD_Color = 0;
    int STD_Hue = 0;
    int STD_Sharp = 0;
    int Movie_Bri = 0;
    int Movie_Ctr = 0;
    int Movie_Color = 0;
    int Movie_Hue = 0;
    int Movie_Sharp = 0;
    int Vivid_Bri = 0;
    int Vivid_Ctr = 0;
    int Vivid_Color = 0;
    int Vivid_Hue = 0;
    int Vivid_Sharp = 0;
    int STD_Treble = 0;
    int STD_Bass = 0;
    int Music_Treble = 0;
    int Music_Bass = 0;
    int Voice_Treble = 0;
    int Voice_Bass = 0;
    int IsFac = 0;
    int FacOption_Fac = 0;
    int LogoIndex = 0;
    int Channel = 0;
    int WatchDog = 0;
    int FacOptionIndex = 0;
    int DLHour2 = 0;
    int DLMinute2 = 0;
    int DLAMPM2 = 0;
    int DLHour3 = 0;
    int DLMinute3 = 0;
    int DLAMPM3 = 0;
    int Msgstringindex = 0;
    int IsSelectableWBIndex = 0;
    // The last text of the record; the address bytes after it are kept as plain integers, not as
    // one formatted string.
    peloxx::EncodedString ReleaseVersion;
    int MACAddrStart1 = 0;
    int MACAddrStart2 = 0;
    int MACAddrStart3 = 0;
    int MACAddrStart4 = 0;
    int MACAddrStart5 = 0;
    int MACAddrStart6 = 0;
    int MACAddrEnd1 = 0;
    int MACAddrEnd2 = 0;
    int MACAddrEnd3 = 0;
    int MACAddrEnd4 = 0;
    int MACAddrEnd5 = 0;
    int MACAddrEnd6 = 0;
  };

  DFactory(unsigned int itemCount, peloxx::IDataSlot* slot);

 protected:
  // The record of a valid item; null for a bad index (reported).
  DataItem* Item(int item) { return static_cast<DataItem*>(Record(item)); }
};
