/*
 * Plays an object's animations as lists of timed steps. SetFrames or SetTable builds the lists and
 * resets the animation, frame and timer to 0. Each Update counts one tick and, when the step's
 * duration is reached, moves to the next step. A negative pattern at a list's end then loops,
 * holds the last frame or jumps to another animation. Every read goes through Current, which
 * checks both indices with CheckedAt.
 */
#include "runtime/anime_player.h"

#include <algorithm>

#include "common/checked_at.h"

void cAnimePlayer::SetFrames(const AnimeFrameSrc* const* table) {
  if (!table) return;
  m_vAnime.clear();
  for (; *table; ++table) {
    std::vector<AnimeStep> frames;
    // Copies up to and including the first negative-valued frame, which stays as the list's
    // control step.
    for (const AnimeFrameSrc* f = *table;; ++f) {
      frames.push_back(AnimeStep{f->nValue, f->nTime, int32_t(f->bLock)});
      if (f->nValue < 0) break;
    }
    m_vAnime.push_back(std::move(frames));
  }
  m_nAnime = 0;
  m_nFrame = 0;
  m_nTimer = 0;
}

void cAnimePlayer::SetTable(AnimeStepTable table) {
  m_vAnime = std::move(table);
  m_nAnime = 0;
  m_nFrame = 0;
  m_nTimer = 0;
}

void cAnimePlayer::SetSteps(const std::vector<AnimeStep>& steps) { SetTable(AnimeStepTable{steps}); }

void cAnimePlayer::StretchFirstLocked(int32_t extra) {
  if (m_nAnime < 0 || size_t(m_nAnime) >= m_vAnime.size()) return;
  for (AnimeStep& step : m_vAnime[size_t(m_nAnime)]) {
    // The control step ends the search, so only real steps are stretched.
    if (step.nPattern < 0) return;
    if (step.bLocked) {
      // Clamped in 64 bits: 2147483000 plus 1000 stays at INT32_MAX instead of wrapping.
      step.nFrames = int32_t(std::clamp<int64_t>(int64_t(step.nFrames) + extra, INT32_MIN, INT32_MAX));
      return;
    }
  }
}

void cAnimePlayer::Clear() { m_vAnime.clear(); }

const AnimeStep* cAnimePlayer::Current() const {
  if (m_vAnime.empty()) return nullptr;
  // A bad animation number is reported and the first animation is shown.
  const std::vector<AnimeStep>& frames = CheckedAt(m_vAnime, m_nAnime);
  if (frames.empty()) return nullptr;
  return &CheckedAt(frames, m_nFrame);
}

int32_t cAnimePlayer::SetAnime(int32_t anime, bool force) {
  if (!force) {
    const AnimeStep* frame = Current();
    if (frame && frame->bLocked) return 0;
  }
  m_nAnime = anime;
  m_nFrame = 0;
  m_nTimer = 0;
  return 1;
}

int32_t cAnimePlayer::ChangeAnime(int32_t anime, bool force) {
  if (anime == m_nAnime) return 1;
  return SetAnime(anime, force);
}

int32_t cAnimePlayer::Update() {
  const AnimeStep* frame = Current();
  if (!frame) return 0;
  ++m_nTimer;
  // With nFrames 3, the third update ends the step and resets the timer.
  if (m_nTimer >= frame->nFrames) {
    m_nTimer = 0;
    // A list that is stepped on after its end frame keeps showing that frame
    // instead of running past the end of the list.
    const int32_t size = int32_t(CheckedAt(m_vAnime, m_nAnime).size());
    if (m_nFrame + 1 < size) ++m_nFrame;
    const AnimeStep* next = Current();
    switch (next->nPattern) {
      // Forced, so a locked frame cannot refuse the jump.
      case kAnimeJump: SetAnime(next->nFrames, true); break;
      case kAnimeLoop: m_nFrame = 0; break;
      case kAnimeStay:
        // Steps back to the last real frame; each later end of that frame meets kAnimeStay again,
        // so it stays shown.
        if (m_nFrame > 0) --m_nFrame;
        break;
      default: break;
    }
  }
  return GetFrame();
}

int32_t cAnimePlayer::GetFrame() const {
  const AnimeStep* frame = Current();
  return frame ? frame->nPattern : 0;
}
