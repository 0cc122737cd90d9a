// The main window's audio: sound modes, volume, mute and the audio outputs through the display
// layer.
