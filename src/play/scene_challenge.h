// The challenge scene (scene 3): the list of the open challenge stages,
// numbered from 1, each with its cleared mark and best score, the ranking of
// the stage under the cursor on request; the chosen stage starts in the play
// scene. Challenge stage n is the file "data\stg4\c" + n in two digits +
// "-1.stg4", of which the newest numbered file is loaded.
//
// Phases: 0 fade in, 1 the list, 2 fade out. The row and the list top are
// kept in the scene manager, so the list reopens where it was left.
#pragma once
#include <cstdint>
#include <string>

#include "play/menu_scene.h"

class cChallengeScene : public cMenuScene {
 public:
  static constexpr int32_t kMaxRows = 10;
  enum ePhase : int32_t { kPhaseBegin = 0, kPhaseList, kPhaseEnd };

  cChallengeScene();
  ~cChallengeScene() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  void ListPhase();

  // The stages listed (all of them, or the opened ones) and the rows shown
  // from the list top.
  void UpdateChallengeCount();
  // Stage n becomes the game state's current stage (its file is not loaded)
  // and its ranking is read when the play mode keeps rankings.
  void LoadStageByNumber(int32_t n);
  // The scene's screen made anew and drawn; each frame, shown.
  void BuildChallengeScreen() { BuildScreen(); }
  void DrawChallengeScreen(DDSURFACEDATA* surface);
  void DrawScreen(DDSURFACEDATA* screen) override { DrawChallengeScreen(screen); }
  void ShowChallengeScreen() { ShowScreen(); }

  int32_t m_nListTop = 0;
  int32_t m_nStageCount = 0;
  int32_t m_nVisibleRows = 0;

 private:
  void StartStage(int32_t row);
};

// The file of challenge stage n: "data\stg4\c07-1.stg4" for 7.
std::string ChallengeStagePath(int32_t n);

// Registers the challenge scene with the scene manager.
void RegisterChallengeScene();
