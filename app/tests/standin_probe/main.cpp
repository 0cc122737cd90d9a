// A program whose stand-in shadows a linked library: the stand-in check must name it.
extern "C" int StandinProbeAnswer(void);

int main() { return StandinProbeAnswer(); }
