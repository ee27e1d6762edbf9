// The option scene (scene 5), reached from the title: the enabled items of
// the system data's option menu edit the player's options. The colour table
// and the effect volume act at once; the music switch acts when the scene
// ends, and the options are then written to user_data\Option.dat.
//
// Item ids (the index in the option menu), what they edit and its range:
//   0 the 8-bit colour table 0..23, 1 music 0..1, 2 effect volume 0..10,
//   3 ranking registration mode 0..3, 4 the ranking name (the name dialog),
//   5 back to the title.
// Phases: 0 fade in, 1 the options (sub-step 1 choosing, 2 editing a value),
// 2 fade out.
#pragma once
#include <cstdint>

#include "play/menu_scene.h"

class cOptionScene : public cMenuScene {
 public:
  static constexpr int32_t kMaxItems = 6;
  enum ePhase : int32_t { kPhaseBegin = 0, kPhaseOptions, kPhaseEnd };

  cOptionScene();
  ~cOptionScene() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  void OptionPhase();

  // The scene's screen made anew and drawn; each frame, shown.
  void BuildOptionScreen() { BuildScreen(); }
  void DrawOptionScreen(DDSURFACEDATA* surface);
  void DrawScreen(DDSURFACEDATA* screen) override { DrawOptionScreen(screen); }
  void ShowOptionScreen() { ShowScreen(); }
  // Every sound effect at the volume of the options' level.
  static void ApplySeVolume();
  // Music off releases the music manager, music on sets it up again; either
  // forgets the music asked for, so that the next scene asks again.
  static void ApplyBgmOption();

  int32_t m_nItemCount = 0;
  int32_t m_nItemId[kMaxItems] = {};
  int32_t m_nEditId = 0;
  int32_t m_nOldValue = 0;
  int32_t* m_pValue = nullptr;
  int32_t m_nMin = 0;
  int32_t m_nMax = 0;

 private:
  void Choose();
  void Edit();
  // What an edited value does at once (the colour table, the volume).
  void ApplyNow();
  // Asks the window thread for the name dialog and waits for it.
  static void RequestRankName();
};

// Registers the option scene with the scene manager.
void RegisterOptionScene();
