// Reading a player's own file (a replay, a save): damage of any kind refuses
// the file, and nothing in it may end the game.
#pragma once

class cDataFile;

// While a player's file is read on this thread, a bad index that the checked
// access meets is damage of that file: it marks the file damaged (logged with
// its name) instead of asking the program to close, so the reader refuses
// the file and the game goes on. The file is read as a player's file: a
// field or string its record does not know is damage too. Scopes nest.
class cPlayerFileScope {
 public:
  explicit cPlayerFileScope(cDataFile* file);
  ~cPlayerFileScope();
  cPlayerFileScope(const cPlayerFileScope&) = delete;
  cPlayerFileScope& operator=(const cPlayerFileScope&) = delete;

 private:
  cDataFile* m_pPrevious;
};

// The player's file being read on this thread, or null.
cDataFile* PlayerFileBeingRead();
