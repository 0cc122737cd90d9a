// TMessageSender: the display chain's event messages, built in their layouts and posted.
#include "display/component_common.h"

// Builds each display event as a local message and hands it to the message manager that the
// constructor looked up. The methods fill numbered words, most often the output and the device
// first, then pass the message to Post, whose result they return. The static colours in m_bsc are
// shared by all senders: the SendBlueScreen overload with a colour stores it per output, and the
// one without reads it back. They are zero until first stored.
BlueScreenColor TMessageSender::m_bsc[3] = {};

// No method here repeats the lookup, so a sender left with a null manager fails each post with
// ZU_E_FAIL.
TMessageSender::TMessageSender(TIModuleService* service) : m_pMessageManager(nullptr) {
  TComponentCommon::GetUniqueModule(service, &m_pMessageManager);
}

// The message is a local of the calling method, so the pointer handed over is valid only until
// that method returns.
ZuResult TMessageSender::Post(TTMessage& message) {
  return m_pMessageManager ? m_pMessageManager->PostMessage(&message) : ZU_E_FAIL;
}

namespace {

// The common layout: word 1 the output, word 2 the device.
TTMessage OutputAndDevice(EMessageType type, EOutputType output, TIDevice* device) {
  TTMessage m(type);
  m.SetWord(1, output);
  // The device is carried as a bare pointer and is not dereferenced here.
  m.SetPointer(2, device);
  return m;
}

TTMessage BlueScreen(EOutputType output, EBlueScreenSrc source, BlueScreenColor color, uint8_t on) {
  TTMessage m(MSG_BLUE_SCREEN);
  m.SetWord(1, output);
  m.SetWord(2, source);
  // Word 3 packs the colour and the switch: red 16, green 32, blue 48 and on 1 fill bytes 0 to 3
  // in that order.
  m.SetByte(3, 0, color.red);
  m.SetByte(3, 1, color.green);
  m.SetByte(3, 2, color.blue);
  m.SetByte(3, 3, on);
  return m;
}

}  // namespace

ZuResult TMessageSender::SendBeforeSourceChange(EOutputType output, TIDevice* device, uint32_t channel) {
  TTMessage m = OutputAndDevice(MSG_BEFORE_SOURCE_CHANGE, output, device);
  m.SetWord(3, channel);
  return Post(m);
}

ZuResult TMessageSender::SendAfterSourceChange(EOutputType output, TIDevice* device) {
  TTMessage m = OutputAndDevice(MSG_AFTER_SOURCE_CHANGE, output, device);
  return Post(m);
}

ZuResult TMessageSender::SendBeforeSignalChange(EOutputType output, TIDevice* device) {
  TTMessage m = OutputAndDevice(MSG_BEFORE_SIGNAL_CHANGE, output, device);
  return Post(m);
}

ZuResult TMessageSender::SendInSignalChanging(EOutputType output, TIDevice* device, uint32_t first, uint32_t second) {
  TTMessage m = OutputAndDevice(MSG_IN_SIGNAL_CHANGING, output, device);
  m.SetWord(3, first);
  m.SetWord(4, second);
  return Post(m);
}

ZuResult TMessageSender::SendAfterSignalChange(EOutputType output, TIDevice* device) {
  TTMessage m = OutputAndDevice(MSG_AFTER_SIGNAL_CHANGE, output, device);
  return Post(m);
}

ZuResult TMessageSender::SendBlueScreen(EOutputType output, EBlueScreenSrc source, BlueScreenColor color, uint8_t on) {
  // Stored before posting, so the colour is remembered even when the post fails or the screen is
  // switched off. An output above OUTPUT_CVBSOUT has no slot; its message still carries the given
  // colour.
  if (output <= OUTPUT_CVBSOUT) m_bsc[output] = color;
  TTMessage m = BlueScreen(output, source, color, on);
  return Post(m);
}

// Reuses the colour last stored for this output, and sends black when the output has no slot or
// nothing was stored yet.
ZuResult TMessageSender::SendBlueScreen(EOutputType output, EBlueScreenSrc source, uint8_t on) {
  TTMessage m = BlueScreen(output, source, output <= OUTPUT_CVBSOUT ? m_bsc[output] : BlueScreenColor{0, 0, 0}, on);
  return Post(m);
}

ZuResult TMessageSender::SendFreeRun(EOutputType output, TIDevice* device, EFreeRunLockSrc source, uint8_t flag) {
  TTMessage m = OutputAndDevice(MSG_FREE_RUN, output, device);
  m.SetWord(3, source);
  // Sets only byte 0 of word 4; the other three bytes are not written here.
  m.SetByte(4, 0, flag);
  return Post(m);
}

ZuResult TMessageSender::SendVideoUpdateToAudio(EOutputType output) {
  TTMessage m(MSG_VIDEO_UPDATE_TO_AUDIO);
  m.SetWord(1, output);
  return Post(m);
}

ZuResult TMessageSender::SendSetWindowFailed(EOutputType output, TIDevice* device) {
  TTMessage m = OutputAndDevice(MSG_SET_WINDOW_FAILED, output, device);
  return Post(m);
}

ZuResult TMessageSender::SetCVBSOUTAGENT(uint8_t flag) {
  TTMessage m(MSG_CVBSOUT_AGENT);
  m.SetByte(1, 0, flag);
  return Post(m);
}

// Without a device the source moves up to word 2, whereas SendFreeRun carries its source in word
// 3.
ZuResult TMessageSender::SetVideoFreeze(EOutputType output, EVideoFreezeSrc source, uint8_t flag) {
  TTMessage m(MSG_VIDEO_FREEZE);
  m.SetWord(1, output);
  m.SetWord(2, source);
  m.SetByte(3, 0, flag);
  return Post(m);
}

ZuResult TMessageSender::SendSRESChange(uint32_t value) {
  TTMessage m(MSG_SRES_CHANGE);
  m.SetWord(1, value);
  return Post(m);
}

ZuResult TMessageSender::SendVideoStyleChanged(EOutputType output, TIDevice* device, uint32_t style) {
  TTMessage m = OutputAndDevice(MSG_VIDEO_STYLE_CHANGED, output, device);
  m.SetWord(3, style);
  return Post(m);
}

// The four values share word 2, one byte each in argument order.
ZuResult TMessageSender::SendTVChannelChanged(EOutputType output, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  TTMessage m(MSG_TV_CHANNEL_CHANGED);
  m.SetWord(1, output);
  m.SetByte(2, 0, a);
  m.SetByte(2, 1, b);
  m.SetByte(2, 2, c);
  m.SetByte(2, 3, d);
  return Post(m);
}
