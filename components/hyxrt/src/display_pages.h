// How the display functions reach a page of registers: the hyx forms by linear page (converted
// register by register), the kd forms by a logical page selected first.
#pragma once

#include <stdint.h>

#include "hyxrt/hyx_conn.h"

namespace hyxrt {

class RegPage {
 public:
  static RegPage Linear(uint32_t linear) { return RegPage(true, linear); }
  static RegPage Logical(uint8_t logical) { return RegPage(false, logical); }

  // Selects the logical page (kd forms); the linear forms select per access.
  void Select() const {
    if (!linear_) kdSetVyroLogicalPage(uint8_t(page_));
  }
  uint8_t Read(uint8_t reg) const { return linear_ ? hyxReadReg(page_, reg) : kdReadLogicalReg(reg); }
  void Write(uint8_t reg, uint8_t value) const {
    if (linear_) hyxWriteReg(page_, reg, value);
    else kdWriteLogicalReg(reg, value);
  }
  void Mask(uint8_t reg, uint8_t mask, uint8_t value) const {
    if (linear_) hyxWriteMask(page_, reg, mask, value);
    else kdWriteLogicalMask(reg, mask, value);
  }
  void Bit(uint8_t reg, uint8_t bits, bool on) const { Mask(reg, bits, on ? 0xFF : 0x00); }
  bool ReadBit(uint8_t reg, uint8_t bits) const { return (Read(reg) & bits) != 0; }
  // Low byte at `reg`, high byte at reg + 1.
  uint16_t Word(uint8_t reg) const { return uint16_t(Read(uint8_t(reg + 1)) << 8 | Read(reg)); }
  void SetWord(uint8_t reg, uint16_t value) const {
    Write(reg, uint8_t(value));
    Write(uint8_t(reg + 1), uint8_t(value >> 8));
  }
  bool linear() const { return linear_; }

 private:
  RegPage(bool linear, uint32_t page) : linear_(linear), page_(page) {}
  bool linear_;
  uint32_t page_;
};

}  // namespace hyxrt
