// The pictures the play scene draws with: the bitmap-table pictures of a
// game's start (blocks, characters, shots, items, marks, the HUD bar, the
// icon and banner sheets, the eight background pictures and the blank work
// surfaces), the stage images of the database (character bitmaps, swords,
// effects; four surfaces per record after the first, record k from
// 4 x (k - 1)), the two work sheets rebuilt from the shot sheets, and the
// view surfaces of the hero's sight.
#pragma once
#include <cstdint>
#include <vector>

#include "media/draw_core.h"

class cStage;

// Bitmap-table entries 55..62 take the picture names of the stage's
// background layers (empty for a layer that is missing or off); each records
// whether its picture is larger than 640 x 480 (then kept in system memory).
void SetBackPictureEntries(const cStage& stage);
// Entries 55..62 only (a stage following a stage); false when one failed,
// with `failedFile` as DDLoadSurfaceTable gives it.
bool LoadBackPictures(const char** failedFile = nullptr);
// The 64 pictures of a game's start: entries 2..47, 49, 51 and 55..70.
bool LoadPlayPictures(const char** failedFile = nullptr);
// Ends the game because a picture that a scene needs could not be loaded (its
// message has been shown): `file` names it, null when a surface could not be
// made.
void EndForMissingPicture(const char* file);

// The database's stage images. A file that cannot be loaded is traced
// ("専用bmp %s 読み込み失敗！", "ソード %s 読み込み失敗！", "エフェクト %s 読み
// 込み失敗！") and its surfaces stay empty; play goes on.
void LoadCharaBitmaps();
void LoadSwordImages();
void LoadEffectImages();
// Releases the stage images (the scene's end, the program's end).
void ReleaseStageImages();

// The two work sheets (entries 63 and 64, 256 x 960) from the shot sheets
// (entries 20 and 21): 30 rows from y 8, 32 dots apart, each of four pairs
// of 16 x 16 cells 64 dots apart (the left cell from source column 32k, the
// right one from 32k + 16, source row 16 x the row).
void RebuildWorkSheets();
// True when either work sheet was lost (and forgets it).
bool TakeWorkSheetsLost();

// The view surfaces of the hero's sight of radius r (dots) and kind: a work
// surface (640 + 2r) x (480 + 2r) of colour 16 with a window of colour 0 in
// its middle (a 2r x 2r square, or for kinds 1 and 2 a circle drawn through
// a 2r x 2r mask). Points g_pSightView at it; false (after the error box and
// the close request) when a surface cannot be made.
bool CreateViewSurfaces(int32_t radius, int32_t kind);
void ReleaseViewSurfaces();

// The surfaces the screen effects copy the frame into: the first (kinds 1
// to 7 and 10), the second (9, 12 and 13) and the texture of kind 11.
DDSURFACEDATA* ScreenWorkSurface(int32_t which);
