// A stand-in left behind after its owner was linked: the program takes it and never the library's.
extern "C" int StandinProbeAnswer(void) { return 0; }
