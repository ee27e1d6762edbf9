// The player's own files of the game's scenes (story slots, Challenge.dat,
// rankings, replays): the reading and keeping aside of common/player_file.h,
// the names built from stage names, and telling the player of a lost save.
#pragma once
#include <cstdint>
#include <string>

#include "common/player_file.h"

// A file name taken from a stage name, kept inside the folder it is put in:
// the text after the last '\' or '/', each control byte and each of
// : * ? " < > | replaced by '_', at most `maxBytes` (200) bytes, cut on a
// character boundary. Code page 932 aware: a trail byte is never a separator
// or replaced. A name with none of these stays as it is.
constexpr size_t kMaxFileComponent = 200;
std::string SafeFileComponent(const std::string& name, size_t maxBytes = kMaxFileComponent);

// Tells the player that a save did not reach its file `path` and the game
// goes on: a box (caption "エラー", drawn over the display in full screen)
// that names the file and says it was not saved, with the reason when the
// file there is of a newer version and was left alone (`newerKept`). The
// writer has logged the failure itself.
void ShowSaveFailed(const std::string& path, bool newerKept = false);

// Tells the player why the story in the slot file `path` cannot be continued:
// a box (caption "エラー") that names the file and says it is damaged, or
// (`newer`) of a newer version than this player reads.
void ShowCannotContinue(const std::string& path, bool newer);
