// The program's end. Once the program is asked to end (the window's close, a
// close signal, a display that went away), the end is under way for good:
// long work (reading a file, parsing it, loading a tune, the steps of
// start-up) looks at it between its pieces and stops, so that a close never
// waits on such work and no thread has to be given up on.
#pragma once

namespace os {

// Marks the end as under way. Safe in a signal handler.
void BeginEnding();
// True once the end is under way.
bool Ending();
// Tests put the flag back (false: the program runs on).
void SetEndingForTest(bool ending);

// A function run first when the process is ended by exit() from any thread:
// the program's own return from its entry, or a library that ends the
// process from one of its threads (a client library whose server went away, a
// run-time that ran out of memory). It runs before the destructors of the
// program's objects and of the libraries loaded so far, so that it can end
// the process without them while other threads still run (std::_Exit).
void SetExitHook(void (*hook)());

// A function run when a library runs out of memory where it cannot say so
// (it faults on an allocation of its own that failed and that it did not
// check): it tells the lack of memory and ends the process. It runs in a
// signal handler, on the thread that faulted. RunOutOfMemoryHook runs it
// (nothing when none is set).
void SetOutOfMemoryHook(void (*hook)());
void RunOutOfMemoryHook();

namespace internal {
// After a library is loaded: the hook is made to run before that library's
// own end work too.
void RenewExitHook();
}  // namespace internal

}  // namespace os
