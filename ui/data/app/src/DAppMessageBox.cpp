// The message-box data set: message numbers, channel offers and temporary services as EUC-JP texts.
#include "DAppMessageBox.h"

#include <cstdio>

#include "app_neighbours.h"
#include "corv_ttk_chan.h"

namespace {

// Answers the message screens field by field: numbers and texts are worked out when read, and the
// user's answers go straight on to the application. The temporary services are the exception,
// since their text comes from the list SetSpecialService fetched last, so that call must precede
// the read of kSpecialService. All texts are built in text_, so a later one overwrites the one
// handed out before.
constexpr auto kEucJp = static_cast<peloxx::TextEncoding>(25);

// The OSD language whose offers are in English; any other shows them in Japanese.
constexpr int32_t kEnglish = 0;

// Offers of the emergency-warning and event-relay channels; %s is the three-digit channel number.
constexpr char kEwsEnglish[] = "Emergency info is on channel %s, do you want to tune that channel?";
// 緊急警報放送をチャンネル%sで受信しています。このチャンネルに切り替えますか？
constexpr char kEwsJapanese[] =
    "\xB6\xDB\xB5\xDE\xB7\xD9\xCA\xF3\xCA\xFC\xC1\xF7\xA4\xF2\xA5\xC1\xA5\xE3\xA5\xF3\xA5\xCD\xA5\xEB"
    "%s"
    "\xA4\xC7\xBC\xF5\xBF\xAE\xA4\xB7\xA4\xC6\xA4\xA4\xA4\xDE\xA4\xB9\xA1\xA3\xA4\xB3\xA4\xCE\xA5\xC1\xA5\xE3"
    "\xA5\xF3\xA5\xCD\xA5\xEB\xA4\xCB\xC0\xDA\xA4\xEA\xC2\xD8\xA4\xA8\xA4\xDE\xA4\xB9\xA4\xAB\xA1\xA9";
constexpr char kRelayEnglish[] = "Channel %s is current event relay channel. do you want to tune that?";
// チャンネル%sでイベントリレーを行っています。このチャンネルに切り替えますか？
constexpr char kRelayJapanese[] =
    "\xA5\xC1\xA5\xE3\xA5\xF3\xA5\xCD\xA5\xEB"
    "%s"
    "\xA4\xC7\xA5\xA4\xA5\xD9\xA5\xF3\xA5\xC8\xA5\xEA\xA5\xEC\xA1\xBC\xA4\xF2\xB9\xD4\xA4\xC3\xA4\xC6\xA4\xA4"
    "\xA4\xDE\xA4\xB9\xA1\xA3\xA4\xB3\xA4\xCE\xA5\xC1\xA5\xE3\xA5\xF3\xA5\xCD\xA5\xEB\xA4\xCB\xC0\xDA\xA4\xEA"
    "\xC2\xD8\xA4\xA8\xA4\xDE\xA4\xB9\xA4\xAB\xA1\xA9";

// Returned by value, so three numbers can be held side by side in one GetString; 16 bytes fit any
// 32-bit int with its sign and NUL.
struct ChannelText {
  char text[16];
};

// A channel number as the screens show it: three digits with leading zeros up to 999.
ChannelText ThreeDigits(int n) {
  ChannelText c = {};
  // 7 gives "007", 42 gives "042" and 123 gives "123"; a negative number takes the last branch and
  // is padded with spaces.
  if (n >= 0 && n < 10)
    std::snprintf(c.text, sizeof c.text, "00%1d", n);
  else if (n >= 0 && n < 100)
    std::snprintf(c.text, sizeof c.text, "0%2d", n);
  else
    std::snprintf(c.text, sizeof c.text, "%3d", n);
  return c;
}

bool IsEnglish() {
  // Preset so that a language read that fails without writing falls back to English.
  int32_t language = kEnglish;
  APP_SYS_GetOSDLanguage(&language);
  return language == kEnglish;
}

}  // namespace

DAppMessageBox::DAppMessageBox(peloxx::IDataSlot* slot) : DMessageBox(1, slot) {}

int DAppMessageBox::GetInteger(int, int field) {
  switch (field) {
    case kMessageID: {
      // Signal errors 2 to 6 have messages 16 to 20; no error and the others show none (200).
      const int code = APP_Msg_GetDispErrorCode();
      return code >= 2 && code <= 6 ? code + 14 : 200;
    }
    case kIsUserSet:
      return userSet_;
    default:
      return 0;
  }
}

void DAppMessageBox::SetInteger(int, int field, int value) {
  switch (field) {
    case kOKCancel:
      // Any value but 1 cancels; 1 needs no call.
      if (value != 1) APP_Msg_UserCancelDispMsg();
      return;
    case kTuneEWS:
      // Only 1 and 0 are answers; any other value leaves the offer open. The event relay below
      // works the same way.
      if (value == 1) APP_Chan_TuneEWSChan();
      if (value == 0) APP_Chan_DontTuneEWSChan();
      return;
    case kCancelSpecialService:
      if (value == 0) APP_Msg_CancelTempServiceMsg();
      return;
    case kTuneEventRelay:
      if (value == 1) APP_Chan_TuneEventDelayChan();
      if (value == 0) APP_Chan_DontTuneEventDelayChan();
      return;
    case kIsUserSet:
      userSet_ = value;
      return;
    default:
      return;
  }
}

void DAppMessageBox::SetSpecialService() {
  const int count = APP_Msg_GetTempServiceChList(tempServices_);
  // A negative count is taken as an empty list, and one above 27 is held to the size of
  // tempServices_.
  tempServiceCount_ = count < 0 ? 0 : count > kMaxTempServices ? kMaxTempServices : count;
}

const void* DAppMessageBox::GetString(int, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (bytes) *bytes = 0;
  if (encoding) *encoding = kEucJp;
  int length = 0;
  switch (field) {
    case kSpecialService: {
      // All three are formatted whatever the count, which is within bounds because the array has
      // 27 entries; the branches below use only the valid ones.
      const ChannelText a = ThreeDigits(tempServices_[0]);
      const ChannelText b = ThreeDigits(tempServices_[1]);
      const ChannelText c = ThreeDigits(tempServices_[2]);
      // At most three channels are shown: 101 and 102 give "  101    102", and a list of five
      // shows its first three.
      if (tempServiceCount_ == 0)
        length = std::snprintf(text_, sizeof text_, "%s", "");
      else if (tempServiceCount_ == 1)
        length = std::snprintf(text_, sizeof text_, "%s", a.text);
      else if (tempServiceCount_ == 2)
        length = std::snprintf(text_, sizeof text_, "  %s    %s", a.text, b.text);
      else
        length = std::snprintf(text_, sizeof text_, "  %s    %s    %s", a.text, b.text, c.text);
      break;
    }
    case kEWSChannel: {
      uint32_t network = 0;
      Corv_Ttk_SYS_Get_Arib_Network(&network);
      const int n = APP_Chan_GetChanNumberByServiceID(static_cast<int>(network), APP_Chan_GetEWSChanServiceID());
      // The format is picked at run time, so both language versions must keep exactly one %s.
      length = std::snprintf(text_, sizeof text_, IsEnglish() ? kEwsEnglish : kEwsJapanese, ThreeDigits(n).text);
      break;
    }
    case kEventRelayChannel: {
      const int n = APP_Chan_GetEventDelayChan();
      length = std::snprintf(text_, sizeof text_, IsEnglish() ? kRelayEnglish : kRelayJapanese, ThreeDigits(n).text);
      break;
    }
    case kESDownload: {
      const AribDateTime* at = APP_Time_GetESDownloadTimeForESMessage();
      // Without a scheduled download the text is empty but not null, unlike the answer for an
      // unknown field.
      if (at)
        length = std::snprintf(text_, sizeof text_, "%4d-%2d-%2d %2d:%2d", at->year, at->month, at->day, at->hour,
                               at->min);
      else
        length = std::snprintf(text_, sizeof text_, "%s", "");
      break;
    }
    default:
      return nullptr;
  }
  // snprintf returns the length it needed, not what it wrote: a 300-byte text is cut in text_ and
  // must be reported as 255, and a failure as 0.
  if (length < 0) length = 0;
  if (length >= static_cast<int>(sizeof text_)) length = sizeof text_ - 1;
  if (bytes) *bytes = static_cast<unsigned int>(length);
  return text_;
}
