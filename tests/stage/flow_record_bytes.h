// Bodies of the flow records written from their field tables, at any data
// version: the registration of that version decides which fields are present.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stage/record_writer.h"

namespace q4test {

struct CondBytes {
  uint8_t c1 = 0;
  int32_t c2 = 0, c3 = 0, c4 = 0;
  uint8_t c5 = 0, c6 = 0, c7 = 0, c8 = 0;
  int16_t c9 = 0;
  uint8_t c10 = 0, c11 = 0, c12 = 0, c13 = 0;
  int16_t c14 = 0;
  uint8_t c15 = 0, c16 = 0, c17 = 0;
  // Files before 110 hold two 2-byte values after c2 that are dropped.
  int16_t old1 = 0, old2 = 0;
};

inline std::string CondBody(int32_t version, const CondBytes& c) {
  RecordBody b;
  b.U8(c.c1).I32(c.c2);
  if (version >= 110) {
    b.I32(c.c3).I32(c.c4).U8(c.c5).U8(c.c6).U8(c.c7).U8(c.c8).I16(c.c9);
    b.U8(c.c10).U8(c.c11).U8(c.c12).U8(c.c13).I16(c.c14);
  } else {
    b.I16(c.old1).I16(c.old2);
  }
  b.U8(c.c15);
  if (version >= 43) b.U8(c.c16);
  b.U8(c.c17);
  return b.Bytes();
}

struct KeyCondBytes {
  std::vector<uint8_t> keys = std::vector<uint8_t>(19, 0);
  uint8_t k1 = 0;
  int16_t k2 = 0, k3 = 0;
  uint8_t k4 = 0, k5 = 0;
};

inline std::string KeyCondBody(const KeyCondBytes& k) {
  RecordBody b;
  b.U8(k.k1).I16(k.k2).I16(k.k3).U8(k.k4).U8(k.k5);
  b.Cont().I32(int32_t(k.keys.size()));
  for (uint8_t key : k.keys) b.Cont().I8(int8_t(key));
  return b.Bytes();
}

// A condition list; its conditions are in the stream from 766 on.
inline std::string CondListBody(int32_t version, uint8_t l1, uint8_t l2, const std::vector<std::string>& conds) {
  RecordBody b;
  b.U8(l1).U8(l2);
  if (version >= 766) b.Then(ListOf(conds));
  return b.Bytes();
}

struct FlowBytes {
  std::string label;
  uint8_t group = 0, flagIndex = 0, drop = 0, condMode = 0, condLatch = 0, trigger = 0;
  uint8_t otherAsTarget = 0, targetSlot = 0, keyGap = 0, keyRepeat = 0;
  std::vector<std::string> conds, keyConds, cmds;
};

inline std::string FlowBody(int32_t version, const FlowBytes& f) {
  RecordBody b;
  if (version >= 676) b.Str(f.label);
  b.U8(f.group).U8(f.flagIndex).U8(f.drop).U8(f.condMode).U8(f.condLatch).U8(f.trigger);
  if (version >= 762) b.U8(f.otherAsTarget);
  if (version >= 767) b.U8(f.targetSlot);
  b.U8(f.keyGap).U8(f.keyRepeat);
  b.Then(ListOf(f.conds)).Then(ListOf(f.keyConds)).Then(ListOf(f.cmds));
  return b.Bytes();
}

struct CmdBytes {
  uint8_t itemCmd = 0, kind = 0;
  std::string label;
  int16_t timeBase = 0, timeStep = 0;
  uint8_t noWait = 0;
  int16_t sound = 0;
  uint8_t onScreenSound = 1;
  int16_t anime = 0;
  std::optional<std::string> move, shot, condList;  // bodies, when present
  std::vector<std::string> subFlows;
  std::vector<int32_t> params;
};

inline std::string CmdBody(int32_t version, const CmdBytes& c) {
  RecordBody b;
  b.U8(c.itemCmd).U8(c.kind).Str(c.label).I16(c.timeBase).I16(c.timeStep).U8(c.noWait);
  b.I16(c.sound).U8(c.onScreenSound).I16(c.anime);
  b.Then(c.move ? HolderOf(*c.move) : NoHolder());
  b.Then(c.shot ? HolderOf(*c.shot) : NoHolder());
  if (version >= 764) b.Then(c.condList ? HolderOf(*c.condList) : NoHolder());
  b.Then(ListOf(c.subFlows));
  b.Cont().I32(int32_t(c.params.size()));
  for (int32_t p : c.params) b.Cont().I32(p);
  return b.Bytes();
}

// A movement record as a file of `version` stores it, with the defaults of a
// new one and the members below given.
struct MoveBytes {
  uint8_t m1 = 0, m2 = 0;
  int16_t m3 = 0, m4 = 0;
  uint8_t m5 = 1;
  int16_t m22 = 10;
};
inline std::string EdMoveBody(int32_t version, const MoveBytes& m) {
  RecordBody b;
  b.U8(m.m1).U8(m.m2).I16(m.m3).I16(m.m4);           // m1..m4
  if (version >= 158) b.U8(m.m5);                    // m5
  b.U8(1).U8(1);                                     // m6, m7
  b.I16(0).I16(0).I16(0).I16(0);                     // m8..m11
  b.U8(0).U8(1).U8(0).U8(0).U8(1).U8(0).U8(1).U8(0);  // m12..m19
  if (version >= 162) b.U8(0);                       // m20
  b.U8(0);                                           // m21
  b.I16(m.m22).I16(0).I16(0).I16(0);                 // m22..m25
  if (version >= 159) b.U8(0);                       // m26
  b.I16(0).I16(0).U8(0).I16(0);                      // m27..m30
  b.F64(1.0);                                        // m31
  if (version >= 162) b.U8(0);                       // m32
  if (version >= 767) b.U8(0);                       // m33
  return b.Bytes();
}
// A movement record at 833 with the defaults of a new one, m1 and m22 given.
inline std::string EdMoveBody833(uint8_t m1, int16_t m22) { return EdMoveBody(833, {.m1 = m1, .m22 = m22}); }

// A shot record as a file of `version` stores it, with the defaults of a new
// one and the given s2, s20, s28, s53, s54, s58 and s59.
struct ShotBytes {
  uint8_t s2 = 0;
  int16_t s20 = 0;
  uint8_t s28 = 0, s53 = 0;
  int16_t s54 = 0;
  uint8_t s58 = 0;
  int16_t s59 = 0;
};
inline std::string EdShotBody(int32_t version, const ShotBytes& s) {
  RecordBody b;
  b.U8(0).U8(s.s2).I16s({0, 0, 0});                         // s1..s3
  if (version >= 671) b.U8(0);                              // s4
  b.U8(0).U8(0);                                            // s5, s6
  if (version >= 767) b.U8(0);                              // s7
  b.I16(0).I16(0);                                          // s8, s9
  if (version >= 158) b.U8(1);                              // s10
  b.I16(0).U8(0).U8(0);                                     // s11..s13
  b.I16(0).I16(0).I16(0).I16(0).U8(1).U8(0).I16(s.s20);     // s14..s20
  b.U8(0).U8(0).U8(1).U8(0).U8(0).U8(1).U8(0).U8(s.s28);    // s21..s28
  b.I16s({0, 0, 0});                                        // s29
  if (version >= 767) b.U8(0);                              // s30
  if (version >= 211) b.U8(0);                              // s31
  b.I16(0).I16(0);                                          // s32, s33
  if (version >= 213) b.U8(0).I16(0).I16(0);                // s34..s36
  b.I16(0).U8(0).I16(0).U8(0).U8(0).I16(0).I16(0).U8(0).U8(0);  // s37..s45
  if (version >= 636) b.U8(0);                              // s46
  b.U8(0).U8(0).I32(0).I16(0).U8(0).I16(0);                 // s47..s52
  b.U8(s.s53).I16(s.s54).U8(0).U8(0);                       // s53..s56
  if (version >= 197) b.U8(0);                              // s57
  b.U8(s.s58).I16(s.s59).U8(0).U8(0).U8(0);                 // s58..s62
  if (version >= 762) b.U8(0).U8(0);                        // s63, s64
  return b.Bytes();
}
inline std::string EdShotBody833(const ShotBytes& s) { return EdShotBody(833, s); }

}  // namespace q4test
