// A frame step whose calls a test records or replaces: each member left empty
// does what the do-nothing steps do.
#pragma once
#include <cstdint>
#include <functional>

#include "play/scene_manager.h"

namespace q4test {

// Each override below calls the member of the same name when a test has set it, and otherwise
// takes its own fallback, so a test replaces only the steps it watches.
struct FakeFrameSteps : cFrameSteps {
  std::function<bool()> restoreLostSurfaces;
  std::function<void()> updateInput;
  std::function<void()> prepareKeyRepeat;
  std::function<int32_t()> showFps;
  // Receives the arguments DrawFpsText is called with, unchanged, so a test can record the text
  // and where it is drawn.
  std::function<void(int32_t font, int32_t x, int32_t y, bool rect, const char* text)> drawFpsText;
  std::function<void()> presentFrame;
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> sendToMainWindow;

  // With no replacement the surfaces count as restored, and true is returned.
  bool RestoreLostSurfaces() override { return restoreLostSurfaces ? restoreLostSurfaces() : true; }
  void UpdateInput() override {
    if (updateInput) updateInput();
  }
  void PrepareKeyRepeat() override {
    if (prepareKeyRepeat) prepareKeyRepeat();
  }
  // With no replacement the frame rate reported is 0.
  int32_t ShowFps() const override { return showFps ? showFps() : 0; }
  void DrawFpsText(int32_t font, int32_t x, int32_t y, bool rect, const char* text) override {
    if (drawFpsText) drawFpsText(font, x, y, rect, text);
  }
  void PresentFrame() override {
    if (presentFrame) presentFrame();
  }
  void SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (sendToMainWindow) sendToMainWindow(message, wParam, lParam);
  }
  // Forgets every replacement.
  void Clear() { *this = FakeFrameSteps{}; }
};

}  // namespace q4test
