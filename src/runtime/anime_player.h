// The animation sequencer of a running object: which animation of its set
// plays, which frame of it shows and for how many updates. A frame is a cell
// number of the object's graphic sheet with a duration; negative values are
// control frames that end an animation's list.
#pragma once
#include <cstdint>
#include <vector>

#include "project/database_tables.h"

// Control values that end a frame list.
constexpr int32_t kAnimeStay = -1;  // the last real frame stays shown
constexpr int32_t kAnimeLoop = -2;  // back to the first frame
constexpr int32_t kAnimeJump = -3;  // start the animation named by the duration word
constexpr int32_t kAnimeDone = -4;  // the animation has ended

// One frame of a source table handed to cAnimePlayer::SetFrames.
struct AnimeFrameSrc {
  int32_t nValue;
  int32_t nTime;
  uint8_t bLock;
};

class cAnimePlayer {
 public:
  // Rebuilds the animations from a null-terminated table of frame lists, each
  // ending with (and keeping) its first negative-valued frame. A null table
  // changes nothing.
  void SetFrames(const AnimeFrameSrc* const* table);
  // Rebuilds the animations from step lists (one per animation), or from one
  // list as animation 0; the player starts at animation 0, frame 0.
  void SetTable(AnimeStepTable table);
  void SetSteps(const std::vector<AnimeStep>& steps);
  // Lengthens the first locked step of the current animation by `extra`
  // updates, in this player's own copy of the steps (the database's tables
  // stay as they are). Nothing when no step is locked.
  void StretchFirstLocked(int32_t extra);
  // Starts `anime` at its first frame; unless forced, a locked current frame
  // refuses. Returns 1 when started.
  int32_t SetAnime(int32_t anime, bool force);
  // As SetAnime, but an animation already playing is left running (1).
  int32_t ChangeAnime(int32_t anime, bool force);
  // Steps one update and returns the frame value then shown (0 when empty).
  int32_t Update();
  // The frame value shown now, without stepping.
  int32_t GetFrame() const;
  void Clear();

  int32_t CurrentAnime() const { return m_nAnime; }
  int32_t CurrentFrame() const { return m_nFrame; }
  int32_t Timer() const { return m_nTimer; }
  // Moves the current frame's timer on by `frames` updates (its frame then
  // ends that much sooner).
  void AddTimer(int32_t frames) { m_nTimer += frames; }
  const AnimeStepTable& Animations() const { return m_vAnime; }

 private:
  // The current frame, or null when there is no frame to show.
  const AnimeStep* Current() const;

  AnimeStepTable m_vAnime;
  int32_t m_nAnime = 0;
  int32_t m_nFrame = 0;
  int32_t m_nTimer = 0;
};
