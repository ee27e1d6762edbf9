// The General MIDI SoundFonts the synthesiser looks for, and those that did
// not load. A SoundFont that fails to load is passed over for the next one
// (and for good, until the file changes), and the failure is kept for the
// log.
#pragma once
#include <string>
#include <vector>

namespace os {

// The places looked in, in order (tests); empty: the usual places of the
// General MIDI SoundFont packages.
void SetSoundFontCandidates(std::vector<std::string> paths);

// The SoundFonts that failed to load since the last call, with why (in
// FluidSynth's words).
struct SoundFontFailure {
  std::string file, why;
};
std::vector<SoundFontFailure> TakeSoundFontFailures();

}  // namespace os
