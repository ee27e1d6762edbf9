/*
 * Keeps the common palette's block, character and item lists, and makes references of kind 1
 * resolve to whichever palette object is loading, saving or validating itself. A scoped guard sets
 * a thread-local pointer around those calls. Other code reaches the palette through
 * CommonPaletteInUse, which falls back to the global object when no guard is active.
 */
#include "stage/palette_common.h"

#include "stage/palette_inherit.h"

namespace {
thread_local cCommonPalette* t_pInUse = nullptr;

// While a palette reads, writes or checks itself, references of kind 1 name
// its own lists, whichever object it is.
class UseAsCommon {
 public:
  // The previous pointer is restored on exit, so nested scopes return to the outer palette instead
  // of to the global one.
  explicit UseAsCommon(cCommonPalette* palette) : previous_(t_pInUse) { t_pInUse = palette; }
  ~UseAsCommon() { t_pInUse = previous_; }
  UseAsCommon(const UseAsCommon&) = delete;
  UseAsCommon& operator=(const UseAsCommon&) = delete;

 private:
  cCommonPalette* previous_;
};
}  // namespace

cCommonPalette& CommonPaletteInUse() { return t_pInUse ? *t_pInUse : g_CommonPalette; }

cCommonPalette::cCommonPalette() : vBlock(1), vChara(1), vItem(1) { Register(g_DataVersion); }

void cCommonPalette::Load(cDataFile* file) {
  UseAsCommon use(this);
  cSaveData::Load(file);
  if (!file->Damaged()) LoadBlockList(vBlock, file);
  if (!file->Damaged()) LoadCharaDefList(vChara, file);
  if (!file->Damaged()) LoadItemList(vItem, file);
  // Runs even when the file was damaged, so any entry 0 that was read is replaced by defaults.
  ResetFirstEntry(vBlock);
  ResetFirstEntry(vChara);
  ResetFirstEntry(vItem);
}

void cCommonPalette::Save(cDataFile* file) {
  UseAsCommon use(this);
  Validate();
  cSaveData::Save(file);
  SaveRecordList(vBlock, file);
  SaveRecordList(vChara, file);
  SaveRecordList(vItem, file);
}

// The lists are padded first, so the sizes taken below already count the added entries.
void cCommonPalette::Validate() {
  FillPaletteList(vBlock);
  FillPaletteList(vChara);
  FillPaletteList(vItem);
  UseAsCommon use(this);
  const PaletteContext palettes = CurrentPalettes();
  const PaletteSizes sizes = palettes.Sizes();
  for (cBlock& block : vBlock) {
    block.ValidatePalette(palettes);
    block.ValidateItemPaletteRef(palettes);
  }
  for (cCharaDef& chara : vChara) {
    ClampCharaDefIndices(chara, palettes);
    ClampCharaDefIndices2(chara, sizes);
  }
  for (cItem& item : vItem) {
    item.ValidatePalette(palettes);
    item.ClampCmds(sizes);
  }
}

bool LoadCommonPalette(const char* path) {
  cCommonPalette loaded;
  if (!loaded.LoadFile(path)) return false;
  // Reached only after LoadFile succeeded; while loading, kind 1 named `loaded`, so its references
  // were checked against itself.
  g_CommonPalette = std::move(loaded);
  return true;
}
