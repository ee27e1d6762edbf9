// The common palette: block, character and item definitions that every
// stage of the project can use and inherit from. One global object, loaded
// once at start-up from data\CommonPalette.cplt4.
//
// File form: int32 data version, int32 0 (no fields), int32 0 (no strings),
// then the block, character and item lists, each an int32 count and the
// record bodies (palette_records.h).
#pragma once
#include <vector>

#include "common/save_data.h"
#include "stage/palette_records.h"

constexpr const char* kCommonPalettePath = "data\\CommonPalette.cplt4";

class cCommonPalette : public cSaveData {
 public:
  std::vector<cBlock> vBlock;
  std::vector<cCharaDef> vChara;
  std::vector<cItem> vItem;

  // One default entry in each list.
  cCommonPalette();
  void RegisterFields(int32_t version) override {}
  // While the lists are read, references of kind 1 name this palette's own
  // lists; entry 0 of each non-empty list is then reset to the defaults.
  void Load(cDataFile* file) override;
  // Validates first, then writes the three lists.
  void Save(cDataFile* file) override;
  // Fills each list up to 2 entries and checks every entry's references:
  // kind 1 against this palette, kind 2 against the current stage palette.
  void Validate();
};

extern cCommonPalette g_CommonPalette;  // defined with the other global objects (project/globals.cpp)

// The palette that references of kind 1 name on this thread: the one being
// read, written or checked while a common palette does so, else
// g_CommonPalette.
cCommonPalette& CommonPaletteInUse();

// Reads a common palette file into g_CommonPalette. The file is read into a
// fresh palette first: on failure (missing, refused, damaged) false is
// returned and g_CommonPalette keeps what it held.
bool LoadCommonPalette(const char* path = kCommonPalettePath);
