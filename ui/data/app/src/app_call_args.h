// How the recording fake and the logging stand-ins write the arguments of an application call:
// numbers in decimal, a text by its length only (a PIN must never reach a log or a record of the
// calls), any other pointer as & or null (what it points at may not be written yet).
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

namespace peloapp {

template <class T>
std::string CallArgument(T value) {
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return value ? "<text " + std::to_string(std::strlen(value)) + ">" : "null";
  } else if constexpr (std::is_pointer_v<T>) {
    return value ? "&" : "null";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else {
    return std::to_string(static_cast<unsigned long long>(value));
  }
}

// "a, b, c" of the arguments, in order.
template <class... T>
std::string CallArguments(T... values) {
  std::string text;
  ((text += (text.empty() ? "" : ", ") + CallArgument(values)), ...);
  return text;
}

}  // namespace peloapp

#define APP_CALL_UNPAREN(...) __VA_ARGS__
