// The main window's background supervision thread: the periodic checks of the current source,
// the signal and the picture, and its orderly stop.
