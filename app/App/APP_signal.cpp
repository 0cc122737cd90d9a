// The main window's signal formats: the format of the incoming signal and the modes it allows.
