// The main window's video signal status: the signal state of the current source as the display
// layer reports it, and its changes handed to the main loop.
