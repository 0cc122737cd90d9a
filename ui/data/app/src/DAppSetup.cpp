// The set-up menus read and write the application's settings at every access; the PIN entries and
// the post code are typed here character by character before an event hands them on.
#include "DAppSetup.h"

#include <algorithm>
#include <cstring>

#include "APP_settings.h"
#include "APP_system.h"
#include "app_neighbours.h"
#include "channel_number.h"
#include "field_text.h"
#include "slot_access.h"
#include "ui_trace.h"

namespace {

// English is 0, which is also what OsdLanguage starts from, so a language call that writes nothing
// counts as English.
constexpr int kOsdJapanese = 23;
constexpr int kOsdEnglish = 0;
constexpr unsigned short kStringTableEnglish = 79;
constexpr unsigned short kStringTableJapanese = 80;

// "No selectable audio" in EUC-JP: 切換えられる音声がありません.
const char kNoAudioJapanese[] =
    "\xC0\xDA\xB4\xB9\xA4\xA8\xA4\xE9\xA4\xEC\xA4\xEB\xB2\xBB\xC0\xBC\xA4\xAC\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3";
const char kNoAudioEnglish[] = "No Audio Selection";

char g_parentalPin[16];

int OsdLanguage() {
  int32_t language = 0;
  APP_SYS_GetOSDLanguage(&language);
  return language;
}

// Copies at most `capacity` bytes of `data` (fewer when fewer are given) and terminates.
void CopyGiven(char* target, std::size_t capacity, const void* data, unsigned int bytes) {
  // `target` must hold capacity + 1 bytes. The whole tail is cleared: 2 bytes given for a capacity
  // of 4 are copied and the other 3 become zero, so nothing of a longer earlier entry remains.
  // Null data clears everything.
  const std::size_t n = data ? std::min<std::size_t>(bytes, capacity) : 0;
  if (n) std::memcpy(target, data, n);
  std::memset(target + n, 0, capacity + 1 - n);
}

}  // namespace

// Starts from the application's post code, so GetChar has digits to show before any are typed.
DAppSetup::DAppSetup(peloxx::IDataSlot* slot) : Listening(0, slot) { SetPostCode(APP_SYS_GetZipCode()); }

void DAppSetup::SetPostCode(const char* code) {
  // Looks at no more than kPostCodeLength bytes: a longer code is cut and a null one empties the
  // field.
  const std::size_t n = code ? strnlen(code, kPostCodeLength) : 0;
  CopyGiven(postCode_, kPostCodeLength, code, static_cast<unsigned int>(n));
}

// Every language other than the English code gets the Japanese text.
const char* DAppSetup::NoAudioMessage() { return OsdLanguage() == kOsdEnglish ? kNoAudioEnglish : kNoAudioJapanese; }

int DAppSetup::GetInteger(int item, int field) {
  switch (field) {
    case kMenuLanguage:
      return OsdLanguage() == kOsdEnglish ? 1 : 0;
    case kPowerConsumption:
      // The menu counts the other way round from the application, so 1 - x converts in both
      // directions; the air download and rain switches work alike.
      return 1 - APP_SYS_GetPowerConsumption();
    case kAutoPowerOff: {
      int32_t mode = 0;
      APP_Time_GetAutoTurnOffMode(&mode);
      return mode != 1 ? 1 : 0;
    }
    case kAgeLimitation:
      return APP_SYS_GetParentControl();
    case kReceiveEPGStandby:
      return APP_SYS_GetEPGDownloadStatus();
    case kAirDownload:
      return 1 - APP_SYS_GetAutoDownLoad();
    case kMultiAudio:
      return 0;
    case kCCSwitch:
      // One menu number carries both switch and language: 0 is off, language 0 shows as 1 and
      // language 1 as 2. The superimposed data below uses the same scheme.
      return APP_CC_GetCCDecoder() ? APP_CC_GetCCLanguage() + 1 : 0;
    case kSuperimposeData:
      return APP_CC_GetSDDecoder() ? APP_CC_GetSDLanguage() + 1 : 0;
    case kTVDataSwitch: {
      int32_t type = 0;
      // A failing call answers 0, the same as service type 1.
      if (APP_SYS_GetDigitalServiceType(&type) != 0) return 0;
      return type != 1 ? 1 : 0;
    }
    case kRainSwitch:
      return 1 - APP_SYS_GetRainBroadcast();
    case kFLDLStatus: {
      int32_t status = 0;
      APP_SYS_GetRepackChannelStatus(&status);
      return status == 1 || status == 2 ? status : 0;
    }
    case kMailDisplayFlag:
      return mailDisplayFlag_;
    default:
      return DSetup::GetInteger(item, field);
  }
}

void DAppSetup::SetInteger(int item, int field, int value) {
  switch (field) {
    case kMenuLanguage: {
      // Root and resource may be missing; the language setting is written in any case.
      peloxx::IOSD* root = peloapp::Root();
      peloxx::IResource* resource = root ? root->GetResource() : nullptr;
      if (value == 0) {
        if (resource) resource->SetCurrentStringTable(kStringTableJapanese);
        APP_SYS_SetOSDLanguage(kOsdJapanese);
      } else if (value == 1) {
        if (resource) resource->SetCurrentStringTable(kStringTableEnglish);
        APP_SYS_SetOSDLanguage(kOsdEnglish);
      } else {
        APP_SYS_SetOSDLanguage(kOsdJapanese);
      }
      // Must come after the string table is changed, so that the screens are redrawn with the new
      // texts.
      if (root) root->Update(true, false);
      break;
    }
    case kPowerConsumption: APP_SYS_SetPowerConsumption(1 - value); break;
    case kAutoPowerOff: APP_Time_SetAutoTurnOffMode(value == 0 ? 1 : 0); break;
    case kAgeLimitation: APP_SYS_SetParentControl(value); break;
    case kReceiveEPGStandby: APP_SYS_SetEPGDownloadStatus(static_cast<unsigned char>(value)); break;
    case kAirDownload: APP_SYS_SetAutoDownLoad(static_cast<unsigned char>(1 - value)); break;
    case kMultiAudio: break;
    case kCCSwitch:
      if (value == 0) {
        APP_CC_SetCCDecoder(0);
      } else {
        // The language is set first, so the decoder is switched on with it already in place.
        // Switching off leaves the stored language alone.
        APP_CC_SetCCLanguage(value - 1);
        APP_CC_SetCCDecoder(1);
      }
      break;
    case kSuperimposeData:
      if (value == 0) {
        APP_CC_SetSDDecoder(0);
      } else {
        APP_CC_SetSDLanguage(value - 1);
        APP_CC_SetSDDecoder(1);
      }
      break;
    // Type 1 reads back as menu code 0 and type 192 as 1.
    case kTVDataSwitch: APP_SYS_SetDigitalServiceType(value == 0 ? 1 : 192); break;
    case kRainSwitch: APP_SYS_SetRainBroadcast(static_cast<unsigned char>(1 - value)); break;
    // Changes only the copy being typed; the application gets it with event 5.
    case kPostCodeFlag:
      if (value == 1) {
        SetPostCode(APP_SYS_GetZipCode());
        inputCursor_ = 0;
      } else {
        SetPostCode("0000000");
      }
      break;
    case kFLDLStatus: APP_SYS_SetRepackChannelStatus(value == 1 || value == 2 ? value : 0); break;
    case kMailDisplayFlag: mailDisplayFlag_ = value; break;
    default: DSetup::SetInteger(item, field, value); break;
  }
}

const void* DAppSetup::GetString(int, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  switch (field) {
    case kParentalPIN: {
      g_parentalPin[0] = '\0';
      const int ret = APP_SYS_GetPWD(g_parentalPin);
      // Ends the text within the buffer whatever length was written; a return of -1 empties it
      // afterwards.
      g_parentalPin[sizeof g_parentalPin - 1] = '\0';
      if (ret == -1) {
        UI_TRACE(-1, "Get parent PIN failed! ret=%d\n", ret);
        g_parentalPin[0] = '\0';
      }
      UI_TRACE(1, "====parent pin read\n");
      return peloapp::AnswerText(g_parentalPin, 0, bytes, encoding);
    }
    case kInputPIN:
      UI_TRACE(1, "====input pin read\n");
      // The full kPinLength is answered however many characters were typed; places not yet typed
      // are sent as they stand in the buffer.
      return peloapp::AnswerText(inputPin_, kPinLength, 0, bytes, encoding);
    case kConfirmPIN:
      if (confirmCursor_ >= kPinLength) confirmCursor_ = 0;
      UI_TRACE(1, "====Comfirm pin read\n");
      return peloapp::AnswerText(confirmPin_, kPinLength, 0, bytes, encoding);
    case kSoftwareVersion: {
      const char* version = APP_SYS_GetSWVersion();
      if (!version) version = "";
      return peloapp::AnswerText(version, 0, bytes, encoding);
    }
    case kMultiAudio: {
      // Remembered for event 23, which steps the audio mode of this source, so the field has to be
      // read before that event.
      currentSource_ = APP_Input_GetInputSrcID(0);
      audioModeText_ =
          currentSource_ == peloapp::kSourceAnalog ? APP_Audio_GetATVEIAJMode() : APP_Audio_GetDTVAudioMode();
      // A null mode text means there is nothing to select, and the message takes its place. Mode
      // texts carry encoding 3, the message 25.
      if (audioModeText_) {
        return peloapp::AnswerText(audioModeText_, 3, bytes, encoding);
      }
      const char* message = NoAudioMessage();
      return peloapp::AnswerText(message, 25, bytes, encoding);
    }
    case kSuperPIN:
      // The master PIN is never shown; the check of an entered PIN stays with its event.
      return peloapp::AnswerText("", 0, 0, bytes, encoding);
    case kMultiAudioNotSupport: {
      const char* message = NoAudioMessage();
      return peloapp::AnswerText(message, 25, bytes, encoding);
    }
    default:
      return peloapp::AnswerText("", 0, 25, bytes, encoding);
  }
}

// Replaces a whole PIN entry at once; the typing cursors are not moved.
void DAppSetup::SetString(int, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) {
  switch (field) {
    case kInputPIN:
      CopyGiven(inputPin_, kPinLength, data, bytes);
      break;
    case kConfirmPIN:
      CopyGiven(confirmPin_, kPinLength, data, bytes);
      break;
    case kParentalPIN: {
      char pin[sizeof g_parentalPin];
      // Takes at most 15 bytes, leaving the last of the 16 for the terminator.
      CopyGiven(pin, sizeof pin - 1, data, bytes);
      UI_TRACE(1, "====netpin encoding %d, %u bytes\n", static_cast<int>(encoding), bytes);
      UI_TRACE(1, "====new pin set\n");
      APP_SYS_SetPWD(pin);
      break;
    }
    default:
      break;
  }
}

unsigned short DAppSetup::GetChar(int, int field, unsigned int index) {
  // The cast keeps bytes from 0x80 up as they are; where char is signed, 0xB4 would otherwise
  // widen to 0xFFB4.
  if (field == kConfirmPIN && index < kPinLength) return static_cast<unsigned char>(confirmPin_[index]);
  if (field == kPostCode && index < kPostCodeLength) return static_cast<unsigned char>(postCode_[index]);
  if (field == kInputPIN && index < kPinLength) return static_cast<unsigned char>(inputPin_[index]);
  return static_cast<unsigned char>(inputPin_[0]);
}

// Writes at the cursor and moves it on. After the last place the cursor returns to 0, so a further
// character overwrites the first one while the others stay until they are typed over.
void DAppSetup::TypePinCharacter(char* pin, int* cursor, unsigned short ch, const char* which) {
  if (*cursor < 0 || *cursor >= kPinLength) *cursor = 0;
  pin[*cursor] = static_cast<char>(ch);
  UI_TRACE(1, "------%sPinflag=%d\n", which, *cursor);
  if (++*cursor >= kPinLength) {
    *cursor = 0;
    pin[kPinLength] = '\0';
  }
}

// The PINs ignore `index` and follow their own cursors; the post code is written at `index`, and
// one past its length is dropped.
void DAppSetup::SetChar(int, int field, unsigned int index, unsigned short ch) {
  if (field == kConfirmPIN) {
    TypePinCharacter(confirmPin_, &confirmCursor_, ch, "Comfirm");
  } else if (field == kInputPIN) {
    TypePinCharacter(inputPin_, &inputCursor_, ch, "Input");
  } else if (field == kPostCode && index < kPostCodeLength) {
    postCode_[index] = static_cast<char>(ch);
  }
}

int DAppSetup::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 5:
      APP_SYS_SetZipCode(postCode_);
      return 1;
    case 6:
      APP_SYS_StartEPGUpdate();
      UI_TRACE(1, "EPG Update Begin\n");
      return 1;
    case 7:
      APP_SYS_CancelEPGUpdate();
      UI_TRACE(1, "EPG Update Cancel\n");
      return 1;
    case 23: {
      // Uses the source noted by the last kMultiAudio read; the redraw follows once the new mode
      // is chosen.
      audioModeText_ = currentSource_ == peloapp::kSourceAnalog ? APP_Audio_SelectNextATVEIAJMode()
                                                                : APP_Audio_SelectNextDTVAudioMode();
      peloapp::Redraw("DataSetup");
      return 1;
    }
    case 24:
      APP_Audio_UpdateATVEIAJMode();
      return 1;
    case 25:
      if (result) *result = 0;
      return 1;
    case 36:
      APP_SYS_CheckPWD(inputPin_);
      return 1;
    case 48:
      // A null mode text means no audio to select and answers 0.
      if (result) *result = APP_Audio_GetDTVAudioMode() ? 1 : 0;
      return 1;
    case 81:
      // Both entries start again at their first place; the characters already typed are not
      // cleared.
      inputCursor_ = 0;
      confirmCursor_ = 0;
      return 1;
    case 90:
      // The call's 0 is turned into an answer of 1, and other returns into 0.
      if (result) *result = APP_Chan_FindDataChan() == 0 ? 1 : 0;
      return 1;
    default:
      return 0;
  }
}
