// The meaning of the numbered fields of a shot record (cEdShot s1..s64), in
// one place: the shot, sword and summon code, the tests and the demo builder
// read and write them only through the accessors below (ShotCount(def), not
// def.s1). Each accessor returns a reference of the field's own type, const
// when the record is.
//
// Launching (how many, where, which way):
//   s1       count: objects per launch (not checked on load; may be 0)
//   s2       formation 0..5: 直進A, 直進B, 拡散, 落雷, 爆発, 包囲
//   s3[3]    formation parameters: 直進A/B gap (half blocks); 拡散 angle step;
//            落雷 gap, columns, column gap (half blocks); 包囲 distance
//   s4       reference of 落雷 and 包囲: 0 aim target slot, 1 hero, 2 actor
//   s5       direction mode 0..12 (前, 後, 左, 右, 前Y, 後Y, 上 ... 入力方向)
//   s6       aim at the target            s7   aim target slot (0..3)
//   s8, s9   base angle, angle step (degrees)
//   s10      mirror the angle when facing right
//   s11      random spread of the angle (degrees either way)
//   s12      angled row                   s13  repeat count (launches - 1)
//   s14..s17 muzzle x base, x step, y base, y step (GetMuzzleX / GetMuzzleY)
//   s18, s19 mirror the muzzle x, y when facing right
// The object:
//   s20      graphic number               s22  hidden
//   s21      Z order of a shot or a sword (arrangeable; the drawing does not
//            read it)
//   s23      take the shooter's faction   s24  faction (0..7)
//   s26      scale (at least 1)
//   s28      movement type 0..9, or for a sword its SwordType record
//   s29[3]   movement parameters (see the movement types)
//   s30      movement target slot (0..3)  s31  moves with the screen
//   s32, s33 speed, speed step (tenths of a dot per frame)
//   s34..s36 acceleration switch, acceleration, acceleration step (tenths)
//   s37      range (half blocks)          s38  range switch
//   s39      range step                   s40  at the range: 0 vanish, 1 stop
//   s41      lifetime switch              s42, s43 lifetime, its step (tenths of a second)
//   s44      block mode (1 passes blocks)
// What a hit does:
//   s45      passes through characters    s46  passes through block characters
//   s47      clashes: vanishes on meeting an attack of another faction
//   s48      vanish value 消滅値 (signed, 1..9): of two clashing attacks the
//            smaller vanishes, both on equal values
//   s49      power (below 0 heals)
//   s51      impact 衝撃 (signed, -20..20): the knock-back strength
//   s52      hit effect (Effect record)
//   s53, s54 item given on a hit: palette (0 none, 1 common, 2 stage), entry
//   s55      vanishes when it hits        s56  knocks back along its velocity
//   s63, s64 a hit runs the owner's trigger 20, with this flow group
// Summons:
//   s57      block summon mode: 0 place, 1 remove, 2 toggle
//   s27, s25 1: a placed block may not land on the hero (s27), on a
//            character (s25): where it would overlap one, the cell keeps its
//            block; 0: it lands
//   s58, s59 palette (0 common, 1 stage) and entry of the summoned object
//   s60      faction of a summoned character: 0 its own, 1 the actor's, 2 s24
//   s62      a summoned character faces the other way
// Kept as stored, read by nothing here: s50, s61.
//
// How the bytes were settled where the record's own tables name no meaning:
// - The arrangement rows reach 消滅値 in s48 and 衝撃 in s51, so the running
//   attack reads them there: an arranged value changes the attack. 衝撃
//   ranges over -20..20 in an 8-bit member, which a stored file can only
//   hold as a signed byte; the arrangement and the attack both read it so.
// - Files before 636 give s46 the value of s45: the block-character switch
//   split off from the character switch, so the pair is the two pass-through
//   switches. The clash switch stands before its vanish value (s47, s48), as
//   a switch stands before its values elsewhere in the record (s34..s36,
//   s41..s43).
// - The two keep-off switches of a block summon lie in bytes that no table
//   gives another meaning (s25, s27). s21 is the Z order of shots and swords:
//   a summon record changed from a shot keeps its Z value, which must not
//   keep blocks off the hero.
#pragma once
#include <cstdint>

#include "stage/move_shot_records.h"
#include "stage/named_field.h"

Q4_FIELD(ShotCount, s1)
Q4_FIELD(ShotFormation, s2)
Q4_FIELD(ShotFormParam, s3)
Q4_FIELD(ShotReference, s4)
Q4_FIELD(ShotDirMode, s5)
Q4_FIELD(ShotAim, s6)
Q4_FIELD(ShotAimSlot, s7)
Q4_FIELD(ShotAngle, s8)
Q4_FIELD(ShotAngleStep, s9)
Q4_FIELD(ShotMirrorAngle, s10)
Q4_FIELD(ShotSpread, s11)
Q4_FIELD(ShotAngledRow, s12)
Q4_FIELD(ShotRepeat, s13)
Q4_FIELD(ShotMuzzleX, s14)
Q4_FIELD(ShotMuzzleXStep, s15)
Q4_FIELD(ShotMuzzleY, s16)
Q4_FIELD(ShotMuzzleYStep, s17)
Q4_FIELD(ShotMirrorMuzzleX, s18)
Q4_FIELD(ShotMirrorMuzzleY, s19)
Q4_FIELD(ShotGraphic, s20)
Q4_FIELD(ShotZOrder, s21)
Q4_FIELD(ShotHidden, s22)
Q4_FIELD(ShotInheritFaction, s23)
Q4_FIELD(ShotFaction, s24)
Q4_FIELD(ShotScale, s26)
Q4_FIELD(ShotMoveType, s28)
Q4_FIELD(ShotSwordType, s28)
Q4_FIELD(ShotMoveParam, s29)
Q4_FIELD(ShotMoveSlot, s30)
Q4_FIELD(ShotScreenLink, s31)
Q4_FIELD(ShotSpeed, s32)
Q4_FIELD(ShotSpeedStep, s33)
Q4_FIELD(ShotAccelOn, s34)
Q4_FIELD(ShotAccel, s35)
Q4_FIELD(ShotAccelStep, s36)
Q4_FIELD(ShotRange, s37)
Q4_FIELD(ShotRangeOn, s38)
Q4_FIELD(ShotRangeStep, s39)
Q4_FIELD(ShotAtRange, s40)
Q4_FIELD(ShotLifeOn, s41)
Q4_FIELD(ShotLife, s42)
Q4_FIELD(ShotLifeStep, s43)
Q4_FIELD(ShotBlockMode, s44)
Q4_FIELD(ShotPassCharas, s45)
Q4_FIELD(ShotPassBlockCharas, s46)
Q4_FIELD(ShotClash, s47)
Q4_FIELD(ShotVanish, s48)
Q4_FIELD(ShotPower, s49)
Q4_FIELD(ShotImpact, s51)
Q4_FIELD(ShotHitEffect, s52)
Q4_FIELD(ShotItemPalette, s53)
Q4_FIELD(ShotItem, s54)
Q4_FIELD(ShotVanishOnHit, s55)
Q4_FIELD(ShotKnockAlong, s56)
Q4_FIELD(ShotBlockSummon, s57)
Q4_FIELD(ShotBlockRefuseHero, s27)
Q4_FIELD(ShotBlockRefuseCharas, s25)
Q4_FIELD(ShotSummonPalette, s58)
Q4_FIELD(ShotSummonEntry, s59)
Q4_FIELD(ShotSummonFaction, s60)
Q4_FIELD(ShotSummonFlip, s62)
Q4_FIELD(ShotReportHits, s63)
Q4_FIELD(ShotReportGroup, s64)

// The faction as the signed byte it is: -1 and 200 are both outside 0..7.
inline int32_t ShotFactionIndex(const cEdShot& def) { return int8_t(def.s24); }
// The vanish value and the impact as the signed bytes they are.
inline int32_t ShotVanishValue(const cEdShot& def) { return int8_t(ShotVanish(def)); }
inline int32_t ShotImpactValue(const cEdShot& def) { return int8_t(ShotImpact(def)); }
