// The map menu (scene 2), opened from the world map with button 2: on a
// plain screen of colour 16 it offers the items of the system data's map
// menu: save the story to a slot, switch auto-save on or off, back to the
// world map, back to the title. It shows the sum of bests when the system
// data asks for it.
//
// Phases: 0 fade in, 1 the menu, 2 save, 3 auto-save, 4 back to the map,
// 5 to the title, 6 fade out. An item of id k leads to phase k + 2.
#pragma once
#include <cstdint>

#include "play/menu_scene.h"

class cMapMenuScene : public cMenuScene {
 public:
  static constexpr int32_t kMaxItems = 4;
  enum ePhase : int32_t {
    kPhaseBegin = 0,
    kPhaseMenu,
    kPhaseSave,
    kPhaseAutoSave,
    kPhaseBack,
    kPhaseToTitle,
    kPhaseEnd
  };

  cMapMenuScene();
  ~cMapMenuScene() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  void MenuPhase();
  void SavePhase();
  void AutoSavePhase();
  void BackPhase();
  void ToTitlePhase();

  // The whole menu screen: colour 16, the items, the sum of bests.
  void DrawMapMenu();
  void DrawMapMenuItems();
  // The sum of bests centred on x 320 at y 260, when shown and at least 1.
  void ShowCenteredCaption();

  int32_t m_nItemCount = 0;
  int32_t m_nItemId[kMaxItems] = {};
  int32_t m_nListTop = 0;
  int32_t m_nVisibleRows = 0;

 private:
  // Back to the menu from a sub-menu: the menu's own cursor level again.
  void BackToMenu();
  void DrawSlots();
  // A frame of a two-line choice of system texts `first` and `first` + 1
  // centred on x 320 at `y` on a plain screen: the row decided, or
  // kChoiceCancelled (after its sound), or kNoChoice (after drawing).
  static constexpr int32_t kNoChoice = -1, kChoiceCancelled = 2;
  int32_t Choose(int32_t first, int32_t y);
  // Writes the story to `slot`, which becomes its save slot: sound 5 when
  // written and `savedSound` asks for it; otherwise sound 3, a message, and
  // the save slot as it was (a failed save is always reported).
  void SaveToSlot(int32_t slot, bool savedSound);
};

// Registers the map menu with the scene manager.
void RegisterMapMenuScene();
