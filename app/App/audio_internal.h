// What the sound service offers its tests beside its header.
#pragma once

namespace appaudio {

// Every mute reason, lip-sync flag, level, digital and analog state back to a fresh program's.
void ResetForTest();

}  // namespace appaudio
