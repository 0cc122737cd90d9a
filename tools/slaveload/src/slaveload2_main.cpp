// slaveload2: loads the decoder firmware into the second CPU and starts it.
#include "slaveload/slaveload.h"

int main(int argc, char** argv) { return SlaveLoad2Main(argc, argv, stdout); }
