// A command a control passes on to the session of its form (the OK or right of a filled-in field),
// so the form's scripts and the next control see it as if the user had pressed the key.
#pragma once

#include "pelo/interfaces.h"

namespace peloxx {

// Nothing without a form or a session.
inline void SendToSession(IForm* form, ControlCommand command) {
  ISession* session = form ? form->GetSession() : nullptr;
  if (session) session->Command(command);
}

}  // namespace peloxx
