// The SoundFonts that did not load, in the log.
#pragma once

// Writes a line for each SoundFont that failed to load since the last call,
// with why: MIDI music is silent only when none loads, and each one passed
// over is named.
void LogSoundFontFailures();
