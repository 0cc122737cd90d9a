// The main window's picture settings: picture mode, colour, colour temperature and the picture
// adjustments applied through the display layer.
