// What the sound output asks of the audio drivers under SDL without going
// through SDL, which runs one audio driver at a time: whether a driver's
// output answers while the device is open on another one, and the ALSA
// library's messages, kept off the error output.
#pragma once
#include <string>

namespace os {

// The drivers that can be asked without opening SDL's device: "pulseaudio"
// (a sound server takes a client) and "alsa" (its default output opens).
bool CanAskSoundDriver(const std::string& driver);
// True when `driver` answers now; asked for at most `ms` milliseconds (a
// server that accepts and never answers does not answer). False for a driver
// that cannot be asked, or whose library is missing.
bool SoundDriverAnswers(const std::string& driver, int ms);

// Sends the ALSA library's messages to the program instead of the error
// output, where a missing server or card would print lines every time the
// output is looked for. Does nothing when the library is not there.
void KeepAlsaMessages();
// The first message the ALSA library gave, once (then empty for the rest of
// the run): the log gets one line, not a line per attempt.
std::string TakeAlsaMessage();

}  // namespace os
