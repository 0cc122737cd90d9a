// mculed: sends one LED command, or the LED command followed by power off, straight to the
// microcontroller over its serial line (without serialbridge), and decodes the answers on a receive
// thread.
//
// A packet is 8 bytes: 0xFF, the message code (bits 0-6), bits 24-31, 16-23 and 8-15 of the
// parameter, the length byte 5, the checksum (two's complement of the sum of bytes 1-5), 0xFE.
// Codes sent: 0x2F set LED (parameter = LED value << 24), 0x01 power off. Answers (bit 7 set):
// 0x71 acknowledge, 0x72 negative acknowledge, 0x73 acknowledge with a parameter (bytes 2-5).
#pragma once

#include <cstdint>

#define UARTPACKET_LENGTH 8

#define MCU_MSG_SET_LED 0x2F
#define MCU_MSG_POWER_OFF 0x01
#define MCU_MSG_ACK 0x71
#define MCU_MSG_NACK 0x72
#define MCU_MSG_ACK_PARA 0x73

// Reply state bits.
#define MCU_REPLY_ACK_PARA 0x80000000u
#define MCU_REPLY_ACK 0x40000000u
#define MCU_REPLY_NACK 0x20000000u
#define MCU_REPLY_HANDLED 0x10000000u

// The packet for a code and parameter.
void BuildPacket(uint8_t code, uint32_t parameter, uint8_t out[UARTPACKET_LENGTH]);
uint8_t CheckSumCalc(const uint8_t* bytes, int n);
// Checks a received packet's frame and checksum (0, or -1 with the message printed).
int CheckUartData(const uint8_t* packet, int n);
// Decodes one received packet into the reply state; returns the code handled, or -1.
int ParseUARTData(const uint8_t* packet, int n);
// The reply state and the parameter of the last acknowledgement with a parameter.
uint32_t ReplyState();
uint32_t ReplyParameter();

// The program: `mculed` VALUE. 0 on success.
int mculed_main(int argc, char** argv);
