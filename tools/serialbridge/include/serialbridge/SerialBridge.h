// serialbridge: the microcontroller's serial line on local datagram sockets.
//
//   serialbridge <rs232 device> <baudrate> <gui socket> <cmd socket> <listen socket>
//
// Datagrams that arrive on the listening socket are framed and sent on the serial line one at a
// time, each retried until the microcontroller acknowledges it. Frames from the microcontroller are
// checked: replies go to the command socket, events (once a client has sent {0x7D, 1}) to the GUI
// socket. A {0x7D, 2} frame from the microcontroller ends the bridge.
#pragma once

// Runs the bridge; returns the program's exit status (0 after a normal end, also after a stop).
int SerialBridge_Main(int argc, char** argv);

// Asks the running bridge to end as after the microcontroller's end frame: its socket side is
// joined, its socket file removed and the serial line's settings restored before SerialBridge_Main
// returns. Safe in a signal handler; a stop asked for before the bridge runs ends it at its start.
void SerialBridge_Stop(void);
