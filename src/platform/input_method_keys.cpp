#include "platform/internal/input_method_keys.h"

#include <iterator>
#include <mutex>

#include "platform/internal/server_keys.h"

namespace os::internal {

namespace {

// How long SDL waits for the input method's answer to a key (its D-Bus call
// to the input method), milliseconds: a key passed on later than that was
// not answered in time.
constexpr Uint64 kAnswerWaitMs = 300;

enum class Answer { Unknown, InTime, Late, RepeatOfTaken };

// What was seen of the display server's keys, by its key code, from the time
// text input went on (window thread, in an event watch; locked, as the watch
// runs on whatever thread queues an event).
struct ServerKey {
  bool held = false;            // pressed, not let go
  bool taken = false;           // held since a press the input method took
  bool letGo = false;           // the last event was a release at `letGoAt`,
  unsigned long letGoAt = 0;    // or the release before a repeat (the same time)
};
std::mutex g_mutex;
ServerKey g_keys[256];
// The answer to the last key press SDL passed on, by scancode: the press's
// queue time, and how the input method answered.
struct Passed {
  Uint32 timestamp = 0;
  Answer answer = Answer::Unknown;
};
Passed g_passed[SDL_NUM_SCANCODES];

// The display server's key press SDL is handling on this thread: SDL tells
// of the server's event, asks the input method, and queues the key before
// anything else when the input method did not take it.
struct Pending {
  bool on = false;
  unsigned code = 0;
  bool repeat = false;  // of a key held since a press the input method took
  Uint64 takenUpAt = 0;  // performance counter
};
thread_local Pending t_pending;

// The pending press was not passed on: the input method took it.
void Taken() {
  if (!t_pending.on) return;
  g_keys[t_pending.code].taken = true;
  t_pending.on = false;
}

int Watch(void*, SDL_Event* e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ServerKeyEvent k;
  if (ReadServerKeyEvent(*e, &k)) {
    Taken();
    if (k.code >= std::size(g_keys)) return 0;
    ServerKey& s = g_keys[k.code];
    if (!k.press) {
      s.held = false, s.letGo = true, s.letGoAt = k.time;
      return 0;
    }
    // A press at the time of the release before it is the keyboard's repeat
    // (a server that tells repeats as releases and presses), as SDL takes it.
    const bool repeat = s.held || (s.letGo && k.time - s.letGoAt < 2);
    if (!repeat) s.taken = false;
    s.held = true, s.letGo = false;
    t_pending = Pending{true, k.code, repeat && s.taken, SDL_GetPerformanceCounter()};
    return 0;
  }
  if (e->type == SDL_SYSWMEVENT || !t_pending.on) return 0;
  if (e->type != SDL_KEYDOWN) {
    Taken();
    return 0;
  }
  const int sc = e->key.keysym.scancode;
  const Uint64 ms = (SDL_GetPerformanceCounter() - t_pending.takenUpAt) * 1000 / SDL_GetPerformanceFrequency();
  if (sc > 0 && sc < SDL_NUM_SCANCODES)
    g_passed[sc] = Passed{e->key.timestamp, t_pending.repeat          ? Answer::RepeatOfTaken
                                            : ms >= kAnswerWaitMs     ? Answer::Late
                                                                      : Answer::InTime};
  t_pending.on = false;
  return 0;
}

Answer AnswerOf(const SDL_Event& e) {
  const int sc = e.key.keysym.scancode;
  if (sc <= 0 || sc >= SDL_NUM_SCANCODES) return Answer::Unknown;
  std::lock_guard<std::mutex> lock(g_mutex);
  Passed& p = g_passed[sc];
  const Answer a = p.timestamp == e.key.timestamp ? p.answer : Answer::Unknown;
  p = Passed{};
  return a;
}

// Whether the input method's answers wait in the queue, not read yet: any
// (`openOnly` false), or a composition under way.
bool AnswersWaiting(bool openOnly) {
  SDL_Event waiting[64];
  const int n = SDL_PeepEvents(waiting, int(std::size(waiting)), SDL_PEEKEVENT, SDL_TEXTEDITING, SDL_TEXTEDITING_EXT);
  for (int i = 0; i < n; ++i) {
    const SDL_Event& w = waiting[i];
    if (w.type == SDL_TEXTEDITING && (!openOnly || w.edit.text[0])) return true;
    if (w.type == SDL_TEXTEDITING_EXT && (!openOnly || (w.editExt.text && w.editExt.text[0]))) return true;
    if (w.type == SDL_TEXTINPUT && !openOnly) return true;
  }
  return false;
}

bool g_timing = false;  // window thread

}  // namespace

void WatchInputMethodAnswers() {
  static std::once_flag once;
  std::call_once(once, [] { SDL_AddEventWatch(&Watch, nullptr); });
}

void TimeInputMethodAnswers(bool on) {
  if (on == g_timing) return;
  g_timing = on;
  if (on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (ServerKey& s : g_keys) s = ServerKey{};
  }
  SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_DISABLE);
}

bool PressedWhileComposing(const SDL_Event& e, bool composing) {
  if (e.type != SDL_KEYDOWN || !SDL_IsTextInputActive()) return false;
  switch (AnswerOf(e)) {
    case Answer::RepeatOfTaken: return true;
    case Answer::Late: return composing || AnswersWaiting(true);
    case Answer::InTime: return composing && !AnswersWaiting(false);
    case Answer::Unknown: return composing;
  }
  return composing;
}

}  // namespace os::internal
