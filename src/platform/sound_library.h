// What the libraries under the sound output say, kept off the error output
// and told here, on the audio device's thread, for the log: the ALSA
// library's first message of the run (it writes a line or more each time the
// output is looked for while there is none: a server gone, no card), the
// lines SDL's ALSA driver writes when its output goes, and GLib's log of the
// libraries the synthesiser loads (but for what a SoundFont's load says,
// which is told with that SoundFont).
#pragma once

namespace os {

// Null: nobody is told (the messages wait for a listener).
void SetSoundLibraryReport(void (*report)(const char* message));

}  // namespace os
