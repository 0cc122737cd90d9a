// slaveload: loads an image into a slave CPU's memory and starts it (bring-up).
#include "slaveload/slaveload.h"

int main(int argc, char** argv) { return SlaveLoadMain(argc, argv, stdout); }
