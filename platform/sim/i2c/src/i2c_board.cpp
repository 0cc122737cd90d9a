// Board start-up of the I2C side: controllers, the front-end chips and their channel map.
#include "sim/i2c_board.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "sim/frontend.h"
#include "sim/hdmi_switch.h"
#include "sim/i2c_controller.h"

namespace sim {

bool AttachBoardI2c(std::string* error) {
  static std::mutex mutex;
  static bool done = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (done) return true;
  if (!AttachI2cControllers()) {
    if (error) *error = "the I2C controller registers are taken";
    return false;
  }
  const char* named = std::getenv("TV_CHANNEL_MAP");
  std::string map = named ? named : "";
  struct stat st;
  if (map.empty() && stat("./Misc/channels.ini", &st) == 0) map = "./Misc/channels.ini";
  if (!map.empty() && !BoardFrontEnd().LoadChannels(map, error)) return false;
  if (!BoardFrontEnd().Attach(I2cBusAt(0))) {
    if (error) *error = "an address of the front-end chips on I2C bus 0 is taken";
    return false;
  }
  // The BTSC sound decoder of the set (0xB6 as its driver writes it): registers only, each reading
  // back what was last written to it.
  static I2cRegisterDevice btsc;
  if (!I2cBusAt(0)->Attach(0xB6 >> 1, &btsc)) {
    if (error) *error = "the BTSC chip's address on I2C bus 0 is taken";
    return false;
  }
  // The HDMI port switch (0x94) and its EDID memory (0x96).
  if (!I2cBusAt(0)->Attach(0x94 >> 1, &BoardHdmiSwitch()) || !I2cBusAt(0)->Attach(0x96 >> 1, &BoardHdmiEdid())) {
    if (error) *error = "the HDMI switch's addresses on I2C bus 0 are taken";
    return false;
  }
  if (!BoardFrontEnd().AttachSetModule(I2cBusAt(1))) {
    if (error) *error = "an address of the set's tuner module on I2C bus 1 is taken";
    return false;
  }
  done = true;
  return true;
}

}  // namespace sim
