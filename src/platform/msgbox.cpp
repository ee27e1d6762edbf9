#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/text.h"
#include "platform/window.h"

namespace os {
namespace {
std::mutex g_mutex;
MessageBoxResponder g_responder;
std::vector<MessageBoxRecord> g_records;
MessageBoxMarshal g_marshal;

}  // namespace

int FirstAnswer(UINT type) {
  const UINT t = type & MB_TYPEMASK;
  return t == MB_YESNO || t == MB_YESNOCANCEL ? IDYES : IDOK;
}

int CloseAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

bool IsHeadless() {
  // Only a driver asked for by name shows nothing: without one the program
  // takes a display a person sees, or has none and shows nothing at all.
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  return drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0);
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_responder = std::move(responder);
  g_records.clear();
}

std::vector<MessageBoxRecord> TakeMessageBoxRecords() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<MessageBoxRecord> r;
  r.swap(g_records);
  return r;
}

bool HasMessageBoxResponder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return bool(g_responder);
}

void SetMessageBoxMarshal(MessageBoxMarshal marshal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_marshal = std::move(marshal);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxMarshal marshal;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    marshal = g_marshal;
  }
  if (marshal) return marshal(owner, text, caption, type);
  return ShowMessageBoxHere(owner, text, caption, type);
}

int ShowMessageBoxHere(HWND, const char* text, const char* caption, UINT type) {
  MessageBoxRecord rec{text ? text : "", caption ? caption : "", type, 0};
  MessageBoxResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    responder = g_responder;
  }
  if (responder) {
    rec.answer = responder(rec);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.push_back(rec);
    return rec.answer;
  }
  const std::string t8 = Cp932ToUtf8(rec.text), c8 = Cp932ToUtf8(rec.caption);
  if (IsHeadless()) {
    int answer = FirstAnswer(type);
    if (const char* env = std::getenv("QUORVEL4_MSGBOX_ANSWER")) answer = std::atoi(env);
    std::fprintf(stderr, "[message box] %s: %s -> %d\n", c8.c_str(), t8.c_str(), answer);
    return answer;
  }
  // Said on the error stream, and shown as the program draws it: the
  // toolkit's own box is never used, since on a desktop with X's font set it
  // shows Japanese text as garbage, and it runs in a child process that the
  // program waits for without hearing a signal.
  std::fprintf(stderr, "[message box] %s: %s\n", c8.c_str(), t8.c_str());
  // The program was asked to end: a box it would wait on is not shown, and
  // answers as its close box would.
  if (CloseSignalled()) return CloseAnswer(type);
  if (const int answer = ShowMessageBoxInProgram(rec.text.c_str(), rec.caption.c_str(), type)) return answer;
  // No box could be shown (no display): nobody saw the question, and it is
  // answered as its close box would, never agreed to.
  std::fprintf(stderr, "[message box] not shown (no display) -> %d\n", CloseAnswer(type));
  return CloseAnswer(type);
}

}  // namespace os
