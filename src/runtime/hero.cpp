/*
 * Sets up the hero, switches it between walking and flying, draws its box display and sight, moves
 * it each step and records which items it touches. Init runs Setup and cGameObj::Init, then
 * SetForm places the judge, body, damage and third boxes from the stage's hero sizes, and
 * BuildBoxList turns them into display entries. StepMoveX and StepMoveY move the judge rectangle,
 * then AfterMoveX and AfterMoveY move the view and clamp the hero to the stage. SetForm leaves a
 * form grace and a saved judge rectangle, which CheckSqueezeGrace uses before a squeeze.
 */
#include "runtime/hero.h"

#include <algorithm>

#include "common/checked_at.h"
#include "common/numeric.h"
#include "media/blit.h"
#include "media/framed_box.h"
#include "media/input.h"
#include "media/surface.h"
#include "project/system_data.h"
#include "runtime/running_item.h"
#include "stage/chara_def_fields.h"
#include "stage/stage_fields.h"

DDSURFACEDATA* g_pSightView = nullptr;

cHero::cHero() { m_bHeroScreenRect = 1; }

cHero::cHero(const cHero& other) : cChara(other), cHeroData(other) {}

cChara& cHero::CopyChara(const cChara& other) {
  cChara::CopyChara(other);
  // The hero fields are copied only when the source is another cHero; copying from a plain cChara
  // leaves them as they were.
  if (const auto* h = dynamic_cast<const cHero*>(&other); h && h != this)
    static_cast<cHeroData&>(*this) = *h;
  return *this;
}

void cHero::GetJudgeBox(int32_t flying, int32_t& ox, int32_t& oy, int32_t& w, int32_t& h) {
  const StageBox box = StageJudgeBox(g_Stage, true, flying != 0);
  ox = box.x;
  oy = box.y;
  w = box.w;
  h = box.h;
}

void cHero::Init(int32_t identity, const cCharaDef& def, int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t scale = DefScale(def);
  Setup(&def, a, b, c, d, 0, 0);
  int32_t ox, oy, w, h;
  // The judge box for the def's form is needed here for cGameObj::Init; SetForm below sets the
  // same box again, together with the other boxes.
  GetJudgeBox(DefFlying(m_Def), ox, oy, w, h);
  cGameObj::Init(identity, DefController(m_Def), DefPlayer(m_Def), DefBlockKind(m_Def),
                 DefGraphic(m_Def), nullptr, 0, ox, oy, w, h, 32, 32, 1, 0, 0);
  // A player number outside the input records is reported.
  m_pInput = g_InputRecs.empty() ? nullptr : &CheckedAt(g_InputRecs, DefPlayer(m_Def));
  // Rescale is 0, so the boxes stay at base size here; SetScale then applies the def's scale.
  SetForm(DefFlying(m_Def), 0, 0, 0);
  SetScale(scale, 1, 1);
  m_nFacing = m_nFacingBefore = DefFacing(m_Def);
  m_bSavedJudge = m_bSqueezeGrace = m_bJumpLock = m_nJumpHoldCount = 0;
  m_bJumpHandled = m_nUpdateWord[0] = m_nUpdateWord[1] = m_nJumpWordBefore = 0;
  m_bJumpReady = 1;
  // The rate is 4 divided by the stage's sub-steps: with 2 sub-steps it is 2.0.
  m_dSlideRate = 4.0 / StageSubSteps();
  m_nUnderKind = m_bUnderOn = 0;
  m_dUnderFactor = 0;
  // Built again after SetScale, so the display uses the sizes now in effect.
  BuildBoxList();
  m_lTouchedItems.clear();
  SetupFromDef(m_Def.m_vFlow, 0, -1);
}

void cHero::SetForm(int32_t flying, int32_t rescale, int32_t saveJudge, int32_t markGrace) {
  // Read before SetMoveMode, which may change m_bFloating.
  const bool wasFloating = m_bFloating != 0;
  const bool changed = (DefFlying(m_Def) != 0) != (flying != 0);
  DefFlying(m_Def) = int8_t(flying ? 1 : 0);
  SetMoveMode(flying ? 1 : 0);
  if (saveJudge) {
    m_bSavedJudge = 1;
    m_rcSavedJudge = m_rcJudge;
  }
  if (changed) {
    // CheckSqueezeGrace acts while this count is at least 1.
    m_nFormGrace = 2;
    if (markGrace) m_bSqueezeGrace = 1;
  }
  // A floating hero that lands loses all of its velocity.
  if (wasFloating && !flying) m_dVX = m_dVY = m_dMoveVX = m_dMoveVY = 0;
  if (flying && !g_SystemData.m_bRule818B) {
    m_bJumping = 1;
    // With 4 sub-steps the jump hold is 32.
    m_nJumpHold = 8 * StageSubSteps();
  }
  int32_t ox, oy, w, h;
  GetJudgeBox(flying, ox, oy, w, h);
  m_nOffsetX = m_nBaseOffsetX = ox;
  m_nOffsetY = m_nBaseOffsetY = oy;
  m_nJudgeW = m_nBaseJudgeW = w;
  m_nJudgeH = m_nBaseJudgeH = h;
  m_nWidth = m_nBaseWidth = 32;
  m_nHeight = m_nBaseHeight = 32;
  SetHitBoxes(true, flying != 0);
  const StageSize third = StageHeroThird(g_Stage);
  // Centres the third box in the 32×32 graphic, relative to the judge offset. With third width 16
  // and ox 8: 16 - 8 - 8 = 0.
  m_ThirdBox.Set(16 - third.w / 2 - ox, 16 - third.h / 2 - oy, third.w, third.h);
  if (rescale) {
    const double s = DefScale(m_Def);
    ScaleFromBase(s);
    m_BodyBox.Scale(s);
    m_DamageBox.Scale(s);
    m_ThirdBox.Scale(s);
  }
  BuildBoxList();
}

void cHero::BuildBoxList() {
  const auto entry = [&](int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
    HeroBoxEntry e;
    e.nKind = kind;
    e.nMode = StageBoxMode(g_Stage, kind);
    // Base colours run from 208 to 236, four indices apart. DrawBoxes adds 0 to 3 to these to get
    // the four shades.
    e.nColour = 208 + 4 * std::clamp(StageBoxColour(g_Stage, kind), 0, 7);
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    return e;
  };
  // Offsets from the graphic's top-left, where the screen rectangle starts.
  m_vBox.clear();
  m_vBox.push_back(entry(0, m_nOffsetX, m_nOffsetY, m_nJudgeW, m_nJudgeH));
  m_vBox.push_back(entry(1, m_nOffsetX + m_BodyBox.x, m_nOffsetY + m_BodyBox.y, m_BodyBox.w, m_BodyBox.h));
  m_vBox.push_back(entry(2, m_nOffsetX + m_ThirdBox.x, m_nOffsetY + m_ThirdBox.y, m_ThirdBox.w, m_ThirdBox.h));
  m_vBox.push_back(
      entry(3, m_nOffsetX + m_DamageBox.x, m_nOffsetY + m_DamageBox.y, m_DamageBox.w, m_DamageBox.h));
  // The largest area comes first, so smaller boxes are drawn over it. The stable sort keeps kind
  // order when areas are equal, and int64 keeps w*h from overflowing.
  std::stable_sort(m_vBox.begin(), m_vBox.end(), [](const HeroBoxEntry& a, const HeroBoxEntry& b) {
    return int64_t(a.w) * a.h > int64_t(b.w) * b.h;
  });
}

void cHero::DrawBoxes(DDSURFACEDATA* target) {
  for (HeroBoxEntry& box : m_vBox) {
    if (box.nMode != 1 && box.nMode != 2) continue;
    // Four shades, unless 8-bit colour keeps the palette still.
    const bool still = g_DDBpp == 8 && g_SystemData.m_bRule289;
    // nBlink runs from 0 to 31, so the shade steps every 8 draws: 8 gives +1, 31 gives +3.
    const uint32_t colour = uint32_t(box.nColour + (still ? 0 : box.nBlink / 8));
    const int32_t x = m_nScreenLeft + box.x, y = m_nScreenTop + box.y;
    if (box.nMode == 1)
      DDDrawFrame(target, x, y, box.w, box.h, 1, colour);
    else
      DDFillRect(target, x, y, box.w, box.h, colour);
    // The count advances even when the palette is kept still.
    box.nBlink = (box.nBlink + 1) & 31;
  }
}

void cHero::DrawSight(DDSURFACEDATA* target) {
  if (!DefSightKind(m_Def) || !g_pSightView) return;
  const DDSURFACEDATA& view = *g_pSightView;
  // Chooses the surface window that puts the hero's graphic at the centre of the view.
  int32_t left = view.nWidth / 2 - m_nWidth / 2 - m_nScreenLeft;
  int32_t top = view.nHeight / 2 - m_nHeight / 2 - m_nScreenTop;
  const int32_t kind = DefSightKind(m_Def);
  if (kind == 2 || kind == 4) {
    const int32_t sign = GetFacingSign(*this);
    // Sight kinds 2 and 4 shift the window by half the width and the sight distance, in the
    // direction of the facing sign.
    left += sign * (m_nWidth / 2) - sign * m_nSightDist;
  }
  // The clamp keeps the 640×480 window inside the surface. max(0, …) keeps the upper bound from
  // falling below the lower bound when the surface is smaller.
  left = std::clamp(left, 0, std::max(0, view.nWidth - 640));
  top = std::clamp(top, 0, std::max(0, view.nHeight - 480));
  DDBltFast(target, 0, 0, 640, 480, g_pSightView, left, top, 1);
}

void cHero::ScaleSizes(double scale) {
  m_BodyBox.Scale(scale);
  m_DamageBox.Scale(scale);
  m_ThirdBox.Scale(scale);
  // The changed boxes then refollow the view and are clamped to the stage.
  AfterMoveX();
  AfterMoveY();
}

void cHero::UpdateJudgeX() {
  m_BodyBox.PlaceX(m_rcBody, X());
  m_DamageBox.PlaceX(m_rcDamage, X());
  m_ThirdBox.PlaceX(m_rcThird, X());
}

void cHero::UpdateJudgeY() {
  m_BodyBox.PlaceY(m_rcBody, Y());
  m_DamageBox.PlaceY(m_rcDamage, Y());
  m_ThirdBox.PlaceY(m_rcThird, Y());
}

namespace {
// The view follows the hero on one axis, kept within its scroll limits (the
// lower one first).
void Follow(ObjAxis& axis, double position, int32_t judgeSize, int32_t half, int32_t view) {
  // Places the judge centre at the view's half. For example, position 1000, size 20 and half 320
  // give a scroll of 690.
  double s = position - (half - judgeSize / 2);
  if (s < axis.nScrollMin)
    s = axis.nScrollMin;
  else if (s > double(axis.nScrollMax) - view)
    s = double(axis.nScrollMax) - view;
  axis.dScroll = s;
}
}  // namespace

int32_t cHero::AfterMoveX() {
  if (!g_ObjAxisX.bAutoScroll) Follow(g_ObjAxisX, m_rcJudge.left, m_nJudgeW, 320, 640);
  return ClampToStageX(*this, m_bFloating ? kClampScroll : kClampRange);
}

int32_t cHero::AfterMoveY() {
  if (!g_ObjAxisY.bAutoScroll) Follow(g_ObjAxisY, m_rcJudge.top, m_nJudgeH, 240, 480);
  return ClampToStageY(*this, m_bFloating ? kClampScroll : kClampRange);
}

int32_t cHero::StepMoveX() {
  // Knock-back replaces the velocity outright, and the move velocity is left out.
  if (m_dKnockX != 0) {
    m_dVX = m_dKnockX;
  } else if (m_dMoveVX != 0) {
    double& v = m_dMoveVX;
    ApplyDeceleration(*this, v, m_bDecelX != 0);
    if (m_bUnderOn && m_nUnderKind == 3) {
      // A slippery block: the move velocity changes by the block's factor.
      const double k = PerSecondToPerStep(m_dSlideRate);
      const double m = m_dUnderFactor;
      if (v <= 0) {
        // When m is above 1 the leftward speed grows; when m is below 1 it shrinks, and the check
        // below stops it at 0 rather than reversing it.
        v -= k * (m - 1);
        if (v > 0) v = 0;
      } else {
        v += k * (m - 1);
        if (v < 0) v = 0;
      }
    }
    m_dVX += v;
  }
  // g_Stage.s92 limits the velocity both ways.
  const double limit = g_Stage.s92;
  m_dVX = std::clamp(m_dVX, -limit, limit);
  m_rcJudge.left += m_dVX;
  return AfterMoveX();
}

int32_t cHero::StepMoveY() {
  ApplyKnockbackY();
  if (m_bFloating && m_dKnockY == 0 && m_dMoveVY != 0) {
    ApplyDeceleration(*this, m_dMoveVY, m_bDecelY != 0);
    m_dVY += m_dMoveVY;
  }
  const int32_t code = StepY(m_bFloating ? kClampScroll : kClampStage);
  AfterMoveY();
  if (m_bFloating) return code;
  return (code == 5 || code == 6) ? 7 : code;
}

void cHero::SaveFacing() { m_nFacingBefore = m_nFacing; }
void cHero::SaveJumpWord() { m_nJumpWordBefore = m_bJumping; }

int32_t cHero::CheckSqueezeGrace() {
  // While the grace lasts this returns 1 even when nothing is restored.
  if (m_nFormGrace < 1) return 0;
  if (!m_bSqueezeGrace || !m_bSavedJudge) return 1;
  m_bSqueezeGrace = 0;
  m_rcJudge = m_rcSavedJudge;
  // Only the dependent rectangles and cells follow; nothing is clamped.
  ClampToStageX(*this, -1);
  ClampToStageY(*this, -1);
  return 1;
}

bool cHero::IsNewItemContact(const cItemObj& item) const {
  // A linear search through the identities.
  return std::find(m_lTouchedItems.begin(), m_lTouchedItems.end(), item.m_nIdentity) ==
         m_lTouchedItems.end();
}

void cHero::AddItemContact(const cItemObj& item) {
  if (IsNewItemContact(item)) m_lTouchedItems.push_back(item.m_nIdentity);
}

// Removes every entry that has this identity.
void cHero::ForgetItemContact(const cItemObj& item) { m_lTouchedItems.remove(item.m_nIdentity); }
