// Recording fakes of the channel layer for the core's test programs (see ttk_chanmod_fakes.cpp).
// They answer from ttkfake::Scripted() and record into ttkfake::Calls(); the header only names them.
#pragma once

#include "ttk_fakes.h"
