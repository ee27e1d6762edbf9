// What the menu scenes share (title, world map, map menu, challenge,
// options): the one menu cursor, the scenes' own surfaces, the pictures of
// the surface table they load, and a scene base that reads the menu input
// the same way in every one of them.
//
// A menu frame reads input record 0: the directions after auto-repeat, and
// the decide and cancel buttons latched, so that a button still held from
// the scene before does nothing until it is released. The panel and page
// buttons (3 and 4) act once per press as well: held down, they would toggle
// a panel or turn a page every frame.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "media/draw_core.h"
#include "media/menu_cursor.h"
#include "play/play_rules.h"
#include "play/scene.h"
#include "project/options.h"

// The menu cursor of the scenes and of the play scene's menus: a stack of
// levels, one per open menu (defined with the play scene; ResetMenuCursor is
// in play/play_rules.h).
extern cMenuCursor g_MenuCursor;

// The surfaces a menu scene makes for itself (its menu image, its screen, the
// ranking panel), with their descriptors; the device restore walks them.
extern std::vector<DDSURFACEDATA> g_SceneSurfs;
extern std::vector<BmpTableEntry> g_SceneSurfDescs;
// Releases every scene surface and empties both lists.
void ReleaseSceneSurfs();
// Appends a blank surface to the scene surfaces; null (and the main window
// asked to close) when it cannot be made. The pointer holds until the next
// surface is appended.
DDSURFACEDATA* AddSceneSurface(int32_t width, int32_t height, int32_t colourKey, int32_t ddMemory);

// Pictures of the surface table the menu scenes use.
constexpr int32_t kPicBox = 45;        // the box picture behind texts and lists
constexpr int32_t kPicTitle = 47;      // the title picture
constexpr int32_t kPicMenu = 48;       // the picture menu: item k is the strip at y 32 k
constexpr int32_t kPicIcons = 49;      // cursors, marks and the life icon
constexpr int32_t kPicMapCells = 52;   // world-map tiles, 5 to a row of 32 x 32 cells
constexpr int32_t kPicMapNodes = 53;   // world-map nodes: row r, column 0 open, 32 cleared
constexpr int32_t kPicMapBack = 54;    // the world map's background picture
constexpr int32_t kPicMapRender = 67;  // the rendered world map, 640 x 480

// Loads pictures of the surface table; false (and the main window asked to
// close) when one that the game needs cannot be read.
bool LoadScenePictures(std::initializer_list<int32_t> slots);
// Releases pictures of the surface table.
void ReleaseScenePictures(std::initializer_list<int32_t> slots);

// The indices of the offered items of a menu, in order, at most `max` of
// them; a menu offering none shows its first item.
std::vector<int32_t> OfferedItems(const std::vector<cCmd>& menu, size_t max);

// Fixed text `i` of the system data.
const std::string& SystemText(int32_t i);

// The 32 x 32 menu cursor, the 16 x 16 list cursor and the chosen-row mark of
// the icon sheet at (x, y).
void DrawMenuCursor(DDSURFACEDATA* dst, int32_t x, int32_t y);
void DrawListCursor(DDSURFACEDATA* dst, int32_t x, int32_t y);
void DrawChosenMark(DDSURFACEDATA* dst, int32_t x, int32_t y);

// Input bits of a menu frame.
constexpr uint16_t kButtonDecide = 1;
constexpr uint16_t kButtonCancel = 2;
constexpr uint16_t kButtonPanel = 4;  // shows or hides the ranking panel
constexpr uint16_t kButtonPage = 8;   // turns the ranking page

class cMenuScene : public cScene {
 public:
  // Latches the decide and cancel buttons, notes the new presses of the
  // panel and page buttons, then runs the phase (Enter on the first frame).
  void Run() override;

 protected:
  explicit cMenuScene(int32_t self) : m_nSelf(self) {}

  // This frame's directions (after auto-repeat) and buttons.
  uint16_t Dirs() const;
  uint16_t Buttons() const;
  bool Decided() const { return (Buttons() & kButtonDecide) != 0; }
  bool Cancelled() const { return (Buttons() & kButtonCancel) != 0; }
  // Button 3 or 4 went down this frame.
  bool NewPress(uint16_t button) const { return (m_wNewPress & button) != 0; }

  // One step of the fade in or out at the scene manager's speed; true when
  // the fade is complete.
  static bool FadeInStep();
  static bool FadeOutStep();
  // After the fade out: the back buffer cleared with colour 16, the cursor
  // reset when asked, and the scene manager on to the next scene.
  void LeaveScene(bool resetCursor);
  // Asks for the scene's music: entry `slot` of the system data's scene music.
  static void RequestSceneBgm(int32_t slot);

  // A scene drawn on a 640 x 480 screen of its own (the first scene surface),
  // drawn when something changes: DrawScreen draws it whole.
  virtual void DrawScreen(DDSURFACEDATA* screen) {}
  // The screen made anew and drawn (a failure asks the main window to close).
  void BuildScreen();
  void RedrawScreen();
  // Each frame: the screen to the back buffer (drawn again first when it was
  // restored after a device loss), and the highlight colours advanced.
  void ShowScreen();

  int32_t m_nSelf;

 private:
  uint16_t m_wHeldButtons = 0xFFFF;  // buttons held at the scene's start count as held
  uint16_t m_wNewPress = 0;
};

// Registers the title, world map, map menu, challenge and option scenes with
// the scene manager.
void RegisterMenuScenes();
