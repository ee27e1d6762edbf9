// The test switches of the running program, read from its environment. They
// let a test drive the real program and look at what it shows; a player never
// needs them.
//
// QUORVEL4_INJECT holds a script: items separated by commas, each
//   "<ms>:<action>"      done <ms> milliseconds after the main window is shown
//                        (on the window thread, as a person's input comes), or
//   "#<frame>:<action>"  done on the game thread just before the input poll of
//                        game frame <frame> (the frame step's count, the first
//                        frame is 1), so that a run with the same script
//                        repeats exactly, or
//   "#<frame>+<ms>:<action>"  done on the window thread <ms> milliseconds after
//                        the game reached frame <frame>: for what the game
//                        thread waits on (a dialog, a screen of its own
//                        thread), however slowly the frames came before, or
//   "#<frame>+dialog:<action>"  done on the window thread once the game has
//                        reached frame <frame> and a dialog is on show (at
//                        once when one already is): for the answers to a
//                        dialog the game thread asks for, however slowly it
//                        comes up; items of this form are done in script
//                        order in the same dialog, or
//   "#<frame>.<k>:<action>"  done just before the input poll of the k-th frame
//                        (from 1) of a hold that game frame <frame> started:
//                        the frames that the pause thread or the result table
//                        runs while the game thread waits, which the game's
//                        frame count does not count; so that what a hold
//                        shows is reached exactly, however slow the machine.
// Actions:
//   close            the close box
//   key:VK           VK pressed and released (by frame: released a frame later;
//                    by held frame: a held frame later, or before the next
//                    game frame's poll when the hold has ended)
//   keydown:VK       VK goes down; keyup:VK: VK comes up (codes in decimal or 0x..)
//   focus:0|1        the window loses or gains the focus
//   text:<utf8>      committed text, as the input method gives it
//   snap:<name>      the presented frame (by frame: the one that frame
//                    presents; by time: the picture on show, with the dialogs
//                    over it) written as <name>.png in the working folder
// Inside an item "\," stands for a comma and "\\" for a backslash.
// By frame, a key reaches the key state at once (the poll of that frame reads
// it) and the main window as WM_KEYDOWN / WM_KEYUP.
// By time, a keyup waits while the key's press has not been read
// (GetAsyncKeyState): however slowly the program polls, it sees the press.
//
// While time-keyed text or key items are still to come (also those after a
// frame not reached yet), a dialog shown headless waits for them instead of
// answering itself with its default button.
//
// QUORVEL4_DIGEST=1 asks for the play-state digest: after each playing frame
// the trace gets the frame's number and a hash of the play state.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct ScriptItem {
  bool byFrame = false;
  uint32_t at = 0;     // milliseconds after the show, or the frame
  std::string action;  // close, key, keydown, keyup, focus, text, snap
  int arg = 0;         // the key code or the focus flag
  std::string text;    // the text (UTF-8) or the snapshot's name
  bool afterFrame = false;  // by frame, then done `later` ms after it on the window thread
  uint32_t later = 0;
  bool whenDialog = false;  // after the frame, done once a dialog is on show
  uint32_t held = 0;  // by frame: the frame of the hold that frame `at` started (0: a game frame)
};
// The items of a script; an item that cannot be read is left out.
std::vector<ScriptItem> ParseScript(std::string_view script);

// The frame step calls this before the input poll of frame `frame`: every
// frame-keyed item of QUORVEL4_INJECT (read at the first call) for this frame
// or an earlier one that has not been done yet is done, in script order.
void RunFrameScript(uint32_t frame);
// A hold's worker calls this before the input poll of its `heldFrame`-th
// frame (from 1), `frame` being the game frame that started the hold: every
// "#<frame>.<k>" item of that frame with k up to `heldFrame` not done yet is
// done, in script order. A hold started by another frame does none of them.
void RunHeldFrameScript(uint32_t frame, uint32_t heldFrame);
// Tests: replaces the frame-keyed items by those of `script`.
void SetFrameScript(std::string_view script);
// The window thread takes the "#<frame>+<ms>" items whose frame has been
// reached, their `at` now the time (timeGetTime) they are due.
std::vector<ScriptItem> TakeItemsAfterFrames();
// Whether "#<frame>+<ms>" text or key items are still to be taken.
bool FrameScriptAnswersDialogs();
// Whether the item is one a headless dialog waits for: text or a key press.
bool AnswersDialog(const ScriptItem& item);

// Writes the picture on show as `<name>.png`, with the dialogs over it;
// false when there is none yet or the file cannot be written.
bool SnapshotPresentedFrame(std::string_view name);

// Whether time-keyed text or key items are still to come (window thread).
bool ScriptAnswersDialogs();

// QUORVEL4_DIGEST is "1".
bool StateDigestRequested();

}  // namespace os
