// What the sound output asks of the audio drivers under SDL without going
// through SDL, which runs one audio driver at a time: whether a driver's
// output answers while the device is open on another one, and the sound
// libraries' messages, kept off the error output.
#pragma once
#include <string>
#include <vector>

namespace os {

// The drivers that can be asked without opening SDL's device: "pulseaudio"
// (a sound server takes a client) and "alsa" (its default output opens).
bool CanAskSoundDriver(const std::string& driver);
// The desktop's sound server among them ("pulseaudio", which PipeWire's
// server speaks too): where the output belongs when it answers.
bool IsSoundServer(const std::string& driver);
// True when `driver` answers now; asked for at most `ms` milliseconds (a
// server that accepts and never answers does not answer). False for a driver
// that cannot be asked, or whose library is missing.
bool SoundDriverAnswers(const std::string& driver, int ms);

// Sends the ALSA library's messages to the program instead of the error
// output, where a missing server or card would print lines every time the
// output is looked for. Does nothing when the library is not there. Only its
// first message of the run is kept: the log gets one line, not a line per
// attempt.
void KeepAlsaMessages();

// The sound libraries' messages, kept off the error output for the log: the
// ALSA library's first, the lines SDL's ALSA driver writes itself (its
// output gone), GLib's log of the libraries FluidSynth loads. Each is kept
// until taken (a few at most wait).
void KeepSoundLibraryMessage(std::string message);
std::vector<std::string> TakeSoundLibraryMessages();

}  // namespace os
