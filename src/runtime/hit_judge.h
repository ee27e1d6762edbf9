// Hit judgement: who touches whom once per update. Attack objects hit
// characters of other factions and clash with each other, characters of
// different factions hit each other with their bodies, the hero takes items,
// and characters whose HP ran out are swept out of play. (Block characters
// are block_chara_contact.h's.)
//
// The playing frame calls, in each update: DefeatSweep while the scene's
// defeat sweep is on and the update is one the judging schedule names (for
// the block characters, the hero and the others, before they move),
// AttackHitJudge after the attack objects moved, then ItemPickUp while the
// hero lives.
// Each returns a stage result: 0 play on, 1 the stage ends (goal), 2 a miss
// (the caller defeats the hero); DefeatSweep returns 1 when the frame is to
// end.
//
// Flows run inside these walks (triggers 4, 7, 8, 20, the damage
// notifications, death flows). Whatever they remove is only marked; the
// walks themselves erase only through their own iterators, taking the next
// node first. A character swept out of play (DefeatSweep) loses its
// relations and its faction entry and is marked removed: the walker of the
// character list erases it.
//
// Factions: g_FactionCharas holds the characters of each faction (the
// hero's too); a faction number outside 0..7 is broken data, reported as a
// bad index (and the game closed in order), the first list standing in.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

class cAttackObjs;
class cChara;
class cHero;

// What hit judgement asks of the play scene besides its sounds (those go
// through the play state's requests): the goal check of a defeated character
// and the end of a cleared stage. The play scene installs its answers; tests
// install a fake. With none installed GoalCheck only defeats
// (DefeatCharacter) and StageEnd does nothing.
class cPlayOutcomes {
 public:
  virtual ~cPlayOutcomes() = default;
  // Defeats a character whose HP ran out and acts on DefeatCharacter's
  // result: 1 the stage ends, 2 the hero dies; returns that result.
  virtual int32_t GoalCheck(cChara& chara) = 0;
  // The stage is cleared: its totals, then the stage-end phase.
  virtual void EndStage() = 0;
};
void SetPlayOutcomes(cPlayOutcomes* outcomes);
cPlayOutcomes* GetPlayOutcomes();
// Through the installed outcomes, or the default.
int32_t JudgeGoalCheck(cChara& chara);

// The characters of one faction, by checked access.
std::list<cChara*>& FactionCharas(int32_t faction);
// Takes a character out of play: its relations are unlinked, it leaves its
// faction list and is marked removed (the list's walker erases it).
void TakeOutOfPlay(cChara& chara);

// The judging schedule: entry u - 1 is 1 when update u of a frame judges
// attacks against characters and may run the defeat sweep (the play scene
// builds it at stage set-up from the stage's judging count; a stage that
// judges at the most names every update). Empty: every update.
extern std::vector<int32_t> g_vJudgeSchedule;
// Whether the current update (the play state's update index) is one the
// schedule names.
bool IsJudgedUpdate();
// Set while AttackHitJudge runs.
extern int32_t g_bJudgingHits;

// The three loops, in this order: attacks against characters of the other
// factions (only in the updates the judging schedule names, so a fast attack
// can pass a character between two of them), bodies of characters of
// different factions and attacks against attacks of the other factions (both
// in every update). An attack hits a character once (its hit list keeps
// identities) unless it vanishes on the hit; a vanishing attack that passes
// through characters hits each once and flies on. What a hit or a clash ends
// is erased before the judgement returns, on every way out; finished attacks
// are erased after the first loop whether or not it ran.
int32_t AttackHitJudge(cAttackObjs& attacks);
// Sweeps the characters whose HP ran out: the hero first (a miss, or the
// stage end and its phase when its death flows clear the stage), then the
// character list. 1 when the frame ends (stage ended or the hero defeated).
// The commands that make another character leave play set the play state's
// defeat-sweep switch; the sweep clears it once it has walked the whole list
// without ending the frame, so a character the old rule (m_bRule272) keeps
// in the list is judged once, not again in every later update. A sweep that
// ends the frame leaves the switch on: what it did not reach is swept if
// play goes on.
int32_t DefeatSweep();
// The defeat of a hit character: the hero gives 2 (a miss), an already
// defeated one 0, any other the stage result of its defeat.
int32_t DefeatCharacter(cChara& victim);
// The hero takes the items it touches (take kind 0 once and the item goes,
// 1 once per touch, 2 never).
int32_t ItemPickUp(cHero& hero);
// Applies the item of a palette (kind 1 common, 2 stage; the block's or the
// attack's item) to the hero as a taken item: a temporary running item made
// from the definition. 0 when there is no such item.
int32_t GivePaletteItem(int32_t paletteKind, int32_t index, cHero& hero);
