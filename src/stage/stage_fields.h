// The meaning of the stage record's numbered size and rule fields that the
// running objects read (S36..S84, S95..S98), in one place. Sizes are
// {width, height} in dots; a bottom-align switch puts a box on the cell's
// bottom instead of its centre.
//   s36, s37  hero walking judge     s38, s39  hero flying judge
//   s40, s41  hero walking hit       s42, s43  hero flying hit
//   s44, s45  hero third box         s46, s47  second shared hit
//   s48, s49  bottom-align of the hero's walking / flying judge
//   s50, s51  bottom-align of the hero's walking / flying hit
//   s52..s55  box display modes (judge, body, third, damage)
//   s56..s59  their colour choices (0..7)
//   s60, s61  walking judge          s62, s63  flying judge
//   s64, s65  walking hit            s66, s67  flying hit
//   s68, s69  first shared hit
//   s70, s71  bottom-align of the walking / flying judge
//   s72, s73  bottom-align of the walking / flying hit
//   s74, s75  item judge
//   s76, s77  shot judge of the hero's attacks
//   s78, s79  shot judge of the others' attacks
//   s84       homing limited to characters on screen (above 0)
//   s85       fall delay: updates without ground before an object counts as
//             airborne
//   s94       attacks and bodies are judged only for objects on screen
//   s95..s98  invincibility frames: hero per attacker, hero general,
//             others per attacker, others general
// The play scene's settings (stage set-up, the phases, the frame drawing):
//   s2, s3    extent of the playfield beyond its margin, x and y, in dots
//             (the far bound is this + 640; the stage size in dots reaches
//             the block map's far edge)
//   s14       time limit on             s15  its time (seconds)
//   s16       warning time (seconds)    s23  judging count: updates of a
//             frame in which attacks are judged and the defeat sweep may
//             run (0, or the frame's update count or more: every update)
//   s25       the tune's play option    s26  keep the tune when it already plays
//   s27       eight drawing layers      s28  carry the hero's status over
//   s30       HUD shown                 s31  the stage-end screen ends by itself
//   s32       stage-number banner       s33  second banner
//   s34       stage-clear banner        s35  game-over banner
//   s86       clear the flagged carry-over slots after a miss
//   vStageFlags  the five totals ranked (score, time left, clear time, HP, SP)
//   aIntSet[0..4]  erase areas (four side switches, then four margins in
//             blocks): characters, block characters, items, the hero's
//             attacks, the others' attacks
#pragma once
#include <cstdint>

#include "stage/named_field.h"
#include "stage/stage_record.h"

struct StageSize {
  int32_t w = 0, h = 0;
};

// Judge and hit sizes of characters: hero or not, flying or walking.
inline StageSize StageJudgeSize(const cStage& s, bool hero, bool flying) {
  if (hero) return flying ? StageSize{s.s38, s.s39} : StageSize{s.s36, s.s37};
  return flying ? StageSize{s.s62, s.s63} : StageSize{s.s60, s.s61};
}
inline int32_t StageJudgeBottom(const cStage& s, bool hero, bool flying) {
  if (hero) return flying ? s.s49 : s.s48;
  return flying ? s.s71 : s.s70;
}
// A judge box in the 32-dot cell: centred across, on the cell's bottom or
// centred down as the stage says.
struct StageBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
inline StageBox StageJudgeBox(const cStage& s, bool hero, bool flying) {
  const StageSize size = StageJudgeSize(s, hero, flying);
  const int32_t y = StageJudgeBottom(s, hero, flying) ? 32 - size.h : (32 - size.h) / 2;
  return {(32 - size.w) / 2, y, size.w, size.h};
}
inline StageSize StageHitSize(const cStage& s, bool hero, bool flying) {
  if (hero) return flying ? StageSize{s.s42, s.s43} : StageSize{s.s40, s.s41};
  return flying ? StageSize{s.s66, s.s67} : StageSize{s.s64, s.s65};
}
inline int32_t StageHitBottom(const cStage& s, bool hero, bool flying) {
  if (hero) return flying ? s.s51 : s.s50;
  return flying ? s.s73 : s.s72;
}
inline StageSize StageSharedHit1(const cStage& s) { return {s.s68, s.s69}; }
inline StageSize StageSharedHit2(const cStage& s) { return {s.s46, s.s47}; }
inline StageSize StageHeroThird(const cStage& s) { return {s.s44, s.s45}; }
inline StageSize StageItemJudge(const cStage& s) { return {s.s74, s.s75}; }
inline StageSize StageShotJudge(const cStage& s, bool heroAttack) {
  return heroAttack ? StageSize{s.s76, s.s77} : StageSize{s.s78, s.s79};
}
// Box k (0 judge, 1 body, 2 third, 3 damage) of the hero's box display.
inline int32_t StageBoxMode(const cStage& s, int32_t k) {
  const int32_t m[4] = {s.s52, s.s53, s.s54, s.s55};
  return k >= 0 && k < 4 ? m[k] : 0;
}
inline int32_t StageBoxColour(const cStage& s, int32_t k) {
  const int32_t c[4] = {s.s56, s.s57, s.s58, s.s59};
  return k >= 0 && k < 4 ? c[k] : 0;
}
inline bool StageHomingOnScreen(const cStage& s) { return s.s84 > 0; }
// Invincibility frames for a character the player controls (hero) or not.
inline int32_t StageInvincibleFrames(const cStage& s, bool hero) { return hero ? s.s96 : s.s98; }
inline int32_t StageInvincibleFromFrames(const cStage& s, bool hero) { return hero ? s.s95 : s.s97; }
// Updates without ground under its feet before a walking object counts as
// airborne.
inline int32_t StageFallDelay(const cStage& s) { return s.s85; }
// Only objects on screen take part in the attack and body hits.
inline bool StageJudgesOnScreenOnly(const cStage& s) { return s.s94 != 0; }

// The play scene's settings.
Q4_FIELD(StageExtentX, s2)
Q4_FIELD(StageExtentY, s3)
Q4_FIELD(StageTimeLimitOn, s14)
Q4_FIELD(StageTimeLimit, s15)
Q4_FIELD(StageWarnTime, s16)
Q4_FIELD(StageJudgeCount, s23)
Q4_FIELD(StageBgmOption, s25)
Q4_FIELD(StageKeepBgm, s26)
Q4_FIELD(StageEightLayers, s27)
Q4_FIELD(StageCarryOver, s28)
Q4_FIELD(StageHud, s30)
Q4_FIELD(StageAutoResult, s31)
Q4_FIELD(StageNumberBanner, s32)
Q4_FIELD(StageSecondBanner, s33)
Q4_FIELD(StageClearBanner, s34)
Q4_FIELD(StageGameOverBanner, s35)
Q4_FIELD(StageResetFlagged, s86)
// Scroll settings of an axis (0 x, 1 y): auto-scroll switch and speed (tenths
// of a dot per frame), the range switches and their first and last block.
inline int32_t StageAutoScroll(const cStage& s, int32_t axis) { return axis == 0 ? s.s17 : s.s18; }
inline int32_t StageScrollSpeed(const cStage& s, int32_t axis) { return axis == 0 ? s.s19 : s.s20; }
inline int32_t StageRangeFirstOn(const cStage& s, int32_t axis) { return axis == 0 ? s.s5 : s.s7; }
inline int32_t StageRangeLastOn(const cStage& s, int32_t axis) { return axis == 0 ? s.s6 : s.s8; }
inline int32_t StageRangeFirst(const cStage& s, int32_t axis) { return axis == 0 ? s.s9 : s.s11; }
inline int32_t StageRangeLast(const cStage& s, int32_t axis) { return axis == 0 ? s.s10 : s.s12; }

// A background layer (cBackLayer): l1 on, l2 plain colour (l3 its palette
// colour), l4 drawn in front of the blocks, l5 and l6 the parallax factors x
// and y, l7 and l8 auto-scroll on x and y, l9 and l10 the auto-scroll speeds
// (dots per frame), m_str the picture's file name.
Q4_FIELD(LayerOn, l1)
Q4_FIELD(LayerPlain, l2)
Q4_FIELD(LayerColour, l3)
Q4_FIELD(LayerFront, l4)
Q4_FIELD(LayerParallaxX, l5)
Q4_FIELD(LayerParallaxY, l6)
Q4_FIELD(LayerAutoX, l7)
Q4_FIELD(LayerAutoY, l8)
Q4_FIELD(LayerSpeedX, l9)
Q4_FIELD(LayerSpeedY, l10)
