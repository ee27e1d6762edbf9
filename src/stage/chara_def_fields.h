// The meaning of the numbered fields of a character definition (cCharaDef)
// and of an item definition (cItem), in one place: the running objects, stage
// set-up and the demo builder read and write these fields only through the
// accessors below, so a call site says what it reads (DefMaxHP(def), not
// def.c39). Each accessor returns a reference of the field's own type, const
// when the record is.
//
// Character definition (bytes are signed; the groups are those of
// inheritance, palette_inherit.h):
//   c3, c4   condition mode (0 all hold, 1 one holds) and latch, with vCond
//   c5       transparent
//   c6       extra copies of a placed character (0 for the hero), each
//            moved by the offsets c7..c12 (mirrored_offset.h)
//   c13      graphic number             c14  graphic sheet kind
//   c15      mark (0..119)
//   c16      animation set              c17  Z order (0..7, default 3)
//   c18      wake mode                  c19..c21 start effect: number, run mode, loop
//   c22, c23 defeat effect: number, run mode
//   c24      sight kind (0..4)          c25  character ID (0..99)
//   c26      controller (0 the player)  c27  player number
//   c28      initial facing (1 right)   c29  block kind
//   c30      flying                     c31  summon kind (summoning needs 1)
//   c32      invincible (0, 1, 2)       c33  flash colour (0 none)
//   c34      block character (0 off, 1 shots hit it, 2 shots pass)
//   c35      giant level (at least 1)   c36  faction (0..7)
//   c37      body impact strength       c38  impact defence
//   c39      max HP (default 10)        c40  max SP
//   c41      ease of stopping (hundredths of a dot per frame, default 10)
//   c42      hit-box kind (0..3)        c43  score on defeat
//   c44      sight (half blocks, 0..40) c45  body-hit effect
//   c46      body-attack power          c47  auto-scroll sync
//   c48      defence                    c49  activation kind (0..3, default 1)
//   c50      activation-group member    c51  activation group
//   c52      fixed facing (1: moves do not turn the character; "向き変更" does)
//   c53      size value (x 32 dots)
// Fixed facing has the byte c52. The record's 34 bytes are one fewer than the
// byte values a definition is read for, fixed facing counted: c15 is the mark
// (a cell 0..119, in the graphic group c13..c15 that "グラフィックの変更"
// sets whole) and c25 the character ID (the one 16-bit field left for it).
// The value left without a byte is the body-attack switch, which a body hit
// accepts beside the power and which nothing else backs; c52 held it before.
// It is held beside the numbered fields and never stored
// (cCharaDef::m_nBodyAttack, 0 in a record read or reset, so a body attacks
// by its power). Every data version stores c52.
// Item definition:
//   i3, i4   condition mode and latch   i5   message number
//   i7       graphic number             i8   graphic sheet kind
//   i9       graphic frame              i11  hidden
//   i12      overlay                    i13  overlay cell
//   i14      take kind                  i15  size value (x 32 dots)
//   i16      giant level (at least 1)   i17  sound
#pragma once
#include <cstdint>

#include "stage/named_field.h"
#include "stage/palette_records.h"

Q4_FIELD(DefCondMode, c3)
Q4_FIELD(DefCondLatch, c4)
Q4_FIELD(DefTransparent, c5)
Q4_FIELD(DefCopies, c6)
Q4_FIELD(DefGraphic, c13)
Q4_FIELD(DefGraphicKind, c14)
Q4_FIELD(DefAnimeSet, c16)
Q4_FIELD(DefMark, c15)
Q4_FIELD(DefZOrder, c17)
Q4_FIELD(DefWakeMode, c18)
Q4_FIELD(DefStartEffect, c19)
Q4_FIELD(DefStartEffectMode, c20)
Q4_FIELD(DefStartEffectLoop, c21)
Q4_FIELD(DefDefeatEffect, c22)
Q4_FIELD(DefDefeatEffectMode, c23)
Q4_FIELD(DefSightKind, c24)
Q4_FIELD(DefCharaId, c25)
Q4_FIELD(DefController, c26)
Q4_FIELD(DefPlayer, c27)
Q4_FIELD(DefFacing, c28)
Q4_FIELD(DefBlockKind, c29)
Q4_FIELD(DefFlying, c30)
Q4_FIELD(DefSummonKind, c31)
Q4_FIELD(DefInvincible, c32)
Q4_FIELD(DefFlashColour, c33)
Q4_FIELD(DefBlockChara, c34)
Q4_FIELD(DefGiant, c35)
Q4_FIELD(DefFaction, c36)
Q4_FIELD(DefImpact, c37)
Q4_FIELD(DefImpactDefence, c38)
Q4_FIELD(DefMaxHP, c39)
Q4_FIELD(DefMaxSP, c40)
Q4_FIELD(DefStopping, c41)
Q4_FIELD(DefHitBoxKind, c42)
Q4_FIELD(DefScore, c43)
Q4_FIELD(DefSight, c44)
Q4_FIELD(DefBodyHitEffect, c45)
Q4_FIELD(DefPower, c46)
Q4_FIELD(DefScrollSync, c47)
Q4_FIELD(DefDefence, c48)
Q4_FIELD(DefActivation, c49)
Q4_FIELD(DefGroupMember, c50)
Q4_FIELD(DefGroup, c51)
Q4_FIELD(DefFixedFacing, c52)
Q4_FIELD(DefBodyAttack, m_nBodyAttack)
Q4_FIELD(DefSize, c53)

Q4_FIELD(ItemCondMode, i3)
Q4_FIELD(ItemCondLatch, i4)
Q4_FIELD(ItemMessage, i5)
Q4_FIELD(ItemGraphic, i7)
Q4_FIELD(ItemGraphicKind, i8)
Q4_FIELD(ItemFrame, i9)
Q4_FIELD(ItemHidden, i11)
Q4_FIELD(ItemOverlay, i12)
Q4_FIELD(ItemOverlayCell, i13)
Q4_FIELD(ItemTakeKind, i14)
Q4_FIELD(ItemSize, i15)
Q4_FIELD(ItemGiant, i16)
Q4_FIELD(ItemSound, i17)

// The giant level a set-up scales by: 0 counts as 1.
inline int32_t DefScale(const cCharaDef& def) { return def.c35 != 0 ? def.c35 : 1; }
inline int32_t ItemScale(const cItem& item) { return item.i16 != 0 ? item.i16 : 1; }
