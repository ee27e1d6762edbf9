// The message for a data file that could not be read: the file's name, and
// the reason when the file was refused for being newer than this player.
#pragma once

// Log line, trace line and an "エラー" box; returns once the box is closed.
// A null name prints as empty.
void ShowLoadError(const char* name);
