// The chip's 16-point luminance curve (page 19), shared by the two contrast-curve algorithms.
#pragma once

#include <stdint.h>

// Packs the sixteen points (each capped at 1023) as ten-bit fields, least significant bit first
// (point i in bits 10i..10i+9, register 16 holding bits 0-7), and writes registers 16-35 of page
// 19 between clearing and setting bit 6 of page 16 register 23, whose other bits are `gate` (the
// caller's last reading of it).
void PQWriteLumaCurve(const uint16_t* values, uint8_t gate);
