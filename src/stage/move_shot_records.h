// The movement record (cEdMove) and the shot record (cEdShot) that a flow
// command keeps its settings in: the movement commands and the warp use
// cEdMove; the shot, the sword and the three summon commands use cEdShot.
// Both are plain records with no sub-records. Their members are named by
// their place in the file (m1..m33, s1..s64); the executors give them meaning.
#pragma once
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "common/save_data.h"

class cEdMove : public cSaveData {
 public:
  uint8_t m1 = 0;   // for the warp: the position mode
  uint8_t m2 = 0;
  int16_t m3 = 0;
  int16_t m4 = 0;
  uint8_t m5 = 1;   // stored from 158
  uint8_t m6 = 1;
  uint8_t m7 = 1;
  int16_t m8 = 0;
  int16_t m9 = 0;
  int16_t m10 = 0;
  int16_t m11 = 0;
  uint8_t m12 = 0;
  uint8_t m13 = 1;
  uint8_t m14 = 0;
  uint8_t m15 = 0;
  uint8_t m16 = 1;
  uint8_t m17 = 0;
  uint8_t m18 = 1;
  uint8_t m19 = 0;
  uint8_t m20 = 0;  // stored from 162
  uint8_t m21 = 0;
  int16_t m22 = 10;  // value base: an instance takes m23 x n + m22
  int16_t m23 = 0;   // value step
  int16_t m24 = 0;
  int16_t m25 = 0;
  uint8_t m26 = 0;  // stored from 159
  int16_t m27 = 0;
  int16_t m28 = 0;
  uint8_t m29 = 0;
  int16_t m30 = 0;
  double m31 = 1.0;
  uint8_t m32 = 0;  // stored from 162; 2 with a command anime: duration from the anime
  uint8_t m33 = 0;  // stored from 767

  cEdMove() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  // The members that older versions lacked or stored otherwise.
  void Upgrade(int32_t version);
  void SetDefaults();
};

class cEdShot : public cSaveData {
 public:
  uint8_t s1 = 0;
  uint8_t s2 = 0;        // for the shot: the formation 0..5
  int16_t s3[3] = {};    // the formation's parameters
  uint8_t s4 = 0;        // stored from 671
  uint8_t s5 = 0;
  uint8_t s6 = 0;
  uint8_t s7 = 0;        // stored from 767
  int16_t s8 = 0;
  int16_t s9 = 0;
  uint8_t s10 = 1;       // stored from 158
  int16_t s11 = 0;
  uint8_t s12 = 0;
  uint8_t s13 = 0;
  int16_t s14 = 0;       // muzzle x base
  int16_t s15 = 0;       // muzzle x step
  int16_t s16 = 0;       // muzzle y base
  int16_t s17 = 0;       // muzzle y step
  uint8_t s18 = 1;       // mirror muzzle x
  uint8_t s19 = 0;       // mirror muzzle y
  int16_t s20 = 0;
  uint8_t s21 = 0;
  uint8_t s22 = 0;
  uint8_t s23 = 1;
  uint8_t s24 = 0;
  uint8_t s25 = 0;
  uint8_t s26 = 1;       // count, at least 1
  uint8_t s27 = 0;
  uint8_t s28 = 0;       // for the sword: the sword type
  int16_t s29[3] = {};
  uint8_t s30 = 0;       // stored from 767
  uint8_t s31 = 0;       // stored from 211
  int16_t s32 = 0;
  int16_t s33 = 0;
  uint8_t s34 = 0;       // stored from 213
  int16_t s35 = 0;       // stored from 213
  int16_t s36 = 0;       // stored from 213
  int16_t s37 = 0;
  uint8_t s38 = 0;
  int16_t s39 = 0;
  uint8_t s40 = 0;
  uint8_t s41 = 0;
  int16_t s42 = 0;
  int16_t s43 = 0;
  uint8_t s44 = 0;
  uint8_t s45 = 0;
  uint8_t s46 = 0;       // stored from 636
  uint8_t s47 = 0;
  uint8_t s48 = 0;
  int32_t s49 = 0;
  int16_t s50 = 0;
  uint8_t s51 = 0;
  int16_t s52 = 0;       // index into the project's Effect list
  uint8_t s53 = 0;       // shot, sword: palette of s54 (0 none, 1 common, 2 stage)
  int16_t s54 = 0;       // shot, sword: item of that palette
  uint8_t s55 = 0;
  uint8_t s56 = 0;
  uint8_t s57 = 0;       // stored from 197
  uint8_t s58 = 0;       // summons: palette of s59 (0 common, 1 stage)
  int16_t s59 = 0;       // summons: block, character or item of that palette
  uint8_t s60 = 0;
  uint8_t s61 = 0;
  uint8_t s62 = 0;
  uint8_t s63 = 0;       // stored from 762
  uint8_t s64 = 0;       // stored from 762

  cEdShot() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  void Upgrade(int32_t version);
  void SetDefaults();
  // Keeps the count at least 1 and the effect index inside the Effect list.
  void Validate();
  // The muzzle offset of shot n: (step x n + base), negated for direction 1
  // when the mirror switch is set. 32-bit arithmetic, wrapping as stored
  // data expects rather than overflowing.
  double GetMuzzleX(int32_t n, int32_t direction) const;
  double GetMuzzleY(int32_t n, int32_t direction) const;
};


// A new record in the holder: registered for the current version, cleared,
// then given its defaults.
void CreateEdMove(boost::shared_ptr<cEdMove>& holder);
void CreateEdShot(boost::shared_ptr<cEdShot>& holder);
