// The main window's covers and still pictures: the screen covers shown over the video and the still
// images loaded from files.
