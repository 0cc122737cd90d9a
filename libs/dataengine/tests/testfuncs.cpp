// Presentation functions for the data engine's tests, loaded by name.
#include <cstdint>

extern "C" {

int testfuncs_calls = 0;
intptr_t testfuncs_value = 0;
intptr_t testfuncs_size = 0;
int testfuncs_other_calls = 0;

void present_value(intptr_t value, intptr_t size) {
  testfuncs_calls++;
  testfuncs_value = value;
  testfuncs_size = size;
}

void present_other(intptr_t, intptr_t) { testfuncs_other_calls++; }
}
