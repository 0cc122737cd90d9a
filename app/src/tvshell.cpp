// tvshell <board description>: the main program of the set.
#include "tvshell_main.h"

int main(int argc, char** argv) { return tvshell::Main(argc, argv); }
