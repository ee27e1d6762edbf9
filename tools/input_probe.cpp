// Checks the keyboard and the joysticks by hand: opens a window, polls input
// record 0 sixty times a second as the game does, and prints every change of
// its direction, keypad digit and buttons (and of the repeat-filtered
// direction the menus see). Reads user_data\KeyConfig.dat from the working
// folder when it is there. Ends after the given seconds, or on the close box.
//   input_probe [--seconds N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/input.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

bool g_closed = false;

LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    g_closed = true;
    return 0;
  }
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atoi(argv[++i]);

  os::RegisterClass(os::WNDCLASS{"Q4InputProbe", &ProbeProc, 0});
  HWND hwnd = os::CreateWindow("Q4InputProbe", "input probe", 0, 100, 100, 320, 240);
  if (!hwnd) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  os::ShowWindow(hwnd, SW_SHOWNORMAL);

  cInputRec& rec = g_InputRecs[0];
  SetKeyRepeat(rec, 18, 6);
  InitJoyButtonMasks(rec);
  bool configured = LoadKeyConfig(kKeyConfigPath, g_KeyConfig);
  if (!configured) SetDefaultKeyConfig(g_KeyConfig);
  std::printf("key configuration: %s\n", configured ? kKeyConfigPath : "the fixed keys");
  std::fflush(stdout);

  uint16_t lastDir = 0xFFFF, lastButtons = 0xFFFF, lastMenuDir = 0;
  for (int frame = 0; frame < seconds * 60 && !g_closed; ++frame) {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
    UpdateInput(g_InputRecs);
    if (rec.m_wDir != lastDir || rec.m_wButton != lastButtons) {
      std::printf("frame %d: dir %u keypad %d buttons 0x%02X joystick %s\n", frame, rec.m_wDir, rec.m_nKeypad,
                  rec.m_wButton, rec.m_bJoyOk ? "read" : "absent");
      lastDir = rec.m_wDir;
      lastButtons = rec.m_wButton;
    }
    UpdateKeyRepeat(rec);
    if (rec.m_wDir && rec.m_wDir != lastMenuDir) std::printf("frame %d: menu dir %u\n", frame, rec.m_wDir);
    lastMenuDir = rec.m_wDir;
    std::fflush(stdout);
    os::Sleep(16);
  }
  os::DestroyWindow(hwnd);
  return 0;
}
