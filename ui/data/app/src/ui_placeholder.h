// The user control the application's factory hands out until the programme guide's grid is
// built: it answers every call and does nothing.
#pragma once

#include "pelo/interfaces.h"

namespace peloapp {
peloxx::IUserControl* NewPlaceholderControl();
}
