// The main window's aspect: the screen size and aspect modes of the current source and signal.
