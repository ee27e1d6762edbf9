// The hero: the player's character, element 0 of g_CharaVec, driven by the
// player's input record. The view follows it (its AfterMoveX / AfterMoveY
// move the scroll unless the axis scrolls by itself), it changes between
// walking and flying, and it keeps the items it touches so that each is taken
// once per contact.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/chara.h"

class cInputRec;
class cItemObj;

// The sight's view surface that cHero::DrawSight windows onto the frame (the
// frame with a hole of the sight's size in its middle); the play scene builds
// it when the hero's sight changes. Null: no sight drawn.
extern DDSURFACEDATA* g_pSightView;

// One box of the hero's box display.
struct HeroBoxEntry {
  int32_t nKind = 0;  // 0 judge, 1 body, 2 third, 3 damage
  int32_t nMode = 0;  // 0 none, 1 frame, 2 filled
  int32_t nColour = 0;  // palette index
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t nBlink = 0;  // 0..31
};

// The fields cHero adds, in one struct so that a copy takes every one.
struct cHeroData {
  const cInputRec* m_pInput = nullptr;
  int32_t m_nJumpHoldCount = 0;
  int32_t m_bJumpReady = 0;
  int32_t m_bHoldLock = 0;
  double m_dSlideRate = 0;  // 4 / n
  int32_t m_bJumpHandled = 0;
  int32_t m_nUpdateWord[2] = {};
  int32_t m_nFacingBefore = 0;
  int32_t m_nJumpWordBefore = 0;
  int32_t m_bSavedJudge = 0;
  cRectD m_rcSavedJudge;
  int32_t m_bSqueezeGrace = 0;
  std::list<int32_t> m_lTouchedItems;  // identities
  int32_t m_nUnderKind = 0;  // written by block contact; kind 3 slides
  double m_dUnderFactor = 0;
  int32_t m_bUnderOn = 0;
  int32_t m_nUpdateCount = 0;
  cRectD m_rcThird;
  HitBox m_ThirdBox;
  std::vector<HeroBoxEntry> m_vBox;
  int32_t m_bNoDirInput = 0;     // the direction keys are ignored
  int32_t m_bNoButtonInput = 0;  // the buttons are ignored
  int32_t m_nSightBuilt = -1;    // the sight the view surfaces were built for
};

class cHero : public cChara, public cHeroData {
 public:
  cHero();
  cHero(const cHero& other);
  ~cHero() override = default;

  void ScaleSizes(double scale) override;
  void UpdateJudgeX() override;  // body, damage and third rectangles
  void UpdateJudgeY() override;
  cChara& CopyChara(const cChara& other) override;
  int32_t AfterMoveX() override;
  int32_t AfterMoveY() override;
  int32_t StepMoveX() override;
  // 7 for a walking hero that left the object range downward or reached the
  // stage bottom (a fall), else the step's code.
  int32_t StepMoveY() override;
  int32_t UpdateFlows(int32_t deadOnly) override;
  void Jump(cCmdRun& run) override;

  void Init(int32_t identity, const cCharaDef& def, int32_t a, int32_t b, int32_t c, int32_t d);
  // Switches between walking and flying: judge, body, damage and third boxes
  // from the stage's hero sizes for the new form.
  void SetForm(int32_t flying, int32_t rescale, int32_t saveJudge, int32_t markGrace);
  // The stage's hero judge box for a form: offset x, offset y, width, height.
  static void GetJudgeBox(int32_t flying, int32_t& ox, int32_t& oy, int32_t& w, int32_t& h);
  void BuildBoxList();
  // The hero through its character effect, then its box display.
  void Draw(DDSURFACEDATA* target, int32_t held);
  // The boxes of the box display whose mode is 1 (frame) or 2 (filled).
  void DrawBoxes(DDSURFACEDATA* target);
  void DrawSight(DDSURFACEDATA* target);
  void SaveFacing();
  void SaveJumpWord();
  // Asked before a squeeze kills the hero: 1 when the grace after a form
  // change restored the saved judge rectangle.
  int32_t CheckSqueezeGrace();
  // The touched items, by identity.
  bool IsNewItemContact(const cItemObj& item) const;
  void AddItemContact(const cItemObj& item);
  void ForgetItemContact(const cItemObj& item);
};
