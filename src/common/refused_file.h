// A game file that is there but is no file of its kind (a device, a pipe, a
// folder, larger than any file of its kind), or whose way leads out of the
// game folder, is refused by its reader without being read: the log names it
// and says why, "file refused : <path> ( <why> )" ("( outside the game folder
// : <where it leads> )"), before the reader's own message. A file that is not
// there is no refusal, nor is a read that the program's end stopped: neither
// writes the line.
#pragma once
#include <cstdint>
#include <string>

// The refusal a reader met, with its reason (os::ReadWholeFile's `why`).
void LogRefusedFile(const char* path, const std::string& why);
// For a reader that does not say why it failed: the file is asked why it
// would be refused by a reader of files of at most `maxBytes`, and the line
// written when it is. True when it was refused.
bool LogIfRefused(const char* path, uint64_t maxBytes);
// Whether a file that a game's data names may be read: its name and the
// file itself lie inside the game folder (IsInsideGameFolder). A file that
// is there but lies outside (named so, or reached through a link in the
// folder that leads out of it) is refused with the line "file refused :
// <path> ( outside the game folder : <where it lies> )"; a name of no file
// is a missing file.
bool CheckGameFileInside(const char* path);
