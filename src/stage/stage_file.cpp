// Reading and writing the body of a stage file, the upgrades of older files
// and the repairs made after reading and before writing.
#include <algorithm>

#include "platform/ending.h"
#include "stage/flow_project.h"
#include "stage/stage_file.h"
#include "stage/stage_record.h"

namespace {

// Points at the cancel flag that GoOn polls between records; StageLoadCancelScope sets it per
// thread, and nullptr means no request is checked.
thread_local const std::atomic<bool>* t_pCancelLoad = nullptr;

// Between two records: a read that is asked to stop, or that the program's
// end meets, stops there. It fails, but the file is not damaged by it.
bool GoOn(cDataFile* file) {
  // Once the file is damaged, every later read is skipped without calling Stop, so the damage
  // stays the reported failure.
  if (file->Damaged()) return false;
  if ((t_pCancelLoad && t_pCancelLoad->load()) || os::Ending()) {
    file->Stop();
    return false;
  }
  return true;
}

// Fewest bytes of one placed element: its leading int32 and the body.
template <class T>
void LoadPlacedList(std::vector<T>& list, cDataFile* file, size_t minBody, const char* what) {
  int32_t count = 0;
  // The count is checked at 4 + minBody bytes per element before anything is allocated; when the
  // read or the check fails, the list keeps its old contents.
  if (!file->ReadInt32(count) || !file->CheckCount(count, 4 + minBody, what)) return;
  // Clearing before resizing makes every element a default record instead of a leftover from the
  // previous contents.
  list.clear();
  list.resize(size_t(count));
  for (T& record : list) {
    if (!GoOn(file)) return;
    // The leading int32 of each element is read and discarded; SavePlacedList always writes 0
    // there.
    int32_t ignored = 0;
    if (!file->ReadInt32(ignored)) return;
    record.Load(file);
    // Load reads with the file's version; registering again puts the record back on the current
    // version's fields, as a newly constructed one is.
    record.Register(g_DataVersion);
  }
}

template <class T>
void SavePlacedList(std::vector<T>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  for (T& record : list) {
    file->WriteInt32(0);
    record.Save(file);
  }
}

void SaveFlags(const std::vector<int32_t>& flags, cDataFile* file) {
  file->WriteInt32(int32_t(flags.size()));
  for (int32_t v : flags) file->WriteInt32(v);
}

// The upper bound of a scroll range, in the 32-bit arithmetic of the stored
// values: lowered to the bound when above it, left when below.
void LowerTo(int32_t& value, int32_t size, int32_t screen) {
  // The subtraction is done unsigned so it wraps rather than overflows; e.g. size 100 and screen
  // 20 give bound 80, so 90 becomes 80 and 50 stays.
  const int32_t bound = int32_t(uint32_t(size) - uint32_t(screen));
  if (value > bound) value = bound;
}

}  // namespace

// The previous pointer is kept and restored by the destructor, so nested scopes hand the outer
// flag back.
StageLoadCancelScope::StageLoadCancelScope(const std::atomic<bool>* cancel) : previous_(t_pCancelLoad) {
  t_pCancelLoad = cancel;
}
StageLoadCancelScope::~StageLoadCancelScope() { t_pCancelLoad = previous_; }

void cStage::Load(cDataFile* file) {
  UseStagePalette use(Palette());
  const int32_t version = file->Version();
  cSaveData::Load(file);

  int32_t n = 0;
  // Each flag takes 4 bytes in the count check; the vector is then filled by one raw read.
  if (GoOn(file) && file->ReadInt32(n) && file->CheckCount(n, 4, "stage flag count")) {
    vStageFlags.assign(size_t(n), 0);
    file->Read(vStageFlags.data(), vStageFlags.size() * sizeof(int32_t));
  }
  for (cStageIntSet& set : aIntSet)
    if (GoOn(file)) set.Load(file);

  if (GoOn(file)) LoadBlockList(vPaletteBlock, file);
  if (GoOn(file)) LoadCharaDefList(vPaletteChara, file);
  if (GoOn(file)) LoadItemList(vPaletteItem, file);
  // Entry 0 is reset even when a list read was skipped, so the default entry holds whatever
  // happened.
  ResetFirstEntry(vPaletteBlock);
  ResetFirstEntry(vPaletteChara);
  ResetFirstEntry(vPaletteItem);

  if (GoOn(file)) LoadPlacedList(vPlacedBlock, file, kMinBlockBytes, "placed block count");
  if (GoOn(file)) LoadPlacedList(vPlacedChara, file, kMinCharaDefBytes, "placed character count");
  if (GoOn(file)) LoadPlacedList(vPlacedItem, file, kMinItemBytes, "placed item count");

  if (GoOn(file)) LoadBackLayerList(vBackLayer, file);
  if (GoOn(file)) LoadNameRecordList(vNameRecord, file);

  // The marker exists only from kStageMarkerWritten on; its value is read and not used here.
  if (version >= kStageMarkerWritten && GoOn(file)) {
    // The end marker; CheckStageTrailer compares it before the read starts.
    int32_t marker = 0;
    file->ReadInt32(marker);
  }
  // Validate runs even after a stopped or damaged read, so a partial stage still gets its repairs.
  if (version < g_DataVersion) Upgrade(version);
  Validate();
}

void cStage::Upgrade(int32_t version) {
  if (version < 155) {
    // Files before 155 get flying hit boxes copied from the walking ones, with bottom-align off.
    s42 = s40, s43 = s41, s66 = s64, s67 = s65;
    s50 = s51 = s72 = s73 = 0;
  }
  if (version < 166) s25 = 1;
  if (version < 181) {
    // The flag list grows to kStageFlagCount, and the HP and SP totals (3 and 4) start at 0
    // whatever the file held.
    vStageFlags.resize(kStageFlagCount, 0);
    vStageFlags[3] = 0;
    vStageFlags[4] = 0;
  }
  if (version < 183) s30 = 1;
  if (version < 184) s31 = 0;
  if (version < 199) s26 = 0;
  if (version < 200) {
    s36 = 16, s37 = 24, s38 = 16, s39 = 16;
    s48 = 1, s49 = 0, s52 = 0, s56 = 5;
    s60 = 16, s61 = 30, s62 = 16, s63 = 30;
    s70 = 1, s71 = 1;
  }
  if (version < 225) s33 = 0;
  if (version < 754) vNameRecord.resize(kNameRecordCount);
}

void cStage::Save(cDataFile* file) { SaveForReplay(file, *this); }

// Palettes and placed lists come from this stage; flags, integer sets, back layers and name
// records come from state.
void cStage::SaveForReplay(cDataFile* file, cStage& state) {
  UseStagePalette use(Palette());
  Validate();
  cSaveData::Save(file);
  SaveFlags(state.vStageFlags, file);
  for (cStageIntSet& set : state.aIntSet) set.Save(file);
  SaveRecordList(vPaletteBlock, file);
  SaveRecordList(vPaletteChara, file);
  SaveRecordList(vPaletteItem, file);
  SavePlacedList(vPlacedBlock, file);
  SavePlacedList(vPlacedChara, file);
  SavePlacedList(vPlacedItem, file);
  SaveRecordList(state.vBackLayer, file);
  SaveRecordList(state.vNameRecord, file);
  const uint32_t marker = kStageEndMarker;
  file->Write(&marker, sizeof marker);
}

void cStage::Validate() {
  UseStagePalette use(Palette());
  // The first block of the x range may lie at most one screen before the width, and the last block
  // at most one before it.
  LowerTo(s9, nWidth, kScreenBlocksX);
  LowerTo(s10, nWidth, 1);
  LowerTo(s11, nHeight, kScreenBlocksY);
  LowerTo(s12, nHeight, 1);
  // This stage's own stepping values, whichever stage it is.
  SetHitCheckLevel(*this, nHitCheckLevel);
  // An nBgm outside the BGM database, negative ones included through the unsigned cast, falls back
  // to 0; without a project it is left.
  if (const cFlowProject* project = GetFlowProject())
    if (uint32_t(nBgm) >= uint32_t(project->GetDbCount(DB_BGM))) nBgm = 0;

  FillPaletteList(vPaletteBlock);
  FillPaletteList(vPaletteChara);
  FillPaletteList(vPaletteItem);

  // The context is taken after the lists are filled, so its sizes count the added default entries.
  const PaletteContext palettes = CurrentPalettes();
  const PaletteSizes sizes = palettes.Sizes();
  auto checkBlocks = [&](std::vector<cBlock>& list) {
    for (cBlock& block : list) {
      block.ValidatePalette(palettes);
      block.ValidateItemPaletteRef(palettes);
    }
  };
  auto checkCharas = [&](std::vector<cCharaDef>& list) {
    for (cCharaDef& chara : list) {
      ClampCharaDefIndices(chara, palettes);
      ClampCharaDefIndices2(chara, sizes);
    }
  };
  auto checkItems = [&](std::vector<cItem>& list) {
    for (cItem& item : list) {
      item.ValidatePalette(palettes);
      item.ClampCmds(sizes);
    }
  };
  checkBlocks(vPaletteBlock);
  checkCharas(vPaletteChara);
  checkItems(vPaletteItem);
  checkBlocks(vPlacedBlock);
  checkCharas(vPlacedChara);
  checkItems(vPlacedItem);
}

int32_t cStage::FindHero() const {
  // The hero is the first placed character with a non-zero graphic and controller 0; -1 means
  // none.
  for (size_t i = 0; i < vPlacedChara.size(); ++i)
    if (vPlacedChara[i].c13 != 0 && vPlacedChara[i].c26 == 0) return int32_t(i);
  return -1;
}

void SetHitCheckLevel(cStage& stage, int32_t level) {
  stage.nHitCheckLevel = level;
  // Levels outside 1..20 would step zero, negative or endless times a frame.
  const int32_t clamped = std::clamp(level, 1, 20);
  // Levels 11..19 step level - 10 times with a fixed limit of 60; e.g. 15 gives n 5 and limit 60,
  // 5 gives n 5 and limit 30, and 25 clamps to 20, giving n 20 and limit 120.
  const bool fixedLimit = clamped >= 11 && clamped <= 19;
  const int32_t n = fixedLimit ? clamped - 10 : clamped;
  stage.nSubSteps = n;
  stage.s88 = n;
  stage.nSubSteps6 = 6 * n;
  stage.s89 = double(n) * n;
  stage.dSpeedLimit = fixedLimit ? 60.0 : 6.0 * n;
  stage.s92 = stage.dSpeedLimit / n;
  stage.s93 = 8 * n;
  // Gravity is split over n squared because it is applied at each of the n substeps.
  stage.dGravityStep = stage.dGravity / (double(n) * n);
}
