// Palette inheritance: a definition whose mask names a property group takes
// that group's values from its parent entry, once, while it is read. Kind 1
// names the common palette, kind 2 the palette of the stage being played.
//
// The palettes are handed to the copy and the checks as a PaletteContext.
// The forms without one use the current palettes: the common palette
// (g_CommonPalette, or the one this thread is reading, so that a palette
// loaded into a fresh object refers to itself) and the stage palette that
// the stage record installs with SetStagePalette.
//
// Inheritance never follows a chain: each record copies what its parent
// holds at that moment, so a reference cycle cannot loop, and a reference
// outside its list is dropped before anything is read from it.
#pragma once
#include <cstdint>
#include <vector>

#include "stage/flow_records.h"
#include "stage/palette_records.h"

// The three lists of one palette. A null list counts as empty.
struct PaletteLists {
  std::vector<cBlock>* pBlock = nullptr;
  std::vector<cCharaDef>* pChara = nullptr;
  std::vector<cItem>* pItem = nullptr;
};

// The palettes that references name: kind 1 `common`, kind 2 `stage`.
struct PaletteContext {
  PaletteLists common;
  PaletteLists stage;

  // The list of a kind (1 or 2), or null for any other kind.
  const PaletteLists* Of(int32_t kind) const;
  // The sizes the command checks compare against.
  PaletteSizes Sizes() const;
};

// Installs the stage palette that kind 2 names (the stage record installs the
// global stage's lists). Until one is installed, and after a null one, kind 2
// names the palette of a stage that holds no file yet: one default entry in
// each list.
void SetStagePalette(const PaletteLists& stage);
// The stage palette installed now (null lists when none is).
PaletteLists InstalledStagePalette();
// While the object lives, kind 2 names `stage` on the calling thread,
// whatever is installed: a stage reads, writes and checks itself against its
// own palette, whichever object it is.
class UseStagePalette {
 public:
  explicit UseStagePalette(const PaletteLists& stage);
  ~UseStagePalette();
  UseStagePalette(const UseStagePalette&) = delete;
  UseStagePalette& operator=(const UseStagePalette&) = delete;

 private:
  const PaletteLists* previous_;
  PaletteLists lists_;
};
// The current palettes.
PaletteContext CurrentPalettes();

// A parent reference of kind 1 or 2 outside its list is dropped (kind and
// index 0); kind 0 keeps no index.
void DropBadParentRef(cBlock& block, const PaletteContext& palettes);
void DropBadParentRef(cCharaDef& chara, const PaletteContext& palettes);
void DropBadParentRef(cItem& item, const PaletteContext& palettes);

// The item of a palette (1 common, 2 stage) at an index, or null for any other
// kind and for an index outside the list.
cItem* GetPaletteItem(int32_t kind, int32_t index);
cItem* GetPaletteItem(const PaletteContext& palettes, int32_t kind, int32_t index);
