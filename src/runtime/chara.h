// The running character: everything a placed character, a summoned character
// and the hero share. It is a game object (positions, sizes, velocities,
// animation) with its own copy of its definition, its running flows, four
// target slots and the relations between characters, its status (HP, SP,
// variables), the contact and jump state that block contact fills,
// knock-back, invincibility, the HP and SP gauges, and the condition tests
// that flows and blocks ask about it. cStageChara and cHero are its concrete
// classes; a cChara is never placed by itself.
//
// Life of a character:
//   cStageChara& c = g_CharaList.emplace_back();
//   c.Init(NewObjectId(), def, carriedItem, a, b, c, d, multiplier);
//   c.SetBlockPos(column, row);
//   c.LinkRelations(creator);            // target slot 1 = the hero
//   ... every update: flows, StepMoveX/Y, contacts, damage ...
//   if (c.Defeat() == 0) erase it;       // relations unlinked, item handed on
//
// Relations are kept on both sides: when A's target slot k points at B, B's
// relation list holds {A, k - 1}; when C made B, C's list holds {B, 4}. An
// attack object's owner and target hold it in their attack-object references.
// UnlinkRelations (and the destructor) clears every one of them, so no slot
// ever points at a character that has gone.
//
// Copies: CopyChara copies every field, deeply (flows, lists), and re-links
// the copy's flows to its own definition copy. The partners of a copy point
// at the original, and unlinking clears only what points at the character
// unlinked, so destroying a copy leaves the original's relations whole. A
// copy still points at what the original points at (its targets, its
// creator): it must not outlive them.
//
// Units: positions in stage dots, velocities per update (one frame holds n
// updates); invincibility counts updates (frames x n); gauges count frames.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/anime_player.h"
#include "runtime/effect_run.h"
#include "runtime/flow_run.h"
#include "runtime/game_obj.h"
#include "runtime/roster_stamp.h"
#include "stage/cmd_arrange.h"
#include "stage/palette_records.h"

class cChara;
class cItemObj;
class cShotObj;
class cInputRec;
struct cBlockCell;
struct DDSURFACEDATA;

// {character, kind}: kind 0..3 the character's target slot 1..4 points here,
// 4 this character made it.
struct CharaRelation {
  cChara* pChara = nullptr;
  int32_t nKind = 0;
  bool operator==(const CharaRelation&) const = default;
};
constexpr int32_t kRelationCreated = 4;

// {attack object, kind}: kind 0 the object's target is this character, 4 its
// owner is.
struct AttackRef {
  cShotObj* pShot = nullptr;
  int32_t nKind = 0;
  bool operator==(const AttackRef&) const = default;
};

// Invincibility to one attacker, by the attacker's identity.
struct InvincibleEntry {
  int32_t nAttackerId = 0;
  int32_t nSteps = 0;  // updates left
};

// An animation overlay that a flow started on the character (the command
// "アニメの実行" or an animation cue). It belongs to the flow instance with
// tag nFlowTag, so the flow's overlays can be paused, finished and removed
// together whatever the flow's index.
struct cAnimeOverlay {
  cAnimePlayer Anime;   // its own copy of the animation's frames
  int32_t bHold = 0;    // a held overlay is shown over the others once it runs out
  int32_t nCounter = 0;  // updates left
  int32_t nCount2 = 0;
  int32_t nFlowTag = 0;
  int32_t bPaused = 0;
  int32_t nKind = 0;
};

// A gauge shown above a character for 120 frames after a change.
struct cGauge {
  int32_t nTimer = 0;    // frames left
  double dChange = 0;    // the change, in dots of the 50-dot bar
  double dStep = 0;      // how fast the change segment shrinks
  int32_t nPercent = 0;  // the bar's width, 0..50 dots
};

// A box inside the 32-dot cell that gives a stage rectangle.
struct HitBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t baseX = 0, baseY = 0, baseW = 0, baseH = 0;  // at scale 1
  void Set(int32_t bx, int32_t by, int32_t bw, int32_t bh) {
    x = baseX = bx;
    y = baseY = by;
    w = baseW = bw;
    h = baseH = bh;
  }
  void Scale(double s);
  // The stage rectangle of the box for a judge position.
  void PlaceX(cRectD& rc, double x) const;
  void PlaceY(cRectD& rc, double y) const;
};

// The invincibility highlight of GetShownGraphic: when on, the drawing takes
// entry nFlash of the bouncing highlight colours (g_HiliteColors).
struct ShownColour {
  int32_t bOn = 0;
  int32_t nFlash = 0;
};

// Hears every trigger a character fires, before its flows are offered it.
// Tests (and tools that trace a stage) install one; the game installs none.
class cTriggerWatch {
 public:
  virtual ~cTriggerWatch() = default;
  virtual void OnTrigger(cChara& chara, int32_t trigger, cChara* other, int32_t group) = 0;
};
void SetTriggerWatch(cTriggerWatch* watch);
cTriggerWatch* GetTriggerWatch();
// Counts the triggers fired that may have run anything: heard by a watch, or
// offered to a flow listening for that trigger. A trigger that leaves it
// unchanged ran nothing, so the judgement loops know that the objects and
// lists they gathered still stand.
uint64_t TriggerActivity();

// Flow triggers the character code fires.
enum eFlowTrigger : int32_t {
  kTrigAlways = 0,
  kTrigDamaged = 1,
  kTrigImpacted = 2,
  kTrigDeath = 3,
  kTrigBlock = 9,
  kTrigBlockUpDown = 13,
  kTrigBlockUp = 14,
  kTrigBlockDown = 15,
  kTrigGaveDamage = 18,
  kTrigGaveImpact = 19,
  kTrigStageStart = 21,
};

constexpr int32_t kTargetSlots = 4;
constexpr int32_t kFlowFlagCount = 27;
constexpr int32_t kCharaVarCount = 9;
constexpr int32_t kGaugeFrames = 120;
constexpr int32_t kGaugeWidth = 50;

// The fields of a running character (the game-object part apart). They are
// kept in one struct so that a copy (CopyChara) takes every one of them.
struct cCharaData {
  std::vector<cChara*> m_vTarget;    // slots 1..4 at 0..3
  cChara* m_pCreator = nullptr;
  std::vector<CharaRelation> m_vRelation;
  std::vector<AttackRef> m_vAttackRef;
  cCharaDef m_Def;
  int32_t m_nFlowCount = 0;
  std::vector<cFlowRun> m_vFlow;
  std::vector<uint8_t> m_vFlowFlagA;  // in use
  std::vector<uint8_t> m_vFlowFlagB;  // released
  std::vector<uint8_t> m_vFlowFlagC;  // started in this update
  int32_t m_bFlagsRaised = 0;
  int32_t m_bDeletePending = 0;
  int32_t m_nPlace[4] = {};
  double m_dKnockX = 0, m_dKnockY = 0;  // per update, decaying by 1/n
  int32_t m_bKnockback = 0;
  double m_dKnockYApplied = 0;
  int32_t m_bGravityStop = 0;
  int32_t m_nSetupWord = 0;  // -1 after set-up
  int32_t m_bJumping = 0;    // from a jump; 1 after set-up until the first landing
  int32_t m_bJumpUsed = 0;
  int32_t m_bInAir = 0;
  int32_t m_nSpare1 = 0;
  int32_t m_bJumpLock = 0;
  int32_t m_nJumpHold = 0;
  cBlockCell* m_pBlockUnder = nullptr;  // the cell it stands on
  int32_t m_nFormGrace = 0;
  int32_t m_nJumpTimer[2] = {};
  int32_t m_bDefeated = 0;
  int32_t m_bContactLeft = 0, m_bContactRight = 0, m_bContactTop = 0, m_bContactBottom = 0;
  int32_t m_bSidePushed = 0;
  int32_t m_nCarrierId = 0;  // the character it rides on
  cRectD m_rcCarrier;        // that character's judge rectangle at the last judgement
  int32_t m_bRiding = 0;
  // Where stage set-up placed the character (stage dots; moved with the
  // copies' offsets unless m_bRule768): the origin of moves "relative to the
  // placement".
  double m_dStartX = 0, m_dStartY = 0;
  cRectD m_rcPrevJudge;
  int32_t m_nHP = 0;
  cGauge m_HPGauge;
  int32_t m_nSP = 0;
  cGauge m_SPGauge;
  std::vector<int32_t> m_vVar;  // v1..v8 at 1..8
  int32_t m_nInvincible = 0;    // updates left
  std::list<InvincibleEntry> m_lInvincibleFrom;
  std::list<cAnimeOverlay> m_lOverlay;
  cEffectRun m_Effect;  // the current character effect
  int32_t m_nEffectPhase = 0;   // the renderers' phase counter
  int32_t m_bEffectVisible = 0;  // the blinking renderers' visible flag
  int32_t m_nEffectWait = 0;     // frames of the hero's one-second wait after a defeat
  int32_t m_bRemoved = 0;
  int32_t m_bCondMet = 0;  // its definition's conditions were met (latched)
  int32_t m_bAlwaysPresent = 0;
  int32_t m_nSightDist = 0;  // dots
  int32_t m_nSpare2 = 0;
  cRectD m_rcBody;    // body contact
  HitBox m_BodyBox;
  cRectD m_rcDamage;  // what attack objects hit
  HitBox m_DamageBox;

  // Read and written by the flows, block contact and hit judgement.
  int32_t m_bAnimeOverride = 0;     // the movement commands' animation request
  int32_t m_nOverridePriority = 0;
  int32_t m_nOverrideAnime = 0;
  int32_t m_nLastBlockSide = -1;    // 0 left, 1 right, -1 none yet
  int32_t m_bHideAreas = 0;         // the two display switches of the distance areas
  int32_t m_bHideFlowAreas = 0;
  int32_t m_nHideState[2] = {};     // hiding states (hidden, vanishing)
  int32_t m_bCreditCreator = 0;     // hits count as the creator's
  int32_t m_nCreditGroup = 0;
  int32_t m_nFaction = 0;
  cRosterFlag m_bBlockChara = 0;    // others collide with it as with a block
  int32_t m_nFlowTagNext = 0;       // the next flow instance's tag
  int32_t m_nAnimeSet = -1;         // the animation set in use
  int32_t m_bFixedScreenX = 0, m_bFixedScreenY = 0;
  int32_t m_nFixedScreenX = 0, m_nFixedScreenY = 0;
  int32_t m_bOverlayCell = 0;       // the overlay sheet's cell is drawn over it
  int32_t m_nOverlayCell = 0;
  int32_t m_nFrameFlag[2] = {};     // cleared every frame
  // Block contact.
  cBlockCell* m_pLastLanded = nullptr;
  cBlockCell* m_pLastLandedAtStart = nullptr;
  int32_t m_nNoGroundSteps = 0;
  int32_t m_nBlockEffectKind = 0;
  double m_dBlockEffectAmount = 0;
  int32_t m_nBlockEffectSteps = 0;
  int32_t m_nBlockItemCooldown = 0;
  int32_t m_bNoJump = 0;
  // Queued for the hero's item commands: "アレンジ" changes and flow changes
  // that arrive while its flows run.
  CmdParamChangeList m_vItemCmdChanges;
  std::vector<cFlowCmd> m_vPendingFlowChange;
};

class cChara : public cGameObj, public cCharaData, public cArrangeChara {
 public:
  cChara();
  // Unlinks every relation.
  ~cChara() override;
  // A copy is made through CopyChara (deep).
  cChara(const cChara& other);
  cChara& operator=(const cChara&) = delete;

  // ---- Slots (the base bodies; the concrete classes replace 14 to 20).
  void OnScaleChanged(double newScale, double oldScale, int32_t flag) override;
  // Screen coordinates: the centre of the screen rectangle is moved there,
  // then AfterMoveX / AfterMoveY. ImpactMove* also zero the command run's
  // velocity pair, so a move toward a point ends on it.
  void SetCenter(int32_t x, int32_t y) override;
  void ImpactMove(int32_t x, int32_t y, cCmdRun* run) override;
  void SetCenterX(int32_t x) override;
  void ImpactMoveX(int32_t x, cCmdRun* run) override;
  void SetCenterY(int32_t y) override;
  void ImpactMoveY(int32_t y, cCmdRun* run) override;
  // Copies every character field of `other` (the game-object part too),
  // deeply; the flows are re-linked to this character's own definition copy.
  virtual cChara& CopyChara(const cChara& other);
  // The item the character carries, or null.
  virtual cItemObj* GetItem() { return nullptr; }
  // After every horizontal / vertical move: the clamp's bound code.
  virtual int32_t AfterMoveX() { return 0; }
  virtual int32_t AfterMoveY() { return 0; }
  // One update of motion on one axis; the code the playing frame acts on.
  virtual int32_t StepMoveX() { return 0; }
  virtual int32_t StepMoveY() { return 0; }
  // The per-update flow driver; 1 when the character's HP fell below 1.
  virtual int32_t UpdateFlows(int32_t /*deadOnly*/) { return 0; }
  // The action of the jump command.
  virtual void Jump(cCmdRun& /*run*/) {}

  // ---- Set-up.
  // Prepares the character for placement from a definition (copied in; null
  // keeps the one it has) and the four placement values.
  void Setup(const cCharaDef* def, int32_t a, int32_t b, int32_t c, int32_t d, int32_t ignored,
             int32_t player);
  // Builds the running flows. With add 0 the flows are the definition copy's
  // own (pass m_Def.m_vFlow) and every instance is made anew. With add 1 (a
  // flow change) copies of `flows` are inserted before flow `index` (at the
  // end for -1 or an index past the last). Loops are unrolled first; then the
  // instances are re-linked and the new ones prepared.
  void SetupFromDef(const std::vector<cFlow>& flows, int32_t add, int32_t index);
  // Rebuilds the animation player from AnimeSet record `set` (an index
  // outside the list is reported and the first record used).
  void SetAnimeSet(int32_t set, bool force);
  // The flow container.
  void RemoveFlow(int32_t index);
  int32_t RemoveFlowsOfGroup(int32_t group);  // first removed index, or -1
  void SetFlows(const std::vector<cFlowRun>& flows);
  void RelinkFlows();
  // Target slot 1 = the hero, creator stored; both back-references added
  // once.
  void LinkRelations(cChara* creator);

  // ---- Jump physics (g the gravity per update, n the updates per frame).
  double JumpSpeedForDots(double dots) const;
  double JumpSpeedForHeight(double halfBlocks) const;
  int32_t JumpDuration(int32_t halfBlocks) const;  // tenths of a second
  bool IsStanding() const;

  // ---- Placement (cells of the playfield, from the scene's block origin).
  void SetBlockPos(int32_t bx, int32_t by, int32_t flag);
  void SetBlockX(int32_t bx);
  void SetBlockY(int32_t by, int32_t flag);

  // ---- Conditions.
  int32_t TestCond(const cCond& cond);
  int32_t TestStateCond(const cCond& cond);
  int32_t TestPositionCond(const cCond& cond);

  // ---- Status.
  // 1 when HP reached 0.
  int32_t AddHP(int32_t delta, int32_t force, int32_t show);
  void AddSP(int32_t delta, int32_t show);
  void ShowHPGauge(int32_t delta);
  void ShowSPGauge(int32_t delta);

  // ---- Motion support (the step slots and block contact).
  void ApplyGravity();
  void LandOnBlock();
  void HitCeiling();
  void StopOnChara(int32_t carry);
  void ApplyKnockbackY();
  void DecayImpactX();
  void DecayImpactY();
  void ClearSideContacts();
  void SaveJudgeRects();
  void RestoreJudgeRects();
  void Knockback(int32_t strength, double dx, double dy);
  void KnockbackFromBody(const cChara& attacker);
  void KnockbackFromAttack(const cShotObj& attack);
  // Sets the body box (bottom aligned or centred in the cell).
  void SetHitRect(int32_t bottom, int32_t width, int32_t height);
  // The body box by the definition's hit-box kind (0 the stage's walking or
  // flying hit size of the hero or of the others, 1 and 2 the shared sizes,
  // 3 the cell) and the damage box from the first shared size, centred.
  void SetHitBoxes(bool hero, bool flying);
  static int32_t HalfBlocksToDots(int8_t halfBlocks);
  static double DecelFromDef(int16_t hundredths);

  // ---- Damage, defeat and invincibility.
  void StartInvincible();
  void StartInvincibleFrom(const cGameObj& attacker);
  bool IsInvincible() const;
  bool IsInvincibleTo(const cGameObj& attacker) const;
  void TickInvincible();
  int32_t TakeBodyDamage(cChara& attacker);  // 1 when HP reached 0
  void NotifyBodyHit(cChara& attacker);
  int32_t TakeAttackDamage(cShotObj& attack);
  void NotifyAttackHit(cShotObj& attack);
  // 1 when the character stays in play (its carried item's commands or the
  // item-result word said so), else 0: it is then out of play and unlinked.
  int32_t Defeat();
  void UnlinkRelations();
  // The overlays of one flow instance (by its tag).
  void RemoveEffectsOfFlow(int32_t tag);
  void FinishEffectsOfFlow(int32_t tag);
  void ResumeEffectsOfFlow(int32_t tag);
  // Advances the animations; the frame to show.
  int32_t UpdateEffectAnimes(int32_t skipMain);
  // The graphic index to draw and the invincibility highlight.
  int32_t GetShownGraphic(ShownColour& colour) const;

  // ---- Flow triggers and the engine.
  void RunFlows(int32_t trigger, cChara* other, int32_t group);
  void RunFlowsByTrigger(int32_t trigger);
  void ClearFlowLatches();
  int32_t TestKeyConds(cFlowRun& flow);
  static int32_t GetPressedDirKey(const cInputRec& input);
  void ExecCmd(cCmdRun& run);
  void UpdateFlowAnimes();
  // Item commands, on the taker.
  int32_t RunItemCmds(cItem& item);
  void ShowItemMessage(int32_t message);

  // ---- Drawing through the current character effect.
  int32_t DrawWithEffect(DDSURFACEDATA* target, int32_t held);
  int32_t StepEffect(DDSURFACEDATA* target, int32_t held);
  int32_t RunCharaEffect(int32_t held);
  void DrawHPGauge(DDSURFACEDATA* target);
  void DrawSPGauge(DDSURFACEDATA* target);

  // cArrangeChara.
  const std::vector<int32_t>& GetCharaVars() const override { return m_vVar; }
  const CmdParamChangeList& GetItemCmdChanges() const override { return m_vItemCmdChanges; }

  // The target in slot k (1..4), or null.
  cChara* Target(int32_t k) const;
  // Puts `chara` (may be null) into slot k (1..4), keeping both sides'
  // back-references.
  void SetTarget(int32_t k, cChara* chara);

  // Counts this character's making and its end (roster_stamp.h).
  cRosterStamp m_RosterStamp;
};

// Zeroes a character's body and damage rectangles and boxes.
void ClearRectPair(cChara& chara);
// Updates to the top of a jump of start velocity v (0 without gravity).
int32_t JumpFramesForSpeed(double v);
// Whether a relation list holds the pair.
bool IsSamePair(const CharaRelation& a, const CharaRelation& b);
