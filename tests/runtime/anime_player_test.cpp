/*
 * Tests cAnimePlayer, which copies a null-terminated table of frame lists and steps through one
 * list per Update call, returning each frame's value. Negative values steer it: -1 stays on the
 * frame before, -2 loops to the start, -3 jumps to the animation numbered in its time field, and
 * -4 is itself returned and kept. A frame's third field locks it, so SetAnime and ChangeAnime
 * refuse to leave it unless forced. Each test builds lists through Table and Make, then checks
 * returned values and the CurrentAnime, CurrentFrame and Timer state.
 */
#include "runtime/anime_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/record_test_env.h"

namespace {

using q4test::RecordTestEnv;

// Builds a player from frame lists written as {value, time, lock}.
struct Table {
  std::vector<std::vector<AnimeFrameSrc>> lists;
  std::vector<const AnimeFrameSrc*> ptrs;
  // ptrs point into this object's own lists and end with nullptr, the shape SetFrames reads, so
  // the Table must outlive any use of ptrs.
  explicit Table(std::vector<std::vector<AnimeFrameSrc>> l) : lists(std::move(l)) {
    for (auto& f : lists) ptrs.push_back(f.data());
    ptrs.push_back(nullptr);
  }
};

// The player copies the frames when given them, so it can be returned while t stays with the
// caller.
cAnimePlayer Make(const Table& t) {
  cAnimePlayer p;
  p.SetFrames(t.ptrs.data());
  return p;
}

std::vector<int32_t> Steps(cAnimePlayer& p, int calls) {
  std::vector<int32_t> got;
  for (int i = 0; i < calls; ++i) got.push_back(p.Update());
  return got;
}

TEST(runtime_AnimePlayer, StepsThroughFramesLoopsStaysAndJumps) {
  struct Case {
    const char* name;
    std::vector<std::vector<AnimeFrameSrc>> lists;
    std::vector<int32_t> values;  // what successive Update calls return
  };
  // The first Update already counts one tick: in "loop" frame 5 of duration 3 is returned twice,
  // later ones three times; in "jump" the one-tick frame 5 is passed at once, so -3 sends the
  // first call to animation 2's value 40.
  const Case cases[] = {
      {"loop", {{{5, 3, 0}, {6, 3, 0}, {-2, 0, 0}}}, {5, 5, 6, 6, 6, 5, 5, 5, 6}},
      {"stay", {{{5, 2, 0}, {-1, 0, 0}}}, {5, 5, 5, 5, 5}},
      {"stay after two frames", {{{1, 1, 0}, {2, 2, 0}, {-1, 0, 0}}}, {2, 2, 2, 2}},
      {"durations 0 and 1 advance every call", {{{7, 0, 0}, {8, 1, 0}, {9, 1, 0}, {-2, 0, 0}}},
       {8, 9, 7, 8, 9, 7}},
      {"jump starts the named animation",
       {{{5, 1, 0}, {-3, 2, 0}}, {{1, 1, 0}, {-2, 0, 0}}, {{40, 2, 0}, {41, 1, 0}, {-1, 0, 0}}},
       {40, 40, 41, 41}},
      {"end frame is returned and kept", {{{3, 2, 0}, {-4, 1, 0}}}, {3, -4, -4, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTestEnv env;
    Table t(c.lists);
    cAnimePlayer p = Make(t);
    EXPECT_EQ(Steps(p, int(c.values.size())), c.values);
    // The bad-number test shows a close is counted when an error is reported; none of these cases
    // reports one.
    EXPECT_EQ(env.TakeCloses(), 0);
  }
}

TEST(runtime_AnimePlayer, JumpOnFirstCallForcesPastALock) {
  Table t({{{5, 1, 0}, {-3, 4, 0}},
           {{0, 1, 0}, {-2, 0, 0}},
           {{0, 1, 0}, {-2, 0, 0}},
           {{0, 1, 0}, {-2, 0, 0}},
           {{77, 3, 1}, {78, 1, 0}, {-2, 0, 0}}});
  cAnimePlayer p = Make(t);
  // Animation 4's first frame is locked, yet the jump enters it with its timer at 0: a jump forces
  // the change.
  EXPECT_EQ(p.Update(), 77);
  EXPECT_EQ(p.CurrentAnime(), 4);
  EXPECT_EQ(p.CurrentFrame(), 0);
  EXPECT_EQ(p.Timer(), 0);
}

TEST(runtime_AnimePlayer, SetFramesCopiesUpToTheTerminatorAndResets) {
  const AnimeFrameSrc a[] = {{2, 5, 1}, {3, 6, 0}, {-2, 9, 1}, {99, 99, 99}};
  const AnimeFrameSrc b[] = {{-4, 0, 0}};
  const AnimeFrameSrc* table[] = {a, b, nullptr};
  cAnimePlayer p;
  p.SetFrames(table);
  // The {99,99,99} row after the -2 terminator is not copied, while the terminator keeps its time
  // and lock fields.
  ASSERT_EQ(p.Animations().size(), 2u);
  EXPECT_EQ(p.Animations()[0],
            (std::vector<AnimeStep>{{2, 5, 1}, {3, 6, 0}, {-2, 9, 1}}));
  EXPECT_EQ(p.Animations()[1], (std::vector<AnimeStep>{{-4, 0, 0}}));

  // A later table replaces the animations and starts over; a null one keeps them.
  p.SetAnime(1, true);
  p.SetFrames(nullptr);
  EXPECT_EQ(p.CurrentAnime(), 1);
  EXPECT_EQ(p.Animations().size(), 2u);
  const AnimeFrameSrc c[] = {{8, 2, 0}, {-1, 0, 0}};
  const AnimeFrameSrc* table2[] = {c, nullptr};
  p.Update();
  p.SetFrames(table2);
  EXPECT_EQ(p.Animations().size(), 1u);
  EXPECT_EQ(p.CurrentAnime(), 0);
  EXPECT_EQ(p.CurrentFrame(), 0);
  EXPECT_EQ(p.Timer(), 0);
  EXPECT_EQ(p.GetFrame(), 8);
}

TEST(runtime_AnimePlayer, LockedFrameRefusesUnforcedChanges) {
  Table t({{{10, 2, 1}, {11, 2, 0}, {-2, 0, 0}}, {{20, 1, 0}, {-1, 0, 0}}, {{30, 1, 0}, {-1, 0, 0}}});
  cAnimePlayer p = Make(t);
  EXPECT_EQ(p.Update(), 10);
  EXPECT_EQ(p.SetAnime(2, false), 0);
  EXPECT_EQ(p.ChangeAnime(1, false), 0);
  EXPECT_EQ(p.CurrentAnime(), 0);
  EXPECT_EQ(p.Timer(), 1);
  // Forced, the change is made and the new animation's first frame is shown at once.
  EXPECT_EQ(p.SetAnime(2, true), 1);
  EXPECT_EQ(p.GetFrame(), 30);

  // Off the locked frame the change is taken without force.
  cAnimePlayer q = Make(t);
  // Two Updates pass the two-tick locked frame 10 and land on 11, which has no lock.
  Steps(q, 2);
  EXPECT_EQ(q.GetFrame(), 11);
  EXPECT_EQ(q.SetAnime(1, false), 1);
  EXPECT_EQ(q.GetFrame(), 20);
}

TEST(runtime_AnimePlayer, ChangeAnimeToTheCurrentOneResetsNothing) {
  Table t({{{10, 3, 0}, {11, 3, 0}, {-2, 0, 0}}, {{20, 1, 0}, {-1, 0, 0}}});
  cAnimePlayer p = Make(t);
  Steps(p, 4);
  EXPECT_EQ(p.CurrentFrame(), 1);
  EXPECT_EQ(p.Timer(), 1);
  // Returns 1 as taken, yet frame 1 and timer 1 are kept.
  EXPECT_EQ(p.ChangeAnime(0, false), 1);
  EXPECT_EQ(p.CurrentFrame(), 1);
  EXPECT_EQ(p.Timer(), 1);
  // SetAnime with the same number does restart it.
  EXPECT_EQ(p.SetAnime(0, false), 1);
  EXPECT_EQ(p.CurrentFrame(), 0);
  EXPECT_EQ(p.Timer(), 0);
}

TEST(runtime_AnimePlayer, EmptyPlayerShowsZero) {
  RecordTestEnv env;
  cAnimePlayer p;
  EXPECT_EQ(p.Update(), 0);
  EXPECT_EQ(p.GetFrame(), 0);
  // With no frames an unforced SetAnime still returns 1, even for a number out of range, and every
  // Update shows 0.
  EXPECT_EQ(p.SetAnime(3, false), 1);
  EXPECT_EQ(p.Update(), 0);
  // A table of no animations, and Clear, leave it empty too.
  const AnimeFrameSrc* none[] = {nullptr};
  p.SetFrames(none);
  EXPECT_EQ(p.Update(), 0);
  Table t({{{4, 1, 0}, {-2, 0, 0}}});
  cAnimePlayer q = Make(t);
  q.Clear();
  EXPECT_EQ(q.Update(), 0);
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(runtime_AnimePlayer, BadAnimationNumberReportsAndShowsTheFirst) {
  RecordTestEnv env;
  Table t({{{6, 1, 0}, {-3, 9, 0}}, {{50, 1, 0}, {-1, 0, 0}}});
  cAnimePlayer p = Make(t);
  // The jump names animation 9 of 2: reported, and animation 0's frame shown.
  EXPECT_EQ(p.Update(), 6);
  EXPECT_EQ(p.CurrentAnime(), 9);
  EXPECT_NE(env.Log().find("err V[9] ( 2 , 24 )"), std::string::npos);
  EXPECT_GE(env.TakeCloses(), 1);
}

}  // namespace
