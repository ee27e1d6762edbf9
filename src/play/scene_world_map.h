// The world map scene (scene 1), the hub of the story. The player walks a
// cursor one cell at a time over the world map; the map scrolls so that the
// cursor stays at the centre of the screen. Of a node's entries the first
// whose conditions the game state meets decides what its cell is: a stage, a
// wall, or nothing. Standing on a stage shows its name, its best value and,
// on request, its ranking; confirming starts it in the play scene. Button 2
// opens the map menu (scene 2). Entered from the play scene with auto-save
// on, the scene saves the story to its slot.
//
// Phases: 0 fade in (a stage that must be played starts from here), 1 the
// map, 2 the confirm list of a stage, 3 fade out.
//
// The cursor is the current level of the menu cursor: its column and row
// are the map cell, its position always (288, 224).
#pragma once
#include <cstdint>

#include "play/menu_scene.h"
#include "project/world_map.h"

// What outlives the scene object: the view last rendered into the map
// picture (so that coming back renders only when the view changed) and the
// cursor's animation counter.
struct cWorldMapMemory {
  bool bRendered = false;
  int32_t nViewX = 0;
  int32_t nViewY = 0;
  int32_t nCursorAnime = 0;
  uint32_t nRenders = 0;  // renders of the map picture so far
};
extern cWorldMapMemory g_WorldMapMemory;

class cWorldMapScene : public cMenuScene {
 public:
  enum ePhase : int32_t { kPhaseBegin = 0, kPhaseMap, kPhaseConfirm, kPhaseEnd };
  // Facings of the cursor.
  enum eFacing : int32_t { kFaceDown = 0, kFaceUp = 1, kFaceLeft = 2, kFaceRight = 3 };

  cWorldMapScene();
  ~cWorldMapScene() override;
  void Enter() override;
  void Begin() override;
  void End() override;

  void MapPhase();
  void ConfirmPhase();

  // The index of a cell in the map's cell list, the column and the row
  // clamped to the map (a negative row gives the clamped column alone).
  static int32_t MapCellIndex(int32_t column, int32_t row);
  // The first entry of `node` whose conditions the game state meets: its
  // required stage cleared, its variable compared true, the sum of bests at
  // its threshold. Null for no node or when none applies.
  static const cWorldNodeEntry* SelectNodeEntry(const cWorldNode* node);
  static bool IsEntryCleared(const cWorldNodeEntry* entry);
  // Cleared, or passable without playing it.
  static bool IsEntryOpen(const cWorldNodeEntry* entry);

  // One frame's walk by the direction bits: one cell, clamped to the map; a
  // wall or a tile that may not be walked on sends the cursor back.
  void MoveMapCursor(uint16_t dir);
  // The map at the scene's view into `target` (640 x 480): the background,
  // the cells, the nodes.
  void RenderWorldMap(DDSURFACEDATA* target);
  // The frame: the map, the cursor, the lives and, when asked, the stage's
  // name, value and ranking panel.
  void DrawWorldMap(bool showInfo);
  // The stage under the cursor becomes the game state's current stage; its
  // best value and ranking are looked up.
  void ShowStageInfo();
  // The confirmed stage (its file just loaded) becomes the one played.
  void StartMapStage();

  int32_t m_nViewX = 0;
  int32_t m_nViewY = 0;
  const cWorldNode* m_pNode = nullptr;
  const cWorldNodeEntry* m_pEntry = nullptr;
  int32_t m_nDirection = kFaceDown;
  MenuCursorLevel m_SavedCursor;
  MenuCursorLevel m_ShownCursor;
  int32_t m_nStageValue = 0;
  int32_t m_bStageLoadable = 0;

 private:
  MenuCursorLevel& Cursor();
  bool OnStage() const;
  void SelectAtCursor();
  void RenderMap();
  DDSURFACEDATA* Panel();
  void RedrawPanel();
  // Buttons 3 and 4: the ranking panel shown or hidden, its page turned.
  void PanelButtons();
  void CancelConfirm();
  // Fades out to `scene`.
  void LeaveFor(int32_t scene);
  // Loads the stage of the entry (the newest numbered file); false after
  // the message that it cannot be read. `mustPlay`: the map must play it,
  // and its failure ends the game.
  bool LoadEntryStage(bool mustPlay);
};

// Registers the world map scene with the scene manager.
void RegisterWorldMapScene();
