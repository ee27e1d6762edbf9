// The display library waits for its X server without a bound: a call that
// needs the server's answer (the connection's start, a reply, the server's
// word that a window is shown) sleeps in poll() on the connection for as long
// as nothing comes, and polls again when a signal breaks the wait. A watch
// thread looks at those waits from outside, on the path they take: a thread
// of the program asleep in poll() with no time limit on a connection to the
// display's server, not woken since the watch last looked. Each byte the
// server sends wakes the wait, and so renews the bound.
//
// While the program starts, a wait that heard nothing for the bound of the
// display's answer fails the start (SetDisplayStalledHandler, window.h). Once
// the program's end has begun, a wait that holds it, or an end that does not
// come, ends the program without its ordered end (SetEndOverdueHandler).
#pragma once

namespace os::internal {

// The display library is about to connect to the X display `number`
// (DISPLAY's number): until EndDisplayStart, a wait of the library on that
// display that heard nothing for `silenceMs` fails the start with `why`.
void BeginDisplayStart(long number, int silenceMs, const char* why);
// The start is over (the main window was shown, or no display was taken).
void EndDisplayStart();

// The program's end began: the watch looks from now on. Safe in a signal
// handler.
void WakeEndWatch();

}  // namespace os::internal
