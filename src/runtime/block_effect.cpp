/*
 * Applies the special effect and the item of the block cell the hero stands on, as found by the
 * foot tests in m_pBlockUnder. ApplyBlockEffect reads the cell only between effect runs, starts a
 * run of StageSubSteps() updates, applies the running effect to the x velocity each update and
 * mirrors it into the underfoot fields. GiveBlockItem gives the item under a cooldown, and each
 * call records the landed cell for the next one.
 */
#include "runtime/block_effect.h"

#include <algorithm>

#include "project/system_data.h"
#include "runtime/block_contact.h"
#include "runtime/block_map.h"
#include "runtime/hero.h"
#include "runtime/hit_judge.h"
#include "runtime/play_state.h"
#include "stage/palette_inherit.h"

namespace {

// The block fields these effects read.
int32_t BlockSpecialKind(const cBlockCell& cell) { return cell.b14; }
int32_t BlockSpecialValue(const cBlockCell& cell) { return cell.b15; }
int32_t BlockItemPalette(const cBlockCell& cell) { return cell.b16; }
int32_t BlockItemIndex(const cBlockCell& cell) { return cell.b17; }

enum eBlockSpecial : int32_t {
  kSpecialJump = 1,
  kSpecialNoJump = 2,
  kSpecialSpeed = 3,
  kSpecialPushLeft = 4,
  kSpecialPushRight = 5,
};

constexpr int32_t kSoundJumpPad = 10;
constexpr int32_t kItemWaitFrames = 60;

// A cell that no longer hits (conditions failed, or it spares this block kind) does nothing.
bool StandsOnHittingCell(const cHero& hero) {
  return hero.m_pBlockUnder && GetHitKind(*hero.m_pBlockUnder, hero.m_nBlockKind) != 0;
}

}  // namespace

int32_t ApplyBlockEffect(cHero& hero) {
  if (hero.m_bFloating) return 0;
  const int32_t n = StageSubSteps();
  int32_t result = 0;
  // The cell is read again only after the previous run has ended, so a hero standing still
  // restarts the effect every n updates rather than every update.
  if (hero.m_nBlockEffectSteps == 0 && StandsOnHittingCell(hero)) {
    cBlockCell& cell = *hero.m_pBlockUnder;
    const int32_t kind = BlockSpecialKind(cell);
    const int32_t x = BlockSpecialValue(cell);
    switch (kind) {
      case kSpecialJump:
        g_PlayState.PlaySE(kSoundJumpPad);
        // The height is the value's low byte, in half blocks.
        hero.m_dVY = hero.JumpSpeedForHeight(double(uint8_t(x & 0xFF)));
        hero.m_bJumpUsed = hero.m_bInAir = 1;
        hero.m_bJumpReady = 0;  // the hero's fall state ends: no key jump on top of it
        hero.m_nJumpHold = JumpFramesForSpeed(hero.m_dVY);
        if (BlockItemPalette(cell) != 0) result = GiveBlockItem(hero);
        break;
      case kSpecialNoJump:
        hero.m_bNoJump = 1;
        break;
      case kSpecialSpeed:
        hero.m_nBlockEffectKind = kind;
        // Example: value 150 gives a factor of 1.5, applied in each of the n updates.
        hero.m_dBlockEffectAmount = x * 0.01;
        hero.m_nBlockEffectSteps = n;
        break;
      case kSpecialPushLeft:
      case kSpecialPushRight:
        hero.m_nBlockEffectKind = kind;
        // The value is spread over the run: value 30 with n = 3 adds 1.0 per update, 3.0 in all.
        hero.m_dBlockEffectAmount = x * 0.1 / n;
        hero.m_nBlockEffectSteps = n;
        break;
      default:
        break;
    }
    // Another kind, or none, lifts a no-jump flag left by an earlier block.
    if (kind != kSpecialNoJump) hero.m_bNoJump = 0;
  }

  // The hero's underfoot state (its slide in the horizontal step) follows
  // the effect acting in this update.
  hero.m_bUnderOn = hero.m_nBlockEffectSteps > 0 ? 1 : 0;
  hero.m_nUnderKind = hero.m_nBlockEffectKind;
  hero.m_dUnderFactor = hero.m_dBlockEffectAmount;
  if (hero.m_nBlockEffectSteps > 0) {
    const double amount = hero.m_dBlockEffectAmount;
    switch (hero.m_nBlockEffectKind) {
      case kSpecialSpeed:
        hero.m_dVX *= amount;
        break;
      case kSpecialPushLeft:
        hero.m_dVX -= amount;
        if (hero.m_dMoveVX > 0) hero.m_dMoveVX = 0;
        break;
      case kSpecialPushRight:
        hero.m_dVX += amount;
        if (hero.m_dMoveVX < 0) hero.m_dMoveVX = 0;
        break;
      default:
        break;
    }
    // The pre-decrement runs the effect exactly n updates; the snap then lets a hero that stepped
    // off meanwhile drop onto a block just below.
    if (--hero.m_nBlockEffectSteps <= 0) {
      hero.m_nBlockEffectSteps = 0;
      SnapToGround(hero);
    }
  }
  return result;
}

int32_t GiveBlockItem(cHero& hero) {
  // The cell last landed on, as it stands now, is what the next update
  // compares with: whether the hero landed on another cell meanwhile.
  struct RememberLanding {
    cHero& h;
    ~RememberLanding() { h.m_pLastLandedAtStart = h.m_pLastLanded; }
  } remember{hero};
  // Read first: the destructor overwrites it on every return, so this holds the value the previous
  // call left.
  cBlockCell* const landedAtStart = hero.m_pLastLandedAtStart;

  if (hero.m_bFloating) return 0;
  bool given = false;
  if (hero.m_nBlockItemCooldown == 0 && StandsOnHittingCell(hero)) {
    const cBlockCell& cell = *hero.m_pBlockUnder;
    if (BlockItemPalette(cell) != 0 &&
        GetPaletteItem(BlockItemPalette(cell), BlockItemIndex(cell))) {
      given = true;
      const int32_t r = GivePaletteItem(BlockItemPalette(cell), BlockItemIndex(cell), hero);
      // A non-zero item result is returned at once, without starting the wait.
      if (r != 0) return r;
      hero.m_nBlockItemCooldown = StageSubSteps() * kItemWaitFrames;
    }
  }
  if (hero.m_nBlockItemCooldown > 0) {
    // Being in the air clears the wait, so the next landing can give the item again.
    if (hero.m_bJumping) {
      hero.m_nBlockItemCooldown = 0;
    } else {
      hero.m_nBlockItemCooldown = std::max(hero.m_nBlockItemCooldown - 1, 0);
      // Landing on another cell this update also ends the wait, unless an item was just given.
      if (hero.m_pBlockUnder && hero.m_pLastLanded != landedAtStart && !given) {
        hero.m_nBlockItemCooldown = 0;
        SnapToGround(hero);
      }
    }
  }
  return 0;
}

void SnapToGround(cChara& obj) {
  if (g_SystemData.m_bRule793) {
    if (obj.m_dVY >= 0) obj.m_dVY += 1.0;
    return;
  }
  const double n = StageSubSteps();
  // Only a walking object with a downward velocity of at most 1/n is snapped.
  if (obj.m_dVY < 0 || obj.m_dVY > 1.0 / n || obj.m_bRiding || obj.m_bJumping) return;
  // The probe line lies 4 dots below the feet, shifted by this update's x velocity.
  const double y = obj.m_rcJudge.bottom + 4;
  const ProbedCell cell =
      ScanEdgeCells(obj, obj.m_rcJudge.left + obj.m_dVX, y, obj.m_rcJudge.right + obj.m_dVX, y);
  // Example: n = 4 gives 1.75.
  if (cell.pCell && cell.nKind != 0) obj.m_dVY = 7.0 / n;
}
