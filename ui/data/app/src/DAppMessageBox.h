// The message-box data set (slot "DataMessageBox", 1 item): the message for the current signal
// error, the offers to tune the emergency-warning or the event-relay channel, the temporary
// services, the date of a scheduled software download, and the user's answers.
#pragma once

#include <cstdint>

#include "app_globals.h"
#include "pelo_data/DMessageBox.h"

class DAppMessageBox : public DMessageBox, public peloapp::SpecialService {
 public:
  explicit DAppMessageBox(peloxx::IDataSlot* slot);

  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

  // Reads the temporary-service list before its message is shown.
  void SetSpecialService() override;

  // The application's list holds at most this many channels.
  static constexpr int kMaxTempServices = 27;

 private:
  int tempServiceCount_ = 0;
  int userSet_ = 0;
  uint16_t tempServices_[kMaxTempServices] = {};
  char text_[256] = {};
};
