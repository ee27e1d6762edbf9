// An attack object: a running shot or sword. It moves on its own after its
// launch, hits characters of other factions and ends at its range, its
// lifetime, a blocking cell or outside its erase area.
//
// Characters refer to attack objects and back: the owner and the target list
// the object in their attack-object references (kind 4 owner, kind 0 target),
// and a character that leaves play clears the object's owner and target
// (cChara::UnlinkRelations).
#pragma once
#include <cstdint>
#include <list>

#include "runtime/game_obj.h"
#include "stage/move_shot_records.h"

class cChara;

class cShotObj : public cGameObj {
 public:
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
  int32_t m_nBoxX = 0, m_nBoxY = 0, m_nBoxW = 0, m_nBoxH = 0;
  int32_t m_nBaseBoxX = 0, m_nBaseBoxY = 0, m_nBaseBoxW = 0, m_nBaseBoxH = 0;
  uint8_t m_bHitListFlag = 0;
  std::list<int32_t> m_lHitIds;  // identities of the characters it has hit
  cEdShot m_Def;
  cChara* m_pTarget = nullptr;
  cChara* m_pOwner = nullptr;
  int32_t m_bSpent = 0;
  int32_t m_bReportHits = 0;  // a hit runs the owner's trigger 20; a damage its 18
  uint8_t m_nReportGroup = 0;

  // What a hit does, from the definition at the launch.
  int32_t m_nPower = 0;        // 威力; below 0 heals
  int8_t m_nImpact = 0;        // 衝撃: knock-back strength
  int16_t m_nHitEffect = 0;    // Effect record shown on a hit (0 none)
  int32_t m_bKnockAlong = 0;   // knock-back along the velocity, else along the facing
  int32_t m_nFaction = 0;
};
