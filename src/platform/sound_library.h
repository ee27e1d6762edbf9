// What the libraries under the sound output say. The ALSA library writes its
// messages to the error output, a line or more each time the output is
// looked for while there is none (a server gone, no card): they are taken
// from it, and the first of the run is told here once, on the audio device's
// thread, for the log.
#pragma once

namespace os {

// Null: nobody is told (the first message waits for a listener).
void SetSoundLibraryReport(void (*report)(const char* message));

}  // namespace os
