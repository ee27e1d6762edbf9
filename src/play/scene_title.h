// The title scene (scene 0): the title picture with the title menu. The
// player's choice becomes the start mode, the play mode and the ranking flag
// of the scene manager and the next scene: a new story (in a save slot
// without a story when the game has slots), a story continued from a slot,
// the challenge list, free play of a chosen stage file, a replay, the
// options, or the end of the program.
//
// Phases: 0 fade in, 1 the menu, 2 the slot list of a new story, 3 the slot
// list to continue from, 4 fade out. The item ids are the indices in the
// system data's title menu; the id, not the place on screen, decides:
//   id  start mode  play mode  ranking flag of mode  next scene
//   0   0           0          0                     1 (after a slot without a story)
//   1   1           0          0                     1 (after a used slot)
//   2   2           1          1                     3
//   3   3           2          2                     4 when a stage started
//   4   4           3          3                     4 when a replay loaded
//   5   5           -          -                     5
//   6   6           -          -                     the window closes
#pragma once
#include <cstdint>

#include "play/menu_scene.h"

struct cStorySlot;

class cTitleScene : public cMenuScene {
 public:
  static constexpr int32_t kMaxItems = 7;
  enum ePhase : int32_t { kPhaseBegin = 0, kPhaseMenu, kPhaseNewGame, kPhaseContinue, kPhaseEnd };

  cTitleScene();
  ~cTitleScene() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  void MenuPhase();
  void NewGamePhase();
  void ContinuePhase();

  int32_t m_nItemCount = 0;
  int32_t m_nItemId[kMaxItems] = {};
  int32_t m_nListTop = 0;
  int32_t m_nVisibleRows = 0;
  int32_t m_nMenuX = 192;
  int32_t m_nMenuY = 240;

 private:
  void BuildMenuImage();
  void DrawMenuItems(DDSURFACEDATA* surface);
  void DrawTitle();
  // The slot list shared by both slot phases; `continuing` picks the rule
  // for the chosen slot.
  void SlotPhase(bool continuing);
  // The chosen slot of each list: a new story takes a slot that holds none
  // it could continue; a story continues from a slot that reads whole, and a
  // slot whose file cannot be read says why it does not.
  void NewStoryInSlot(int32_t slot, const cStorySlot& line);
  void ContinueFromSlot(int32_t slot, const cStorySlot& line);
  void Decide(int32_t id);
};

// Registers the title scene with the scene manager.
void RegisterTitleScene();
