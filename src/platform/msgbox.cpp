#include "platform/msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/internal/text_wrap.h"
#include "platform/text.h"
#include "platform/window.h"

namespace os {
namespace {
std::mutex g_mutex;
MessageBoxResponder g_responder;
std::vector<MessageBoxRecord> g_records;
MessageBoxMarshal g_marshal;

// Test switch: QUORVEL4_OWN_MSGBOX=1 shows every box as the program draws
// it, as on a desktop where the system's box fails.
bool OwnBoxRequested() {
  const char* v = std::getenv("QUORVEL4_OWN_MSGBOX");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace

// The desktop's box does not break long lines, and one wider than the screen
// loses its ends: its text is broken at a blank before 72 columns (a
// double-byte character takes two), and a text of more than 30 lines keeps
// its first and last ones.
std::string DesktopBoxText(const std::string& text) {
  return JoinLines(KeepEnds(WrapText(text, 72, [](std::string_view s) { return int(s.size()); }), 30));
}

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
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  if (drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0)) return true;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return true;
  return false;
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
  std::string t8 = Cp932ToUtf8(rec.text), c8 = Cp932ToUtf8(rec.caption);
  if (IsHeadless()) {
    int answer = FirstAnswer(type);
    if (const char* env = std::getenv("QUORVEL4_MSGBOX_ANSWER")) answer = std::atoi(env);
    std::fprintf(stderr, "[message box] %s: %s -> %d\n", c8.c_str(), t8.c_str(), answer);
    return answer;
  }
  if (CloseSignalled()) {
    // The program was asked to end: a box it would wait on is not shown, and
    // answers as its close box would.
    std::fprintf(stderr, "[message box] %s: %s\n", c8.c_str(), t8.c_str());
    return CloseAnswer(type);
  }
  SDL_MessageBoxButtonData buttons[3];
  int n = 0;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
      break;
    case MB_YESNO:
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
      break;
    case MB_YESNOCANCEL:
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
      buttons[n++] = {0, IDNO, "No"};
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
      break;
    default:
      buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  else if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  const std::string shown8 = Cp932ToUtf8(DesktopBoxText(rec.text));
  SDL_MessageBoxData data{flags, nullptr, c8.c_str(), shown8.c_str(), n, buttons, nullptr};
  int pressed = 0;
  if (OwnBoxRequested() || SDL_ShowMessageBox(&data, &pressed) != 0) {
    // Said on the error stream, and shown by the program itself, so that
    // the box is seen and answered on any desktop.
    std::fprintf(stderr, "[message box] %s: %s\n", c8.c_str(), t8.c_str());
    if (const int answer = ShowMessageBoxInProgram(rec.text.c_str(), rec.caption.c_str(), type)) return answer;
    return FirstAnswer(type);
  }
  if (pressed < 0) return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
  return pressed;
}

}  // namespace os
