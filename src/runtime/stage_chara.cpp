/*
 * Sets up and runs stage characters. Init builds one from a definition: its judge box, hit boxes,
 * scale, carried item, activation axes and flows. SetBlockPos places it on the block grid, and the
 * move steps turn the base character's step codes into the codes that ask for removal or death. In
 * the activation pass, UpdateAwake reads the group flags that UpdateActive raises, so a character
 * woken through its group sees only the flags set before its own UpdateAwake call.
 */
#include "runtime/stage_chara.h"

#include "common/numeric.h"
#include "runtime/chara_graphic.h"
#include "runtime/play_objects.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"

cStageChara::cStageChara(const cStageChara& other) : cChara(other), cStageCharaData(other) {}

// The base part is always copied. The stage fields are copied only from another cStageChara that
// is not this one, so a copy from a plain cChara keeps this object's own item, activation and
// awake state.
cChara& cStageChara::CopyChara(const cChara& other) {
  cChara::CopyChara(other);
  if (const auto* s = dynamic_cast<const cStageChara*>(&other); s && s != this)
    static_cast<cStageCharaData&>(*this) = *s;
  return *this;
}

void cStageChara::Init(int32_t identity, const cCharaDef& def, const cItemObj* carried, int32_t a,
                       int32_t b, int32_t c, int32_t d, int16_t multiplier) {
  const int32_t scale = DefScale(def);
  Setup(&def, a, b, c, d, 0, 0);
  const bool flying = DefFlying(m_Def) != 0;
  const bool block = DefBlockChara(m_Def) != 0;
  // A block character takes a fixed 32x32 judge box. Any other takes the stage's judge box for
  // walkers or flyers.
  const StageBox box = block ? StageBox{0, 0, 32, 32} : StageJudgeBox(g_Stage, false, flying);
  cGameObj::Init(identity, DefController(m_Def), DefPlayer(m_Def), DefBlockKind(m_Def),
                 DefGraphic(m_Def), nullptr, 0, box.x, box.y, box.w, box.h, 32, 32, DefFacing(m_Def),
                 flying ? 1 : 0, multiplier);
  // A block character's body and damage boxes cover its whole 32x32 cell instead of the
  // definition's hit boxes.
  if (block) {
    m_BodyBox.Set(0, 0, 32, 32);
    m_DamageBox.Set(0, 0, 32, 32);
  } else {
    SetHitBoxes(false, flying);
  }
  SetScale(scale, 1, 1);
  m_nSpare3 = m_nMarkBlink = 0;
  // A null item leaves m_bCarried at 0, so GetItem returns null and no mark icon is drawn.
  if (carried)
    m_Item.CopyFromDef(*carried);
  else
    m_Item.m_bCarried = 0;
  const int32_t activation = DefActivation(m_Def);
  // Activation 2 ignores x, 1 ignores y, 3 ignores both and any other value neither; for example,
  // activation 3 gives m_bIgnoreX = m_bIgnoreY = 1.
  m_bIgnoreX = (activation == 2 || activation == 3) ? 1 : 0;
  m_bIgnoreY = (activation == 1 || activation == 3) ? 1 : 0;
  m_bAwake = 0;
  // Animation 0 for flyers, 1 for walkers.
  m_Anime.SetAnime(flying ? 0 : 1, true);
  SetupFromDef(m_Def.m_vFlow, 0, -1);
}

void cStageChara::SetBlockPos(int32_t bx, int32_t by) {
  // Block cell to dots: (origin + bx) * 32 plus the base offset. For example, origin 2, bx 3 and
  // offset 0 give left 160.5; only the left edge gets the extra half dot.
  m_rcJudge.left = double((int64_t(g_nBlockOriginX) + bx) * 32 + m_nBaseOffsetX) + 0.5;
  m_rcJudge.top = double(m_nBaseOffsetY + (int64_t(g_nBlockOriginY) + by) * 32);
  // Reapplies the definition's scale from 1 so the boxes are rebuilt at the new position; the two
  // clamps then keep it inside the stage.
  ApplyScaleChange(DefScale(m_Def), 1, 1);
  AfterMoveX();
  AfterMoveY();
}

void cStageChara::ScaleSizes(double scale) {
  // Ordinary characters scale their boxes. A block character's boxes instead take the whole judge
  // size, whatever the scale.
  if (!m_bBlockChara) {
    m_BodyBox.Scale(scale);
    m_DamageBox.Scale(scale);
  } else {
    m_BodyBox.x = m_BodyBox.y = m_DamageBox.x = m_DamageBox.y = 0;
    m_BodyBox.w = m_DamageBox.w = m_nJudgeW;
    m_BodyBox.h = m_DamageBox.h = m_nJudgeH;
  }
  // The boxes changed size, so the judge is clamped to the stage again on both axes.
  AfterMoveX();
  AfterMoveY();
}

void cStageChara::UpdateJudgeX() {
  m_BodyBox.PlaceX(m_rcBody, X());
  m_DamageBox.PlaceX(m_rcDamage, X());
}

void cStageChara::UpdateJudgeY() {
  m_BodyBox.PlaceY(m_rcBody, Y());
  m_DamageBox.PlaceY(m_rcDamage, Y());
}

cItemObj* cStageChara::GetItem() { return m_Item.m_bCarried ? &m_Item : nullptr; }

int32_t cStageChara::AfterMoveX() { return ClampToStageX(*this, kClampStage); }
int32_t cStageChara::AfterMoveY() { return ClampToStageY(*this, kClampStage); }

int32_t cStageChara::StepMoveX() {
  // Knock-back replaces the velocity outright. Otherwise the move velocity, after deceleration, is
  // added as an acceleration; with both at 0 the velocity is left as it was.
  if (m_dKnockX != 0) {
    m_dVX = m_dKnockX;
  } else if (m_dMoveVX != 0) {
    ApplyDeceleration(*this, m_dMoveVX, m_bDecelX != 0);
    m_dVX += m_dMoveVX;
  }
  const int32_t code = StepX(kClampStage);
  AfterMoveX();
  // The base step's 3 becomes 4; every other code passes through unchanged.
  return code == 3 ? 4 : code;
}

int32_t cStageChara::StepMoveY() {
  ApplyKnockbackY();
  // The move acceleration applies only to floating characters that are not being knocked back
  // vertically.
  if (m_dKnockY == 0 && m_bFloating && m_dMoveVY != 0) {
    ApplyDeceleration(*this, m_dMoveVY, m_bDecelY != 0);
    m_dVY += m_dMoveVY;
  }
  const int32_t code = StepY(kClampStage);
  AfterMoveY();
  // Walkers turn codes 5 and 6 into 7; floaters turn 3 and 6 into 8. Any other code passes
  // through.
  if (!m_bFloating) return (code == 5 || code == 6) ? 7 : code;
  return (code == 3 || code == 6) ? 8 : code;
}

int32_t cStageChara::UpdateActive(std::vector<uint8_t>& groupFlags) {
  m_bActive = IsOnScreenAxes(*this, m_bIgnoreX != 0, m_bIgnoreY != 0) ? 1 : 0;
  const int32_t group = DefGroup(m_Def);
  // A group outside the flag vector, or a character that is not a group member, raises no flag.
  if (m_bActive && DefGroupMember(m_Def) && group >= 0 && size_t(group) < groupFlags.size())
    groupFlags[size_t(group)] = 1;
  return m_bActive;
}

int32_t cStageChara::UpdateAwake(const std::vector<uint8_t>& groupFlags) {
  const int32_t group = DefGroup(m_Def);
  const bool groupWoken = DefGroupMember(m_Def) && group >= 0 && size_t(group) < groupFlags.size() &&
                          groupFlags[size_t(group)];
  // It wakes when active, when its group was flagged, when a walker is in the air, or when it is
  // already awake and jumping. Nothing here clears m_bAwake again.
  if (m_bActive || groupWoken || (!m_bFloating && m_bInAir) || (m_bAwake && m_bJumping)) {
    m_bAwake = 1;
    // Woken in wake mode 1 it stays active everywhere.
    if (DefWakeMode(m_Def) == 1) m_bIgnoreX = m_bIgnoreY = 1;
  }
  // The screen rectangle is refreshed on every call, asleep or awake.
  UpdateScreenRect(*this);
  return m_bAwake;
}

void cStageChara::DrawMarkIcon(DDSURFACEDATA* target) {
  // The icon needs a carried item, the character on screen, a definition that is not transparent
  // and an item that is not hidden; otherwise the blink counter stands still.
  if (!GetItem() || !m_bOnScreen || DefTransparent(m_Def) || ItemHidden(m_Item.m_Def)) return;
  // The counter runs 0..95, and the icon shows for counts 64..95, that is 32 of every 96 calls.
  if (m_nMarkBlink >= 64) {
    DrawObjIcon16(target, m_nScreenLeft + m_nWidth / 2 - m_Item.m_nWidth / 4,
                  m_nScreenTop - m_Item.m_nHeight / 2, ItemGraphicKind(m_Item.m_Def),
                  ItemGraphic(m_Item.m_Def), ItemFrame(m_Item.m_Def));
  }
  if (++m_nMarkBlink >= 96) m_nMarkBlink = 0;
}
