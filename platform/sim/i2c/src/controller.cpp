// The I2C master controllers: the step machine, the busy and stuck states, and the decoder of the
// lines in software control.
#include "sim/i2c_controller.h"

#include <cstdio>
#include <mutex>

#include "sim/irq.h"
#include "sim/regbus.h"

namespace sim {

namespace {

// Turns byte writes to a simulated controller's registers into START, send, receive and STOP calls
// on an I2cBus. Two paths lead to that bus: Step runs a whole action for one control write, while
// LineWrite feeds the driven SCL and SDA levels to an edge decoder that makes the same calls bit
// by bit. Both share one mutex, the stuck flag and the collision counter, but each keeps its own
// open-message flag and its own log. A finished step goes through Complete, which sets status bits
// and raises the interrupt until the done bit is cleared.
enum : uint32_t {
  kControl = 0x00,
  kAddress = 0x04,
  kData = 0x08,
  kStatus = 0x0C,
  kDividerLow = 0x10,
  kDividerHigh = 0x11,
  kLine = 0x14,
  kBusy = 0x18,
  kTiming = 0x1C,
};

// Bits of four registers share this enum, so a value has meaning only with its register: 0x08 is
// NEXT in control, data not acknowledged in status, the SCL level in line and busy in busy.
enum : uint8_t {
  kEnable = 0x01,
  kStartBit = 0x02,
  kStopBit = 0x04,
  kNextBit = 0x08,
  kDone = 0x01,
  kAddressNack = 0x04,
  kDataNack = 0x08,
  kLineSoft = 0x01,
  kLineScl = 0x02,
  kLineSda = 0x04,
  kLineSclIn = 0x08,
  kLineSdaIn = 0x10,
  kBusyBit = 0x08,
};

// Where the line decoder is within a message.
enum class Phase { kIdle, kAddress, kWriteByte, kSlaveAck, kReadByte, kMasterAck, kWaitStop };

std::string Hex(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

class I2cControllerModel::Impl : public RegisterBlock {
 public:
  explicit Impl(unsigned bus)
      : RegisterBlock("i2c" + std::to_string(bus), kI2cControllerPhys[bus], kI2cControllerSize),
        bus_(*I2cBusAt(bus)),
        irq_(kI2cControllerIrq[bus]) {}
  ~Impl() override {
    Detach();
    std::lock_guard<std::mutex> lock(mutex_);
    SetLevel(false);
  }

  // --- registers ---

  uint32_t BusRead(uint32_t offset, unsigned width) override {
    // Taken here once for the whole access; ReadByte, WriteByte and the helpers below them expect
    // it to be held already.
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t value = 0;
    for (unsigned i = 0; i < width && offset + i < kI2cControllerSize; i++)
      value |= uint32_t(ReadByte(offset + i)) << (8 * i);
    return value;
  }

  void BusWrite(uint32_t offset, unsigned width, uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes take effect one after another from the lowest offset. A 16-bit write of 0x1234 at 0x10
    // stores 0x34 as the low divider byte and 0x12 as the high one.
    for (unsigned i = 0; i < width && offset + i < kI2cControllerSize; i++)
      WriteByte(offset + i, uint8_t(value >> (8 * i)));
  }

  uint8_t ReadByte(uint32_t reg) {
    switch (reg) {
      case kControl: return control_;
      case kStatus: return status_;
      case kLine: return uint8_t(line_ | (SclLine() ? kLineSclIn : 0) | (SdaLine() ? kLineSdaIn : 0));
      case kBusy: return uint8_t(busy_other_ | (Busy() ? kBusyBit : 0));
      default: return uint8_t(Load(reg, 1));
    }
  }

  void WriteByte(uint32_t reg, uint8_t v) {
    switch (reg) {
      case kControl: {
        // Updated before the step runs, so writing 0x03 both enables the controller and starts a
        // message. The action bits are dropped and never read back.
        control_ = uint8_t(v & ~(kStartBit | kStopBit | kNextBit));
        Store(kControl, 1, control_);
        if (v & kStartBit) Step(kStartBit);
        else if (v & kNextBit) Step(kNextBit);
        else if (v & kStopBit) Step(kStopBit);
        return;
      }
      case kStatus:
        // Write-one-to-clear: with status 0x05, writing 0x01 leaves 0x04 and lowers the line,
        // while writing 0x04 leaves 0x01 and the line stays up.
        status_ = uint8_t(status_ & ~v);
        Store(kStatus, 1, status_);
        SetLevel((status_ & kDone) != 0);
        return;
      case kLine: LineWrite(v); return;
      case kBusy:
        busy_other_ = uint8_t(v & ~kBusyBit);
        // Abandons an open message without completing a step, so no status bit or interrupt
        // results.
        if (!(v & kBusyBit) && !stuck_ && holding_) {
          bus_.Stop();
          holding_ = false;
          StepToken("(abandoned)");
          FlushSteps();
        }
        return;
      default: Store(reg, 1, v); return;
    }
  }

  bool Busy() const { return holding_ || stuck_; }

  // --- the step machine ---

  void Step(uint8_t action) {
    // Counted before the enable and stuck checks, so ignored steps are included.
    steps_++;
    if (soft_) collisions_++;
    if (!(control_ & kEnable)) return;
    // The injected fault is used up by the first step with the controller enabled. It returns
    // without Complete, so the driver sees busy but neither a done bit nor an interrupt.
    if (stuck_next_) {
      stuck_next_ = false;
      stuck_ = true;
      return;
    }
    if (stuck_) return;
    // Errors are added to the done bit: a refused address ends as 0x05, a refused data byte as
    // 0x09.
    uint8_t status = kDone;
    uint8_t data = uint8_t(Load(kData, 1));
    if (action == kStartBit) {
      const uint8_t address = uint8_t(Load(kAddress, 1));
      // A START inside an open message is a repeated one; no STOP is sent to the bus before it.
      StepToken(holding_ ? "Sr" : "S");
      reading_ = (address & 1) != 0;
      holding_ = true;
      const bool ack = bus_.Start(address);
      StepToken(Hex(address) + (ack ? " A" : " N"));
      if (!ack) status |= kAddressNack;
      else DataStep(&data, &status);
    } else if (action == kNextBit) {
      // With no message open the bus is not touched and the step still completes, as 0x09.
      if (!holding_) status |= kDataNack;
      else DataStep(&data, &status);
    } else if (holding_) {  // a STOP with no message open puts nothing on the lines
      // holding_ is cleared below even when the STOP reports a refusal, which keeps the error
      // branch after it from stopping the bus twice.
      if (!bus_.Stop()) status |= kDataNack;
      holding_ = false;
      StepToken("P");
      FlushSteps();
    }
    if ((status & (kAddressNack | kDataNack)) && holding_) {
      bus_.Stop();  // the controller ends an unacknowledged message itself
      holding_ = false;
      StepToken("P");
      FlushSteps();
    }
    // A received byte replaces the register's value; after a send or a refused address it is
    // unchanged.
    Store(kData, 1, data);
    Complete(status);
  }

  void DataStep(uint8_t* data, uint8_t* status) {
    if (reading_) {
      *data = bus_.Receive();
      StepToken(Hex(*data));
    } else {
      const bool ack = bus_.Send(*data);
      StepToken(Hex(*data) + (ack ? " A" : " N"));
      if (!ack) *status |= kDataNack;
    }
  }

  void StepToken(const std::string& t) {
    if (!step_tokens_.empty()) step_tokens_ += ' ';
    step_tokens_ += t;
  }
  void FlushSteps() {
    step_log_.push_back(step_tokens_);
    step_tokens_.clear();
  }

  // While steps are held, their bits gather in held_status_: 0x01 followed by 0x09 is released as
  // a single 0x09.
  void Complete(uint8_t status) {
    if (hold_) {
      held_ = true;
      held_status_ = uint8_t(held_status_ | status);
      return;
    }
    status_ = uint8_t(status_ | status);
    Store(kStatus, 1, status_);
    SetLevel((status_ & kDone) != 0);
  }

  // Passes only changes of level to the interrupt controller; level_ remembers the last one sent.
  void SetLevel(bool level) {
    if (level == level_) return;
    level_ = level;
    Irqs().SetLevel(irq_, level);
  }

  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    // hold_ must be cleared before Complete is called below, or the released status would be held
    // again.
    hold_ = hold;
    if (!hold && held_) {
      held_ = false;
      const uint8_t s = held_status_;
      held_status_ = 0;
      Complete(s);
    }
  }

  // --- software control: the line decoder ---

  bool SdaLine() const { return sda_master_ && sda_device_; }
  // No device stretches the clock: SCL is as the master drives it, high under the controller.
  bool SclLine() const { return !soft_ || scl_; }

  void LineWrite(uint8_t v) {
    const bool soft = (v & kLineSoft) != 0;
    if (soft && !soft_) {
      if (holding_) collisions_++;
      soft_ = true;
      // The first software write is compared with idle high lines. A first write of 0x03 (SCL
      // high, SDA low) therefore decodes as a START, while 0x01 drops SCL first and gives none.
      scl_ = true;  // the lines were idle under the controller
      sda_master_ = true;
      sda_device_ = true;
    }
    line_ = uint8_t(v & (kLineSoft | kLineScl | kLineSda));
    Store(kLine, 1, line_);
    if (!soft) {
      if (soft_) {
        soft_ = false;
        sda_device_ = true;
        // Leaving software control logs an unfinished sequence as it stands, without a "P".
        if (!tokens_.empty()) FlushTokens();
      }
      return;
    }
    const bool scl = (v & kLineScl) != 0;
    const bool sda = (v & kLineSda) != 0;
    // scl_ is already low when SdaChange runs after a fall, and still low when it runs before a
    // rise, so a write that moves both lines makes no START or STOP.
    if (scl != scl_ && !scl) SclFall();
    if (sda != sda_master_) SdaChange(sda);
    if (scl != scl_ && scl) SclRise();
  }

  void SdaChange(bool sda) {
    const bool before = SdaLine();
    sda_master_ = sda;
    const bool after = SdaLine();
    // Compares the combined line: while a device holds SDA low, the master's changes make no edge.
    if (!scl_ || before == after) return;
    if (!after) {  // START
      Token(phase_ == Phase::kIdle ? "S" : "Sr");
      // Taken in whatever phase the decoder is, so a START in mid-byte discards the bits gathered
      // so far.
      phase_ = Phase::kAddress;
      bits_ = 0;
      shift_ = 0;
      sda_device_ = true;
    } else {  // STOP
      Token("P");
      // Needs a decoded address first. A bare STOP still logs "P" and frees a stuck bus, but does
      // not reach the devices.
      if (wire_open_) bus_.Stop();
      wire_open_ = false;
      if (stuck_) stuck_ = false;  // the bus is free again
      phase_ = Phase::kIdle;
      sda_device_ = true;
      FlushTokens();
    }
  }

  void SclRise() {
    scl_ = true;
    const bool bit = SdaLine();
    switch (phase_) {
      case Phase::kAddress:
      case Phase::kWriteByte:
        if (bits_ < 8) {
          // Most significant bit first: 1, 0, 1 and then five zeros give 0xA0.
          shift_ = uint8_t(shift_ << 1 | (bit ? 1 : 0));
          bits_++;
        }
        break;
      case Phase::kReadByte:
        if (bits_ < 8) bits_++;
        break;
      case Phase::kSlaveAck:
      case Phase::kMasterAck:
        if (!ack_clocked_) {
          ack_clocked_ = true;
          // Samples the combined line, so this serves the device's acknowledge after a written
          // byte and the master's after a read one.
          ack_low_ = !bit;
          Token(ack_low_ ? "A" : "N");
        }
        break;
      default: break;
    }
  }

  void SclFall() {
    scl_ = false;
    switch (phase_) {
      case Phase::kAddress:
      case Phase::kWriteByte:
        // The fall right after a START finds bits_ at 0 and does nothing. The byte goes to the bus
        // on the fall after its eighth bit, so the answer is on SDA before the ninth clock rises.
        if (bits_ == 8) {
          Token(Hex(shift_));
          bool ack;
          if (phase_ == Phase::kAddress) {
            ack = bus_.Start(shift_);
            // Set even when the address is refused, so that the closing STOP is still passed to
            // the bus.
            wire_open_ = true;
            wire_reading_ = (shift_ & 1) != 0;
          } else {
            ack = bus_.Send(shift_);
          }
          device_acked_ = ack;
          sda_device_ = !ack;
          phase_ = Phase::kSlaveAck;
          ack_clocked_ = false;
        }
        break;
      case Phase::kSlaveAck:
        if (!ack_clocked_) break;
        sda_device_ = true;
        if (wire_reading_) {
          if (device_acked_) NextReadByte();
          else phase_ = Phase::kWaitStop;  // nobody drives the data
        } else {  // the master may go on clocking bytes out, answered or not
          phase_ = Phase::kWriteByte;
          bits_ = 0;
          shift_ = 0;
        }
        break;
      case Phase::kReadByte:
        if (bits_ < 8) {
          // Bit 7 was put out by NextReadByte, so after one clock bits_ is 1 and bit 6 follows.
          // For 0x55 the line shows 0, then 1.
          sda_device_ = ((read_byte_ >> (7 - bits_)) & 1) != 0;
        } else {
          Token(Hex(read_byte_));
          sda_device_ = true;  // the master acknowledges
          phase_ = Phase::kMasterAck;
          ack_clocked_ = false;
        }
        break;
      case Phase::kMasterAck:
        if (!ack_clocked_) break;
        // A master's "N" fetches no further byte; clocks are then ignored until a START or STOP.
        if (ack_low_) NextReadByte();
        else phase_ = Phase::kWaitStop;
        break;
      default: break;
    }
  }

  // Fetches the whole byte while SCL is low and drives its top bit at once, ready for the next
  // rise.
  void NextReadByte() {
    read_byte_ = bus_.Receive();
    bits_ = 0;
    phase_ = Phase::kReadByte;
    sda_device_ = (read_byte_ & 0x80) != 0;
  }

  void Token(const std::string& t) {
    if (!tokens_.empty()) tokens_ += ' ';
    tokens_ += t;
  }
  void FlushTokens() {
    log_.push_back(tokens_);
    tokens_.clear();
  }

  // Ends a message open on either path before its flags are cleared, so the bus is not left inside
  // it. bits_ and shift_ can keep old values because the next START zeroes them.
  void ResetState() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holding_ || wire_open_) bus_.Stop();
    control_ = status_ = line_ = busy_other_ = 0;
    for (uint32_t r = 0; r < kI2cControllerSize; r++) Store(r, 1, 0);
    holding_ = reading_ = stuck_ = stuck_next_ = hold_ = held_ = false;
    held_status_ = 0;
    soft_ = false;
    scl_ = sda_master_ = sda_device_ = true;
    phase_ = Phase::kIdle;
    wire_open_ = false;
    tokens_.clear();
    log_.clear();
    step_tokens_.clear();
    step_log_.clear();
    collisions_ = steps_ = 0;
    SetLevel(false);
  }

  // Not recursive: BusRead, BusWrite, Hold and ResetState lock it themselves and must not be
  // called with it held.
  std::mutex mutex_;
  I2cBus& bus_;
  const int irq_;
  bool level_ = false;
  // step machine
  uint8_t control_ = 0, status_ = 0, busy_other_ = 0;
  bool holding_ = false, reading_ = false;
  bool stuck_ = false, stuck_next_ = false;
  bool hold_ = false, held_ = false;
  uint8_t held_status_ = 0;
  uint64_t steps_ = 0, collisions_ = 0;
  // line decoder
  uint8_t line_ = 0;
  bool soft_ = false;
  bool scl_ = true, sda_master_ = true, sda_device_ = true;
  Phase phase_ = Phase::kIdle;
  int bits_ = 0;
  uint8_t shift_ = 0, read_byte_ = 0;
  // device_acked_ is the device's own answer, ack_low_ the level seen on SDA, which the master can
  // also pull low.
  bool ack_clocked_ = false, ack_low_ = false, device_acked_ = false;
  bool wire_open_ = false, wire_reading_ = false;
  std::string tokens_;
  std::vector<std::string> log_;
  std::string step_tokens_;
  std::vector<std::string> step_log_;
};

// A bus number out of range falls back to bus 0, as in I2cController.
I2cControllerModel::I2cControllerModel(unsigned bus) : impl_(new Impl(bus < I2cBus::kBuses ? bus : 0)) {}
I2cControllerModel::~I2cControllerModel() = default;

bool I2cControllerModel::Attach() { return impl_->Attach(); }
void I2cControllerModel::Detach() { impl_->Detach(); }
bool I2cControllerModel::Attached() { return impl_->attached(); }
void I2cControllerModel::Reset() { impl_->ResetState(); }

// Returns a copy made under the lock. A sequence still waiting for its STOP is in tokens_ and does
// not appear.
std::vector<std::string> I2cControllerModel::LineLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->log_;
}
void I2cControllerModel::ClearLineLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->log_.clear();
}
std::vector<std::string> I2cControllerModel::StepLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->step_log_;
}
void I2cControllerModel::ClearStepLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->step_log_.clear();
}
// Only arms the fault; Stuck() stays false until an enabled step meets it.
void I2cControllerModel::InjectStuck() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->stuck_next_ = true;
}
bool I2cControllerModel::Stuck() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->stuck_;
}
void I2cControllerModel::HoldSteps(bool hold) { impl_->Hold(hold); }
uint64_t I2cControllerModel::Collisions() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->collisions_;
}
uint64_t I2cControllerModel::Steps() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->steps_;
}
uint16_t I2cControllerModel::Divider() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return uint16_t(impl_->Load(kDividerLow, 1) | impl_->Load(kDividerHigh, 1) << 8);
}
uint8_t I2cControllerModel::Timing() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return uint8_t(impl_->Load(kTiming, 1));
}
bool I2cControllerModel::Enabled() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return (impl_->control_ & kEnable) != 0;
}

I2cControllerModel& I2cController(unsigned bus) {
  // The first call builds all three, whichever bus is asked for. They are never deleted, so their
  // destructors do not run at program exit.
  static I2cControllerModel* models[I2cBus::kBuses] = {new I2cControllerModel(0), new I2cControllerModel(1),
                                                       new I2cControllerModel(2)};
  return *models[bus < I2cBus::kBuses ? bus : 0];
}

bool AttachI2cControllers() {
  bool ok = true;
  // Attach() stands left of the &&, so a failure on one bus does not keep the later ones from
  // being tried.
  for (unsigned b = 0; b < I2cBus::kBuses; b++) ok = I2cController(b).Attach() && ok;
  return ok;
}

}  // namespace sim
