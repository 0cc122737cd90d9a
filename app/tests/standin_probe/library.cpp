// The real owner of a call, linked as a library.
extern "C" int StandinProbeAnswer(void) { return 42; }
