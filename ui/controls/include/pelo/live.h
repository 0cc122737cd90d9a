// Which forms, sessions and controls exist now. A script may keep a non-owning agent (thisForm,
// thisControl, an agent a method returned) after its object is gone; the agent asks here before
// it touches the object and does nothing when the object it was made for has gone. Each birth
// gets a new serial, so an object born later at the same address is not taken for the old one.
// Objects are born and die on the UI thread.
#pragma once

namespace peloxx {

class LiveObjects {
 public:
  static void Born(const void* object);
  static void Gone(const void* object);
  // The serial of the object's current life; 0 for an object not known here.
  static unsigned long SerialOf(const void* object);
  static bool IsAlive(const void* object, unsigned long serial) {
    return serial != 0 && SerialOf(object) == serial;
  }
};

}  // namespace peloxx
