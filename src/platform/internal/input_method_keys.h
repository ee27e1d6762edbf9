// Whether a key press that SDL passed on is the input method's: a key pressed
// while a composition is open is the input method's until it is let go
// (internal::RecordKey). While text input is on, SDL asks the input method
// about each key the display server sends, waits a while for its answer, and
// passes the key on when the input method did not take it or did not answer
// in time. One it did not answer in time it takes all the same once it comes
// to it (its commit, or the change of its composition, comes after the key).
// And once a key it took has ended the composition, it takes the key's
// repeats no more: SDL passes them on as a new press.
#pragma once
#include <SDL.h>

namespace os::internal {

// Watches the events SDL queues from here on (once, as video starts): for
// each key press from the display server, whether the input method took it,
// and how long SDL waited for its answer to one it passed on.
void WatchInputMethodAnswers();
// While text input is on, SDL tells of the display server's own events, so
// that each key's press can be followed from the moment SDL takes it up
// (SetTextInput); turned on, it starts from nothing.
void TimeInputMethodAnswers(bool on);
// For a key press SDL passed on (window thread, as it is taken from the
// queue), with `composing` the composition as the window has it so far, not
// counting what waits in the queue: the input method's when it repeats a
// press the input method took (the key held since); when the input method
// did not answer in time and a composition is open now or in what it sent
// meanwhile (its answers to the keys before this one, not read yet); when it
// answered in time, leaving the key alone while the composition stays as the
// window has it (nothing it sent waiting); and, where nothing told how the
// input method answered (no display server, an injected key), while
// `composing`.
bool PressedWhileComposing(const SDL_Event& e, bool composing);

}  // namespace os::internal
