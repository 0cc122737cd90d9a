// i2cprobe: address probes over the whole 8-bit address range of one bus.
#include "i2cprobe.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "busctl.h"
#include "kshim/devcall.h"

int I2cProbeMain(int argc, char** argv) {
  const char* node = nullptr;
  if (argc == 2) {
    if (std::strcmp(argv[1], "1") == 0) node = "/dev/i2c-0";
    else if (std::strcmp(argv[1], "2") == 0) node = "/dev/i2c-1";
    else printf("[ERROR]: Wrong index for i2c.");
  }
  if (!node) {
    printf("%s [1|2]\n", argv[0]);
    return -1;
  }
  const int fd = DevOpen(node, O_RDWR);
  if (fd < 0) {
    printf("open Device failed!!!! ret=%d\n", -1);
    return -1;
  }
  std::vector<unsigned> answered;
  for (unsigned a = 0; a < 256; a++) {
    // Odd: the read control; even: the write control. Both address the device and nothing else:
    // writing a data byte to every address could change whatever chip sits there.
    I2cTransfer t = {};
    t.address = uint8_t(a >> 1);
    if (DevIoctl(fd, (a & 1) ? I2C_DREAD : I2C_DWRITE, &t) >= 0) answered.push_back(a);
  }
  DevClose(fd);
  if (answered.empty()) {
    printf("\n######### No iic port available #####");
    return 0;
  }
  printf("\n-----------------------------------------\n");
  printf("\tActive iic port: \n");
  printf("-----------------------------------------\n");
  if (answered.size() > 100) {
    printf("The HW path is not ready.\n");
  } else {
    for (size_t i = 0; i < answered.size(); i++) {
      const unsigned a = answered[i];
      if (a & 1) {
        printf("%#4x(r)  \n", a);
      } else {
        printf("%#4x(w)  ", a);
        if (!(i + 1 < answered.size() && answered[i + 1] == a + 1)) printf("\n");
      }
    }
  }
  printf("-----------------------------------------\n");
  return 0;
}
