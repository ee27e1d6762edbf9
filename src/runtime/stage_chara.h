// A stage character: every character of a stage but the hero, placed in the
// stage file or summoned by a flow. The play scene keeps them in g_CharaList.
// It sleeps until the activation pass wakes it (once awake it stays awake),
// and may carry an item that the hero takes when it is defeated.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/chara.h"
#include "runtime/running_item.h"

// The fields cStageChara adds, in one struct so that a copy takes every one.
struct cStageCharaData {
  int32_t m_bActive = 0;
  int32_t m_nSpare3 = 0;
  cItemObj m_Item;  // the carried item; m_Item.m_bCarried tells it is there
  int32_t m_nMarkBlink = 0;  // 0..95
  int32_t m_bIgnoreX = 0;    // activation ignores the x / y axis
  int32_t m_bIgnoreY = 0;
  int32_t m_bAwake = 0;
  int32_t m_bAwakeNow = 0;  // the activation pass's answer for this update
  int32_t m_nSpare4 = 0;
};

class cStageChara : public cChara, public cStageCharaData {
 public:
  cStageChara() = default;
  cStageChara(const cStageChara& other);
  ~cStageChara() override = default;

  void ScaleSizes(double scale) override;
  void UpdateJudgeX() override;  // body and damage rectangles
  void UpdateJudgeY() override;
  cChara& CopyChara(const cChara& other) override;
  cItemObj* GetItem() override;
  int32_t AfterMoveX() override;
  int32_t AfterMoveY() override;
  // 4 at a stage edge (asks for removal); 0, 1, 2 as the step reports.
  int32_t StepMoveX() override;
  // Walking: 7 when it left the object range downward or reached the stage
  // bottom (killed); floating: 8 at the top or bottom edge (removal).
  int32_t StepMoveY() override;
  int32_t UpdateFlows(int32_t deadOnly) override;
  void Jump(cCmdRun& run) override;

  // Sets the character up from a definition: judge box, hit boxes, scale,
  // carried item (copied; null: none), activation and its flows.
  void Init(int32_t identity, const cCharaDef& def, const cItemObj* carried, int32_t a,
            int32_t b, int32_t c, int32_t d, int16_t multiplier);
  void SetBlockPos(int32_t bx, int32_t by);
  // The activation pass: whether it is inside its activation area now (its
  // group's flag is then set in `groupFlags`, one byte per activation
  // group), and whether it is awake.
  int32_t UpdateActive(std::vector<uint8_t>& groupFlags);
  int32_t UpdateAwake(const std::vector<uint8_t>& groupFlags);
  void DrawMarkIcon(DDSURFACEDATA* target);
};
