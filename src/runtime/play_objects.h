// The running objects of the stage being played, and the few values of the
// play scene that they read. The play scene owns them: stage set-up fills
// them, the playing frame walks them and erases what leaves play, and stage
// end empties them. Objects and flows read them; summons append to them.
//
// The lists are node-based, so an object summoned while a list is walked
// does not move the others; an object removed while a list is walked is only
// marked (removed, defeated) and the walker erases it, taking the next node
// first.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "runtime/effect_obj.h"
#include "runtime/hero.h"
#include "runtime/running_item.h"
#include "runtime/stage_chara.h"

constexpr int32_t kFactionCount = 8;

extern std::list<cStageChara> g_CharaList;               // the stage characters
extern std::vector<std::unique_ptr<cHero>> g_CharaVec;   // the hero at 0
extern std::list<cItemObj> g_ItemList;                   // the running items
// The characters of each faction (the hero's too), in the order they came.
extern std::array<std::list<cChara*>, kFactionCount> g_FactionCharas;
// Effect displays (hits, defeats): drawn until their animation ends.
extern std::list<cEffectObj> g_EffectList;

// The hero, or null before set-up.
cHero* GetHero();

// The stage's block (0, 0) in cells of the playfield (the stage grown by a
// margin on every side): placements count from it.
extern int32_t g_nBlockOriginX;
extern int32_t g_nBlockOriginY;
// The data version of the replay being played back; 833 when none is.
extern int32_t g_nPlaybackVersion;
// The two system counters that a character's status condition compares
// (value kind 0 the time left in seconds, 1 the play time in 1/100 s).
extern int32_t g_nSystemCounter[2];

// A new running-object identity: never 0, never reused until the counter is
// reset at stage set-up.
int32_t NewObjectId();
void ResetObjectIds();

// What a defeat asks of the game above the running objects: the game's score
// and the hand-over of a carried item. The play scene installs its answers;
// tests install a fake. With none installed the score stays and no item is
// handed over.
class cDefeatRewards {
 public:
  virtual ~cDefeatRewards() = default;
  virtual int32_t GetScore() = 0;
  virtual void SetScore(int32_t score) = 0;
  // Applies a taken item to the taker (its message, sound and item
  // commands): 0 goes on, 1 the stage ends (the victim stays in play), 2 a
  // miss.
  virtual int32_t ApplyEffectRecord(cItemObj& item, cChara& taker) = 0;
};
void SetDefeatRewards(cDefeatRewards* rewards);
cDefeatRewards* GetDefeatRewards();

// Empties every list above (the objects are destroyed: the characters'
// relations with them) and resets the values.
void ClearPlayObjects();
