// The main window's input sources: the source lists, the current source and switching between
// sources (the tuner's terrestrial and satellite inputs, the video inputs, HDMI, PC), and the
// window predicates the rest of the application asks.
