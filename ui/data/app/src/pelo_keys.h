// The steps of Pelo_HandleEvent that the main loop's test codes and the data sets reach.
#pragma once

// Acts on the test codes (power mode 5, mail notices, the microcontroller read test, MAC update,
// channel preset, the contrast report, message types 0x2004NN) before the event goes on. 0.
int Pelo_TestCommand(unsigned int code);
// The code, or 0x3fff01 when the stand-by service modes or false power-off drop it.
unsigned int Pelo_CheckServiceCommand(unsigned int code);
// Closes the UI and hands the key back to the data-broadcast browser when the open screen lets it.
void Pelo_SuperKeyMenu_SetKeyToBML(unsigned int key);
