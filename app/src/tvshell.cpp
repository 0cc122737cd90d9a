// tvshell <board description>: the main program of the set.
#include "tvshell_main.h"

int main(int argc, char** argv) { tvshell::Main(argc, argv); }
