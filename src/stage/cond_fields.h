// The meaning of a condition's numbered fields (cCond c1..c17) for the tests
// that read them by kind. Kinds: 1 common, 2 stage, 3 character variable;
// 4 status (5.112's value and status test); 5 status of a character or the
// system; 6 state of a character; 7 distance to a character.
//   c1   kind
//   c2   compared value (kinds 1..3)
//   c5   subject (kinds 4..7): 0 the character itself (kind 7: the hero),
//        1..4 the target in slot 1..4, 5 the system
//   c6   what is tested: the status (kind 4), the value kind (kind 5), the
//        state kind (kind 6), the position kind and area shape (kind 7)
//   c7   kind 7: area display mode (0 none, 1 always, 2 started by the editor)
//   c8   kind 7: area colour number
//   c9   variable index (kinds 1..3); half blocks of the distance (kind 7)
//   c10  kind 7: the area is drawn also off screen
//   c11  kind 7: the area is drawn also while the character hides
//   c14  signed operand (kind 5); dots of the distance (kind 7)
//   c15  operator 0..7 (kinds 1..3, 5); negate (kinds 6 and 7: 1 inverts)
// Kind 4 (a status or variable compared with a source's value) also reads:
//   c2   the constant, and the value the source gave at the last test
//   c3, c4   the bounds of a random source (either order)
//   c5, c6   the compared status: whose (0 itself, 1..4 target slot, 5 the
//            system values) and which; c9 its variable index (status 0)
//   c7   what is compared: 0 a status, 1 a variable (c8 0 common, 1 stage;
//        index c9)
//   c10  the source: 0 the constant, 1 random, 2 a status, 3 a variable
//   c11, c12  the source status: whose and which; c14 its variable index
//   c13  the source variable: 0 common, 1 stage (index c14)
//   c15  operator 0..7;  c16  percent switch
#pragma once
#include <cstdint>

#include "stage/flow_records.h"
#include "stage/named_field.h"

Q4_FIELD(CondKind, m_c1)
Q4_FIELD(CondValue, m_c2)
Q4_FIELD(CondSubject, m_c5)
Q4_FIELD(CondWhich, m_c6)
Q4_FIELD(CondAreaMode, m_c7)
Q4_FIELD(CondAreaColour, m_c8)
Q4_FIELD(CondVarIndex, m_c9)
Q4_FIELD(CondDistBlocks, m_c9)
Q4_FIELD(CondAreaOffScreen, m_c10)
Q4_FIELD(CondAreaWhileHidden, m_c11)
Q4_FIELD(CondOperand, m_c14)
Q4_FIELD(CondDistDots, m_c14)
Q4_FIELD(CondOperator, m_c15)
Q4_FIELD(CondNegate, m_c15)
Q4_FIELD(CondRandLow, m_c3)
Q4_FIELD(CondRandHigh, m_c4)
Q4_FIELD(CondTargetKind, m_c7)
Q4_FIELD(CondVarKind, m_c8)
Q4_FIELD(CondSource, m_c10)
Q4_FIELD(CondSourceSubject, m_c11)
Q4_FIELD(CondSourceWhich, m_c12)
Q4_FIELD(CondSourceVarKind, m_c13)
Q4_FIELD(CondSourceIndex, m_c14)
Q4_FIELD(CondPercent, m_c16)

// The distance of a kind-7 condition in dots: half blocks x 16 + dots.
inline int32_t CondDistance(const cCond& c) { return int32_t(c.m_c9) * 16 + c.m_c14; }
