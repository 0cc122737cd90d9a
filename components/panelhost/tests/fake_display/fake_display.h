// The test-only control of the fake libDisplay.so that the display client's tests load in place of
// the real one (same file name and class ids, found first through TV_COMPONENT_PATH). Its
// components journal every call they receive ("sourcemanager SetOutputDevice 0 0x10005", with
// whether the caller held the display lock) and answer as the test scripts them:
//
//   hyx.hxdhandler          the real attribute-database handler, wrapped and journaled
//   hyx.sourcemanager       devices per output, chosen by the channel given to SetOutputDevice
//   hyx.device.<name>       parvo, hdmi, hdscaler, pcscaler, mpeg, muxmp, muxpp (signal, polarity)
//   hyx.custom.chip         VEXOReset and the clock resets
//   hyx.quality.<item>      every item answers TIPQDynam
//   hyx.audio               TIAudioUlbi (first) and TIAudioProject
//   hyx.vbi                 the line switch and its slicers vbicc, vbittx, vbivps (scripted data)
//   hyx.image               the image controller: image mode per output with the custom window it
//                           was given, read again on ChangeImageStyle; buffers at fixed addresses
//
// and the library exports kdPQSetPQCallback and kdPQMVSetAttr. The test reaches the control
// through the exported FakeDisplayControl of the same loaded file.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "display/custom.h"
#include "display/quality.h"

struct FakeCall {
  std::string text;
  bool locked;  // the caller held the display lock
};

class TIFakeDisplay {
 public:
  // Forgets the journal and every script; devices go back to no signal.
  virtual void Reset() = 0;
  virtual std::vector<FakeCall> Calls() = 0;
  virtual std::vector<std::string> Journal() = 0;  // the texts only
  virtual void ClearJournal() = 0;
  // Called (on the caller's thread) with each journaled text, after it was journaled.
  virtual void OnCall(std::function<void(const std::string&)> hook) = 0;

  // A missing module ("hyx.audio", "hyx.quality.dci", "hyx.device.mpeg", ...) fails its
  // activation (a top-level module) or is not made by its container (a sub-module).
  virtual void SetMissing(const std::string& module, bool missing) = 0;
  // The journaled call whose text starts with `prefix` throws a std::runtime_error.
  virtual void SetThrowing(const std::string& prefix) = 0;

  // What a device reports ("mpeg", "parvo", ...).
  virtual void SetSignal(const std::string& device, uint32_t signal) = 0;
  virtual void SetSyncPolarity(const std::string& device, uint8_t polarity) = 0;
  // What the source manager shows on an output: a device name, or "" for none.
  virtual void SetOutput(uint32_t output, const std::string& device) = 0;
  // The value the audio driver's GetAttr and ProjGetAttr give.
  virtual void SetAudioValue(uint32_t value) = 0;

  // The record kdPQSetPQCallback received last (nulls before).
  virtual TPQCallback PQCallback() = 0;

  // The channel a device's GetChannel gives (0 unless set).
  virtual void SetChannel(const std::string& device, uint32_t channel) = 0;
  // The display-information record (two entries, zeroed by Reset) the source manager publishes,
  // or none after SetDisplayInfoPublished(false).
  virtual _tagDisplayInfo* DisplayInfo() = 0;
  virtual void SetDisplayInfoPublished(bool published) = 0;
  // What GetShareMemUpdate answers (journaled with its wait) until set again; 0 after Reset.
  virtual void SetDisplayInfoUpdate(uint32_t code) = 0;
  // What a slicer of "hyx.vbi" ("vbicc", "vbittx", "vbivps") stores on Check (up to the
  // capacity it is given); nothing after Reset.
  virtual void SetSlicerData(const std::string& slicer, const std::vector<uint8_t>& data) = 0;
  // The WSS decoder of a device ("parvo", "hdscaler"): its three bytes and its answer. A device
  // has no decoder until this is called (and after Reset).
  virtual void SetWSSData(const std::string& device, const std::vector<uint8_t>& bytes, uint8_t result) = 0;

 protected:
  ~TIFakeDisplay() = default;
};

extern "C" TIFakeDisplay* FakeDisplayControl();
