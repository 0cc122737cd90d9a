/*
 * Passes the command line to splashset_Main and returns its result.
 */
#include "splashset/splashset.h"

int main(int argc, char** argv) { return splashset_Main(argc, argv); }
