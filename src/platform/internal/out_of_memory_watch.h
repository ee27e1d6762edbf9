// Libraries that do not all tell a failed allocation: FluidSynth does not
// check every one while it reads a SoundFont, nor fontconfig while it reads
// its configuration (one that fails is written through as a null pointer: a
// fault), and GLib, under FluidSynth and the SoundFont reader it loads, ends
// the process (abort) when one of its fails. The program would end by a
// signal, without a word. Such an end on a thread that sets such a library up
// (a fault in the first pages, which are never mapped, or an abort), while
// not even a working margin of memory can be had, is the lack of memory: the
// program's out-of-memory hook is run (ending.h), which ends it on that. Any
// other end is left to what it would have been.
#pragma once

namespace os::internal {

// Watches for that end while it lives, on the thread that made it.
class OutOfMemoryWatch {
 public:
  OutOfMemoryWatch();
  ~OutOfMemoryWatch();
  OutOfMemoryWatch(const OutOfMemoryWatch&) = delete;
  OutOfMemoryWatch& operator=(const OutOfMemoryWatch&) = delete;
};

}  // namespace os::internal
