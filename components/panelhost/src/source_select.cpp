// What the main and the sub picture show: source selection through the source manager, the
// register work the main picture's signal needs around a sub-picture switch, the swap, tuner
// channel changes, the cover colour and the MPEG path's mode detection.
#include "client.h"

namespace {

// The main picture's signal groups that need the sub-picture patches.
bool IsFirstGroup(uint32_t signal) { return signal == 0x20014 || signal == 0x20017 || signal == 0x20019; }
// The two groups share no code, so the order of the tests in VexoSetPIPSource does not matter. A
// signal in neither group, including the 0 that MainSignal gives when there is no device, gets no
// register work.
bool IsSecondGroup(uint32_t signal) { return signal == 0x20015 || signal == 0x20016 || signal == 0x20018; }

// Reads the signal of the device on the main output at the moment of the call, so a caller that
// has switched a source in between must ask again.
uint32_t MainSignal(TISourceManager* sourceManager) {
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  return device ? device->GetSignal() : 0;
}

}  // namespace

// Maps in two steps, source to channel and channel to item, and hands the item to the source
// manager. An unmapped source leaves the main picture as it is.
void VexoSetMPSource(int, uint32_t source, uint32_t, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMPSource");
  const uint32_t channel = SourceMapToChannel(source);
  // 255 is the mapping's answer for a source without a channel. It has to be caught here, before
  // it reaches ChannelMapToHXD as if it were a channel.
  if (channel == 255) {
    CLIENT_LOG(HYX_LOG_SEVERE, "MAP Chanel %d FAILED", int(uint8_t(source)));
    return;
  }
  TVexoSemAutoLock lock;
  const uint32_t item = ChannelMapToHXD(channel);
  CLIENT_LOG(HYX_LOG_FINE, "MAP MP Chanel %d to 0x%lx", int(uint8_t(source)), static_cast<unsigned long>(item));
  if (TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager"))
    sourceManager->SetOutputDevice(OUTPUT_MP, item);
  CLIENT_CATCH("VexoSetMPSource")
}

// The register work depends on the direction. Switching the sub picture to a source clears bits
// before the source manager acts; switching it off sets them again afterwards. The lock is held
// over the whole sequence, because the page selection is shared and each write goes to the page
// selected last.
void VexoSetPIPSource(int, uint32_t source, uint32_t, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetPIPSource");
  const uint32_t channel = SourceMapToChannel(source);
  if (channel == 255) {
    CLIENT_LOG(HYX_LOG_FATAL, "**********MAP Chanel %d FAILED", int(uint8_t(source)));
    return;
  }
  TVexoSemAutoLock lock;
  const uint32_t item = ChannelMapToHXD(channel);
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  // Channel 7 is the sub picture's "off". It still has an item and goes through SetOutputDevice
  // like the others; only the register work differs.
  const bool subOff = channel == 7;
  uint32_t signal = MainSignal(sourceManager);
  if (!subOff) {
    if (IsFirstGroup(signal)) {
      // Bit 0x10 of register 0x2F on page 0 is set first and cleared last, so it brackets the
      // whole sequence. Page 0 must be selected again at the end, since the steps between move to
      // pages 0x17 and 0x1A.
      kdSetVyroLogicalPage(0);
      kdWriteMask(0x2F, 0x10, 0x10);
      WaitDisplayVBlank(25);
      kdSetVyroLogicalPage(0x17);
      kdWriteMaskIndexPort(0x00, 0x10, 0x00);
      hyxSleep(25);
      kdSetVyroLogicalPage(0x1A);
      kdWriteLogicalReg(0x25, 0x3F);
      kdWriteLogicalReg(0x24, 0x3F);
      // The mask 0x0C clears bits 0x08 and 0x04 together; the second group below clears 0x04
      // alone.
      kdWriteMaskIndexPort(0x39, 0x0C, 0x00);
      kdSetVyroLogicalPage(0);
      kdWriteMask(0x2F, 0x10, 0x00);
    } else if (IsSecondGroup(signal)) {
      kdSetVyroLogicalPage(0x1A);
      kdWriteLogicalReg(0x25, 0x3F);
      kdWriteLogicalReg(0x24, 0x3F);
      kdWriteMaskIndexPort(0x39, 0x04, 0x00);
    }
  }
  sourceManager->SetOutputDevice(OUTPUT_PIP, item);
  // Asked again because the source manager has run since the first reading; the test below must go
  // by the signal as it stands after the switch.
  signal = MainSignal(sourceManager);
  if (subOff) {
    if (IsFirstGroup(signal)) {
      kdSetVyroLogicalPage(0x1A);
      // Sets the same two bits that the first group's switch-on path cleared, just as the second
      // group below gets back its single bit 0x04.
      kdWriteMaskIndexPort(0x39, 0x0C, 0x0C);
    } else if (IsSecondGroup(signal)) {
      kdSetVyroLogicalPage(0x1A);
      kdWriteMaskIndexPort(0x39, 0x04, 0x04);
    }
  }
  CLIENT_CATCH("VexoSetPIPSource")
}

void VexoSetDisplaySwap(int, uint32_t, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDisplaySwap");
  TVexoSemAutoLock lock;
  if (TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager"))
    sourceManager->SwapSource(OUTPUT_MP, OUTPUT_PIP);
  CLIENT_CATCH("VexoSetDisplaySwap")
}

// Kind 1 is handled by the parvo device, each other kind by the MPEG device. The device is set up
// first and the event sent after it, so receivers hear of a change already made.
void VexoSetRFInputer(int, uint32_t, uint32_t rf, uint32_t change, uint32_t kind, uint32_t signal) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetRFInputer");
  // Only the low byte of each argument counts: a change of 0x100 is the same as 0.
  const uint8_t rfByte = uint8_t(rf), changeByte = uint8_t(change), kindByte = uint8_t(kind),
                signalByte = uint8_t(signal);
  TIModuleService* service = panelhost::g_moduleService;
  TIMessageManager* messageManager = nullptr;
  TISourceManager* sourceManager = nullptr;
  // Held from the lookups on: the unique-module cache is shared with the components' threads.
  TVexoSemAutoLock lock;
  if (!service || !TComponentCommon::GetUniqueModule(service, &messageManager, &sourceManager)) {
    CLIENT_LOG(HYX_LOG_FATAL, "GetModule pMessageManager, pSourceManager failed");
    return;
  }
  TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
  TIDevice* sub = sourceManager->GetOuputDevice(OUTPUT_PIP);
  TMessageSender sender(messageManager);
  // The event goes to the output that shows the tuner's device.
  auto announce = [&](TIDevice* device) {
    // Devices are compared by pointer. If one device feeds both outputs, only the main output gets
    // the event; if it feeds neither, the device is still set up but no event is sent.
    if (device && device == main) sender.SendTVChannelChanged(OUTPUT_MP, rfByte, changeByte, kindByte, signalByte);
    else if (device && device == sub) sender.SendTVChannelChanged(OUTPUT_PIP, rfByte, changeByte, kindByte, signalByte);
  };
  if (kindByte == 1) {
    TIDeviceParvo* parvo = nullptr;
    if (!TComponentCommon::GetUniqueModule(service, &parvo)) {
      CLIENT_LOG(HYX_LOG_FATAL, "GetModule pParvoDevice failed");
      return;
    }
    parvo->SetRFInput(rfByte);
    // The input is set in any case, but the channel change needs both a non-zero input and a
    // non-zero change value.
    if (rfByte && changeByte) {
      const uint32_t item = SignalMapToHXD(signalByte);
      parvo->SetRFChannelChanged(changeByte, item);
      CLIENT_LOG(HYX_LOG_INFO, "ATV Channel Change to %lX", static_cast<unsigned long>(item));
    }
    announce(parvo);
    // A change of 0 resets the decoder after the event. The inner lock is taken while the outer
    // one is still held, so this relies on the lock nesting within one thread.
    if (changeByte == 0) {
      VexoResetParvo();
      TVexoSemAutoLock again;
      // Selected after the reset and not before it, so that the two writes below do not depend on
      // the page the reset leaves behind.
      kdSetVyroLogicalPage(0x0C);
      kdWriteLogicalReg(0x40, 0x11);
      kdWriteLogicalMask(0x42, 0x7F, 0x10);
    }
  } else {
    TIDeviceMPEG* mpeg = nullptr;
    if (!TComponentCommon::GetUniqueModule(service, &mpeg)) {
      CLIENT_LOG(HYX_LOG_FATAL, "GetModule pDeviceMPEG failed");
      return;
    }
    mpeg->SetRFChannelChanged();
    announce(mpeg);
  }
  CLIENT_CATCH("VexoSetRFInputer")
}

void VexoSetDTVChannelChange(int, uint32_t done) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDTVChannelChange");
  // Acts only when the low byte is 0; a non-zero value returns before any lookup.
  if (uint8_t(done)) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messageManager) return;
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_MP);
  TVexoSemAutoLock lock;
  TMessageSender sender(messageManager);
  // The messages and the cleared timing apply only while the main picture shows the MPEG device;
  // with another source the programme change is ignored.
  if (!device || device->GetDeviceID() != DEVICE_MPEG) return;
  sender.SendFreeRun(OUTPUT_MP, device, FREERUN_SIGNALSTATUS, 0);
  sender.SendBlueScreen(OUTPUT_CVBSOUT, BLUESCREEN_SIGNALSTATUS, 1);
  if (TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg")) {
    // The path forgets its timing until the new programme's video arrives.
    mpeg->SetHTotal(0xFFFFFFFFu);
    mpeg->SetVTotal(0xFFFFFFFFu);
    mpeg->SetRefSize(0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  CLIENT_CATCH("VexoSetDTVChannelChange")
}

void VexoSetScreenCoverColor(int, uint32_t output, uint32_t color) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetScreenCoverColor");
  // The manager itself is not used here; its presence is merely a condition for sending the
  // message.
  if (!LookUp<TISourceManager>("hyx.sourcemanager")) return;
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messageManager) return;
  // The top byte is the switch and the lower three are the colour: 0x01102030 covers with {0x10,
  // 0x20, 0x30}, and 0x00102030 sends the same colour with the cover off.
  const BlueScreenColor cover = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
  TVexoSemAutoLock lock;
  TMessageSender(messageManager)
      .SendBlueScreen(uint8_t(output) == 0 ? OUTPUT_MP : OUTPUT_PIP, BLUESCREEN_APPLICATION, cover, (color >> 24) ? 1 : 0);
  CLIENT_CATCH("VexoSetScreenCoverColor")
}

uint8_t VexoGetSyncPolarity(int, uint32_t output) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetSignalSyncStatus");
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return 0;
  const EOutputType path = uint8_t(output) == 0 ? OUTPUT_MP : OUTPUT_PIP;
  TIDevice* device = sourceManager->GetOuputDevice(path);
  // 0 is also the answer for a missing manager or device, so a caller cannot tell those cases from
  // a polarity of 0.
  return device ? device->GetSignalSyncPolarity(path) : 0;
  CLIENT_CATCH_RETURN("VexoGetSyncPolarity", 0)
}

void VexoSetVeltraModeDetectFun(TFetchMpegFormat fetch, uint32_t output) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetVeltraModeDetectFun");
  // A null function is ignored, so a function once installed cannot be removed through this entry.
  if (!fetch) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TIDevice* device = sourceManager->GetOuputDevice(uint8_t(output) == 0 ? OUTPUT_MP : OUTPUT_PIP);
  // The function is installed only while the chosen output shows the MPEG device, so a caller has
  // to select that source first.
  if (!device || device->GetDeviceID() != DEVICE_MPEG) return;
  if (TIDeviceMPEG* mpeg = LookUp<TIDeviceMPEG>("hyx.device.mpeg")) mpeg->SetMPEGModeDetectFun(fetch);
  CLIENT_CATCH("VexoSetVeltraModeDetectFun")
}
