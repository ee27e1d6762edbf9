// Condition lists: whether a block cell, a stage character, a running item or
// a flow is present or may start.
//
// A condition list is a vector of conditions with a mode (0 every condition
// must hold, an empty list holds; 1 one must hold, an empty list does not;
// any other mode never holds) and a latch switch: once the list held, a
// latched list keeps holding. The owner keeps the met flag beside the list:
// the block cell its latch word, the stage character and the running item
// their met flags, the running flow its own.
//
// Condition kinds: 1 a common variable, 2 a stage variable, 3 a variable of
// the object, each compared with a value (CompareValue's operators 0..7);
// 4 a status or variable against a source's value (TestVarCondition); 5, 6
// and 7 the object's status, state and position tests (cChara::TestCond,
// TestStateCond, TestPositionCond). Any other kind does not hold.
//
// The object is the character the conditions are about: the stage character
// itself, the hero for blocks and items (none while there is no hero: the
// conditions about an object then fail), the character whose flow it is.
#pragma once
#include <cstdint>
#include <vector>

class cCond;
class cChara;
class cStageChara;
class cItemObj;
class cFlowRun;
struct cBlockCell;

int32_t EvalCondition(cCond& cond, cChara* obj);
int32_t EvalConditionList(std::vector<cCond>& list, int32_t mode, cChara* obj);

int32_t CheckBlockConditions(cBlockCell& cell);
int32_t CheckCharaConditions(cStageChara& chara);
int32_t CheckItemConditions(cItemObj& item);
int32_t CheckFlowConditions(cFlowRun& flow, cChara* obj);
