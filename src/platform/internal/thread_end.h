// What a thread keeps of its own until it ends. A thread_local object with a
// destructor is registered by the C library at the thread's first use of it,
// with memory taken then; when none is left the library ends the whole
// process on the spot (an abort), where a failed allocation must end the game
// in order. A slot registers nothing per thread: its key is made once, and
// setting it takes no memory for the process's first keys and fails cleanly
// for later ones.
#pragma once
#include <pthread.h>

namespace os::internal {

class ThreadEndSlot {
 public:
  // `atEnd` is called with the thread's value (when not null) as it ends.
  explicit ThreadEndSlot(void (*atEnd)(void* value)) : made_(::pthread_key_create(&key_, atEnd) == 0) {}
  ThreadEndSlot(const ThreadEndSlot&) = delete;
  ThreadEndSlot& operator=(const ThreadEndSlot&) = delete;
  // The calling thread's value; null until it is set.
  void* Get() const { return made_ ? ::pthread_getspecific(key_) : nullptr; }
  // False when the value could not be kept (no memory): nothing is called
  // with it when the thread ends.
  bool Set(void* value) const { return made_ && ::pthread_setspecific(key_, value) == 0; }

 private:
  pthread_key_t key_{};
  bool made_;
};

}  // namespace os::internal
