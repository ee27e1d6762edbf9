/*
 * Parses the QUORVEL4_INJECT script into items and schedules the frame-keyed ones for the game
 * thread. Items keyed by game frame and by a hold's frame sit in two multimaps guarded by
 * g_frameMutex; the run functions take the due ones out under the lock and carry them out after
 * releasing it. Items due some time after a frame move to g_afterFrame, where the window thread
 * takes them. The environment's script is read at first use unless SetFrameScript has loaded one.
 */
#include "platform/test_script.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/png.h"
#include "platform/window.h"

namespace os {
namespace {

// Splits at unescaped commas, turning "\x" into "x".
std::vector<std::string> SplitItems(std::string_view script) {
  // Starting with one empty item means an empty script or a trailing comma leaves an empty item,
  // which ParseScript drops for lacking a colon; a lone backslash at the very end is kept.
  // "5:text:a\,b,9:close" gives "5:text:a,b" and "9:close".
  std::vector<std::string> items(1);
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\\' && i + 1 < script.size()) {
      items.back() += script[++i];
    } else if (c == ',') {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  return items;
}

bool ReadNumber(const std::string& text, unsigned long long max, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // Decimal only, and the whole text must be digits; a sign is refused even where strtoull would
  // read "+7" as 7, and `max` caps the value before it is narrowed to 32 bits.
  if (*end != '\0' || v > max || text[0] == '-' || text[0] == '+') return false;
  *out = uint32_t(v);
  return true;
}

bool ReadCode(const std::string& text, int* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 reads "65", "0x41" and the octal "0101" alike as 65; only 0 to 255 pass.
  const long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || v < 0 || v > 255) return false;
  *out = int(v);
  return true;
}

std::mutex g_frameMutex;
bool g_frameScriptRead = false;
std::multimap<uint32_t, ScriptItem> g_frameItems;  // by frame; equal frames in script order
// By the game frame that starts a hold, then the hold's frame.
std::multimap<std::pair<uint32_t, uint32_t>, ScriptItem> g_heldItems;
std::vector<ScriptItem> g_afterFrame;              // frame reached, for the window thread
std::atomic<bool> g_afterFrameWaiting{false};      // g_afterFrame is not empty

void LoadFrameItems(std::string_view script) {
  // A reload drops everything still pending, including after-frame items not yet taken by the
  // window thread; time-keyed items are not kept here at all.
  g_frameItems.clear();
  g_heldItems.clear();
  g_afterFrame.clear();
  g_afterFrameWaiting = false;
  for (ScriptItem& item : ParseScript(script)) {
    if (!item.byFrame) continue;
    // A hold item's key is (starting frame, k), so one hold's items sort by k and then by script
    // order.
    if (item.held) g_heldItems.emplace(std::make_pair(item.at, item.held), std::move(item));
    else g_frameItems.emplace(item.at, std::move(item));
  }
  g_frameScriptRead = true;
}

// With g_frameMutex held: the environment's script, read at the first call.
void EnsureFrameItems() {
  if (g_frameScriptRead) return;
  const char* env = std::getenv("QUORVEL4_INJECT");
  LoadFrameItems(env ? env : "");
}

// A key's message to the main window, as the window thread makes it from a key event.
void PostKey(int vk, bool down) {
  HWND main = GetMainWindow();
  if (!main) return;
  const bool alt = vk == 0x12;
  const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  // lParam as Windows lays it out: repeat count 1 in the low word, the scan code in bits 16 to 23,
  // and for a release bits 30 and 31 set; a release with scan code 0x1E gives 0xC01E0001.
  DWORD lp = 1 | DWORD(ScancodeFromVirtualKey(vk) & 0xFF) << 16;
  if (!down) lp |= 0xC0000000u;
  PostMessage(main, msg, WPARAM(vk), LPARAM(lp));
}

void DoFrameItem(const ScriptItem& item) {
  if (item.action == "keydown" || item.action == "keyup") {
    const bool down = item.action == "keydown";
    // The key state is set before the message is posted, so this frame's poll already sees the
    // key.
    SetKeyDown(item.arg, down);
    PostKey(item.arg, down);
  } else if (item.action == "text") {
    InjectText(item.text.c_str());
  } else if (item.action == "snap") {
    DisplaySnapNextFrame(item.text);
  } else if (item.action == "close") {
    InjectCloseBox(nullptr);
  } else if (item.action == "focus") {
    InjectFocus(nullptr, item.arg != 0);
  }
}

// The items due by frame, in script order; a press ("key") goes down now
// (its release was scheduled with it).
void DoDueItems(std::vector<ScriptItem>& due) {
  for (ScriptItem& item : due) {
    if (item.action == "key") item.action = "keydown";
    DoFrameItem(item);
  }
}

}  // namespace

std::vector<ScriptItem> ParseScript(std::string_view script) {
  std::vector<ScriptItem> out;
  for (std::string raw : SplitItems(script)) {
    ScriptItem item;
    if (!raw.empty() && raw[0] == '#') {
      item.byFrame = true;
      raw.erase(0, 1);
    }
    const size_t c1 = raw.find(':');
    if (c1 == std::string::npos) continue;
    std::string when = raw.substr(0, c1);
    const size_t plus = when.find('+');
    const size_t dot = when.find('.');
    if (dot != std::string::npos) {
      // A hold item, such as "#120.3:..." with at 120 and held 3, needs '#', no '+', and k of at
      // least 1, because held 0 marks a game-frame item.
      if (!item.byFrame || plus != std::string::npos || !ReadNumber(when.substr(dot + 1), 0xFFFFFFFFull, &item.held) ||
          item.held == 0)
        continue;
      when.resize(dot);
    } else if (plus != std::string::npos) {
      if (!item.byFrame) continue;
      // The dialog form leaves `later` at 0, so the item is due as soon as its frame is reached.
      if (when.substr(plus + 1) == "dialog") item.whenDialog = true;
      else if (!ReadNumber(when.substr(plus + 1), 0x7FFFFFFFull, &item.later)) continue;
      item.afterFrame = true;
      when.resize(plus);
    }
    if (!ReadNumber(when, 0xFFFFFFFFull, &item.at)) continue;
    const std::string rest = raw.substr(c1 + 1);
    const size_t c2 = rest.find(':');
    // Only the second colon splits action from argument, so "5:text:a:b" gives the text "a:b".
    item.action = rest.substr(0, c2);
    const std::string arg = c2 == std::string::npos ? std::string() : rest.substr(c2 + 1);
    if (item.action == "close") {
      if (c2 != std::string::npos) continue;
    } else if (item.action == "key" || item.action == "keydown" || item.action == "keyup") {
      if (!ReadCode(arg, &item.arg) || item.arg == 0) continue;
    } else if (item.action == "focus") {
      if (arg != "0" && arg != "1") continue;
      item.arg = arg == "1";
    } else if (item.action == "text") {
      if (c2 == std::string::npos) continue;
      item.text = arg;
    } else if (item.action == "snap") {
      if (arg.empty()) continue;
      item.text = arg;
    } else {
      continue;
    }
    out.push_back(std::move(item));
  }
  return out;
}

void RunFrameScript(uint32_t frame) {
  std::vector<ScriptItem> due;
  {
    std::lock_guard<std::mutex> lock(g_frameMutex);
    EnsureFrameItems();
    const auto end = g_frameItems.upper_bound(frame);
    const DWORD now = timeGetTime();
    for (auto it = g_frameItems.begin(); it != end; ++it) {
      ScriptItem& item = it->second;
      // An after-frame item becomes time-keyed: reaching the frame at time 50000 with "+200" makes
      // it due at 50200.
      if (item.afterFrame) {
        item.byFrame = false;
        item.at = now + item.later;
        g_afterFrame.push_back(std::move(item));
        g_afterFrameWaiting = true;
      } else {
        due.push_back(std::move(item));
      }
    }
    g_frameItems.erase(g_frameItems.begin(), end);
    // A press by frame comes up again a frame later.
    for (const ScriptItem& item : due)
      if (item.action == "key")
        g_frameItems.emplace(frame + 1, ScriptItem{.byFrame = true, .at = frame + 1, .action = "keyup", .arg = item.arg});
  }
  // The release scheduled above is inserted after the erase and so survives it; "#10:key:65" thus
  // sends keydown 65 at frame 10 and keyup 65 at frame 11.
  DoDueItems(due);
}

void RunHeldFrameScript(uint32_t frame, uint32_t heldFrame) {
  std::vector<ScriptItem> due;
  {
    std::lock_guard<std::mutex> lock(g_frameMutex);
    EnsureFrameItems();
    // The keys (frame, 0) to (frame, heldFrame) take every item of this hold with k up to
    // heldFrame, and none from another frame's hold.
    const auto begin = g_heldItems.lower_bound({frame, 0});
    const auto end = g_heldItems.upper_bound({frame, heldFrame});
    for (auto it = begin; it != end; ++it) due.push_back(std::move(it->second));
    g_heldItems.erase(begin, end);
    // A press comes up again a held frame later, or, when the press ends the
    // hold, before the poll of the next game frame.
    for (const ScriptItem& item : due)
      if (item.action == "key") {
        // Both releases are scheduled, at held frame heldFrame+1 and at game frame frame+1, since
        // which comes first depends on when the hold ends.
        g_heldItems.emplace(std::make_pair(frame, heldFrame + 1),
                            ScriptItem{.byFrame = true, .at = frame, .action = "keyup", .arg = item.arg,
                                       .held = heldFrame + 1});
        g_frameItems.emplace(frame + 1,
                             ScriptItem{.byFrame = true, .at = frame + 1, .action = "keyup", .arg = item.arg});
      }
  }
  DoDueItems(due);
}

void SetFrameScript(std::string_view script) {
  std::lock_guard<std::mutex> lock(g_frameMutex);
  LoadFrameItems(script);
}

std::vector<ScriptItem> TakeItemsAfterFrames() {
  // The window thread asks at every look at its messages: no lock while
  // nothing waits.
  if (!g_afterFrameWaiting.load()) return {};
  std::lock_guard<std::mutex> lock(g_frameMutex);
  // The flag is cleared and the vector swapped out together under the lock, and RunFrameScript
  // sets the flag under the same lock, so a later push shows up at the next call.
  g_afterFrameWaiting = false;
  return std::exchange(g_afterFrame, {});
}

bool AnswersDialog(const ScriptItem& item) {
  return item.action == "text" || item.action == "key" || item.action == "keydown";
}

bool FrameScriptAnswersDialogs() {
  std::lock_guard<std::mutex> lock(g_frameMutex);
  EnsureFrameItems();
  // Only after-frame items count: those whose frame is not reached yet and those waiting for the
  // window thread.
  const auto answers = [](const ScriptItem& item) { return item.afterFrame && AnswersDialog(item); };
  for (const auto& [frame, item] : g_frameItems)
    if (answers(item)) return true;
  return std::any_of(g_afterFrame.begin(), g_afterFrame.end(), answers);
}

bool SnapshotPresentedFrame(std::string_view name) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (name.empty() || !DisplayReadPicture(pixels, &w, &h)) return false;
  return WritePngFile(std::string(name) + ".png", pixels.data(), w, h);
}

bool StateDigestRequested() {
  const char* env = std::getenv("QUORVEL4_DIGEST");
  // Only exactly "1" counts; "true" or "01" do not.
  return env && std::string_view(env) == "1";
}

}  // namespace os
