// The scene base. A scene is a table of phase functions: entry 0 calls the
// scene's Begin (draw its first picture, fade in), the last entry calls its
// End (fade out, hand over to the next scene), and the scene's own phases lie
// between. A fresh scene is at phase -1: its first Run calls Enter.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class cStateDigest;

class cScene {
 public:
  using PhaseFn = void (cScene::*)();

  cScene() = default;
  cScene(const cScene&) = delete;
  cScene& operator=(const cScene&) = delete;
  virtual ~cScene() = default;
  virtual void Run() {}
  virtual void Enter() {}
  virtual void Begin() {}
  virtual void End() {}

  // The first and the last entries of every phase table, so that a phase
  // index reaches the virtual first and last steps.
  void CallSceneBegin() { Begin(); }
  void CallSceneEnd() { End(); }

  int32_t LastPhase() const { return int32_t(m_Phases.size()) - 1; }

  int32_t m_nPhase = -1;
  int32_t m_nSubStep = 0;  // free for the scene's phases
  std::vector<PhaseFn> m_Phases;

 protected:
  // Fills the phase table: CallSceneBegin, the scene's own phases, CallSceneEnd.
  template <class T>
  void SetPhases(std::initializer_list<void (T::*)()> own) {
    m_Phases.clear();
    m_Phases.push_back(&cScene::CallSceneBegin);
    for (auto phase : own) m_Phases.push_back(static_cast<PhaseFn>(phase));
    m_Phases.push_back(&cScene::CallSceneEnd);
  }

  // What every scene's Run does: prepare the key repeat of input record 0;
  // on the first run call Enter (an exception from it ends the game in
  // order) and go to phase 0; then run the current phase.
  void RunPhases();
};

// What the shell uses of the play scene. The play scene derives from it and
// is reached through g_pGameScene while it exists.
class cGameSceneBase : public cScene {
 public:
  // Asked after each frame while the play-state digest is on
  // (common/state_digest.h): adds the play state to `digest` and answers true
  // when this frame was a playing frame; false adds nothing and writes no line.
  virtual bool DigestPlayState(cStateDigest& digest) { return false; }

  int32_t m_nMeasuredFps = 0;                // written every frame by the frame step
  std::atomic<int32_t> m_bQuitRequest{0};    // set by the window thread's close during a pause
  // The name of a new ranking entry (code page 932, at most three characters,
  // six bytes). The ranking entry fills it with the game state's player name,
  // the name dialog on the window thread replaces it on OK while the game
  // thread waits for the reply flag, and the ranking entry reads it after.
  std::string m_strRankName;
};

// Called inside a catch handler: reports the exception being handled, which
// escaped a scene (`where` names the step), to the log and the trace, and asks the main window to close: the game ends in
// order and the process goes on until then.
void ReportSceneException(const char* where);
