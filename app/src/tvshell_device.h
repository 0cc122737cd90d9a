// The set's devices in tvshell: the display and device layer, started before the UI comes up and
// stopped on the way out.
#pragma once

namespace tvshell {

// Brings the board's I2C side up (on the PC the chip models live in this process; on the set the
// hardware and the bus driver are simply there), then starts the display layer with the panel type
// of the system record. A failure is logged; the program goes on without the devices.
void DeviceStart();

// Once a second on the main thread: the display layer's background service (it saves changed
// settings at most every 11 s), until the toolkit's background thread runs it.
void DeviceTick();

// Writes every changed display-layer settings record; safe before DeviceStart and more than once.
void DeviceStop();

}  // namespace tvshell
