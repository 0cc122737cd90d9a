// The microcontroller link for the record-import fuzz target: hotel mode's fakes send the power-on
// mode through it; nothing is attached.
#include "InOut.h"

extern "C" int InOut_Ioctl(unsigned int, void*) { return 0; }
