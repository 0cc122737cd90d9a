/*
 * Hands the command line to mculed_main and returns its status.
 */
#include "mculed/mculed.h"

int main(int argc, char** argv) { return mculed_main(argc, argv); }
