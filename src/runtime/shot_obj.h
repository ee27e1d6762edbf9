// An attack object: a running shot or sword. It moves on its own after its
// launch, hits characters of other factions and ends at its range, its
// lifetime, a blocking cell or outside its erase area.
//
// A shot is launched by a formation (shot_formation.h): built on the stack,
// set up from its definition and the launch, and stored by copy in the play
// scene's attack objects (attack_objs.h), which step it every update:
//   cShotObj shot;
//   shot.Setup(actor, kCmdShot, def, launch);
//   cShotObj& stored = objs.AddAttackObj(shot);
//   RegisterAttackRelations(stored);
//   ... every update: Step (1: erase), ApplyGravity, MoveY, MoveX, HitsBlock
// A sword is set up the same way with kind 12; it follows its owner (found
// by identity every update) through the frames of its SwordType record.
//
// Characters refer to attack objects and back: the owner and the target list
// the object in their attack-object references (kind 4 owner, kind 0 target),
// and a character that leaves play clears the object's owner and target
// (cChara::UnlinkRelations). The object's destructor removes its own entries,
// so only the stored copy, registered after it was stored, ever has any.
//
// Units: velocities per update (a frame holds n updates); speeds and
// accelerations of the definition in tenths of a dot per frame, ranges in
// half blocks, lifetimes in tenths of a second of 6 frames. The object's own
// velocity is m_dShotVX/VY; the base object's velocity (m_dVX/VY) is the
// displacement of the current update and its move velocity (m_dMoveVX/VY)
// the acceleration per update.
#pragma once
#include <algorithm>
#include <cstdint>
#include <list>
#include <vector>

#include "media/draw_core.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/game_obj.h"
#include "stage/shot_fields.h"

class cChara;
class cFlowCmd;
struct ShotLaunch;

// Degrees to radians for the angles of shots and formations.
constexpr double kShotDegToRad = 0.017453292519943278;


// The characters an attack has hit, by identity (never by address), in the
// order hit; searched for every overlap, so kept in one block of memory. A
// copy of the attack carries the same entries (CopyHitList): the copy the
// attack list stores does not hit again whom the launched object has hit.
class cHitList {
 public:
  cHitList() = default;
  cHitList(const cHitList& other) { CopyHitList(*this, other); }
  cHitList& operator=(const cHitList& other) {
    if (this != &other) CopyHitList(*this, other);
    return *this;
  }

  bool Contains(int32_t id) const { return std::find(m_vIds.begin(), m_vIds.end(), id) != m_vIds.end(); }
  void Add(int32_t id) { m_vIds.push_back(id); }
  void Clear() { m_vIds.clear(); }
  const std::vector<int32_t>& Ids() const { return m_vIds; }

  // Makes `to` hold the entries of `from`, one by one in their order.
  friend void CopyHitList(cHitList& to, const cHitList& from) {
    to.m_vIds.clear();
    to.m_vIds.reserve(from.m_vIds.size());
    for (int32_t id : from.m_vIds) to.m_vIds.push_back(id);
  }

 private:
  std::vector<int32_t> m_vIds;
};

class cShotObj : public cGameObj {
 public:
  // Every member zeroed; the definition copy with its defaults (faction and
  // both mirrors taken over, scale 1, target slots 0).
  cShotObj();
  // Removes this object's entries from its owner and target.
  ~cShotObj() override;
  // Member by member, the hit list (CopyHitList) and the definition copied;
  // the copy has no entries with the owner or target until it is registered.
  cShotObj(const cShotObj& other);
  cShotObj& operator=(const cShotObj&) = delete;

  // Slots: the hit box follows the scale and the position.
  void ScaleSizes(double scale) override;
  void OnScaleChanged(double newScale, double oldScale, int32_t flag) override;
  void UpdateJudgeX() override;
  void UpdateJudgeY() override;

  // Sets the object up from a definition and a launch: kind 12 a sword,
  // any other a shot. A scale of 0 becomes 1 in the caller's definition too.
  void Setup(cChara& shooter, int32_t kind, cEdShot& def, const ShotLaunch& launch);
  // One update of its own motion; 1 when it is to be erased now.
  int32_t Step();
  int32_t MoveY();
  int32_t MoveX();
  // Keeps it inside the stage horizontally: 3 when it met an edge, else 0.
  int32_t ClampX();
  // 1 when a cell under it blocks it.
  int32_t HitsBlock();
  // The acceleration per update along (dx, dy), into ax, ay.
  void SplitAccel(double& ax, double& ay, double dx, double dy) const;
  // One update of a sword: 1 when it ends (last frame shown, owner gone).
  int32_t StepSword();
  // Draws it on `target`; a non-zero hold keeps its animation where it is.
  void Draw(DDSURFACEDATA* target, int32_t hold);
  // Removes its entries from its target (kind 0) and owner (kind 4) and
  // forgets both.
  void UnlinkRelations();

  // The movement types' view of the definition.
  int32_t ShotIndex() const { return m_nParamMul; }
  double Scale() const { return ShotScale(m_Def) > 0 ? ShotScale(m_Def) : 1; }

  int32_t m_nShooterId = 0;  // identity of the character that fired it
  int32_t m_bIsShot = 0;     // 1 shot, 0 sword
  int32_t m_nRangeLeft = 0;  // updates until the range is reached
  int32_t m_nLifeLeft = 0;   // updates left to live
  int32_t m_nSteps = 0;      // updates since the launch
  int32_t m_nSwordFrame = 0;
  double m_dAccel = 0;
  double m_dSpeed = 0;
  double m_dShotVX = 0;  // the object's own velocity, dots per update
  double m_dShotVY = 0;
  int32_t m_bAccelerating = 0;
  int32_t m_nAimStart = 0;
  int32_t m_nHomingEnd = 0;
  int32_t m_bMoveDone = 0;
  double m_dWavePhase = 0;
  double m_dWaveValue = 0;
  double m_dWaveSin = 0;
  double m_dWaveCos = 0;
  cRectD m_rcHit;  // the hit box on the stage
  // Beside the hit box: the judgement loops read both of every attack.
  int32_t m_bSpent = 0;  // marked for erasing ("消滅"); the next step erases it
  int32_t m_nBoxX = 0, m_nBoxY = 0, m_nBoxW = 0, m_nBoxH = 0;
  int32_t m_nBaseBoxX = 0, m_nBaseBoxY = 0, m_nBaseBoxW = 0, m_nBaseBoxH = 0;
  uint8_t m_bHitListFlag = 0;
  cHitList m_lHitIds;  // the characters it has hit
  cEdShot m_Def;
  cChara* m_pTarget = nullptr;
  cChara* m_pOwner = nullptr;
  int32_t m_bReportHits = 0;  // a hit runs the owner's trigger 20; a damage its 18
  uint8_t m_nReportGroup = 0;

  // What a hit does, from the definition at the launch.
  int32_t m_nPower = 0;        // 威力; below 0 heals
  int8_t m_nImpact = 0;        // 衝撃: knock-back strength
  int16_t m_nHitEffect = 0;    // Effect record shown on a hit (0 none)
  int32_t m_bKnockAlong = 0;   // knock-back along the velocity, else along the facing
  int32_t m_nFaction = 0;
  // The drawing layer: the shooter's at the launch (its Z order), kept when
  // the shooter goes or changes its own.
  int32_t m_nLayer = 3;
};

// The stage's sword images: four surfaces per SwordType record after the
// first (record k from 4 x (k - 1): facing left, facing right, and the two
// drawn stretched), loaded by the play scene.
extern std::vector<DDSURFACEDATA> g_SwordSurfs;

// Whether an attack-object reference list holds the pair.
bool HasRelation(const std::vector<AttackRef>& refs, const AttackRef& pair);
// After an attack object is stored: {kind 4, it} with its owner, and, for the
// movement types that follow the target (3 and 6), {kind 0, it} with the
// target; any other shot forgets its target. Each pair is added once.
void RegisterAttackRelations(cShotObj& stored);
