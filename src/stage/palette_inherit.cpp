/*
 * Resolves the parent references of palette definitions and copies inherited property groups from
 * them. A record names its parent by kind and index; PaletteContext turns kind 1 or 2 into a set
 * of three list pointers, and Inherit walks the record's mask, calling the group copier for each
 * set byte with the parent entry. The stage lists come from a thread-local override set by
 * UseStagePalette, else from globally installed pointers, else from a built-in one-entry palette.
 * The check functions drop out-of-range parent and item references and clamp a few fields; records
 * call them after ApplyInherit during Load and before Save.
 */
#include "stage/palette_inherit.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "stage/flow_project.h"
#include "stage/palette_common.h"

namespace {

// A stored index is compared unsigned, so a negative one is out of range too.
bool OutOfRange(int32_t index, int32_t count) { return uint32_t(index) >= uint32_t(count); }

// A null list counts as 0 entries, so every index against it is out of range.
template <class T>
int32_t CountOf(const std::vector<T>* list) {
  return list ? int32_t(list->size()) : 0;
}

// ---- the stage palette ----

std::atomic<std::vector<cBlock>*> g_pStageBlock{nullptr};
std::atomic<std::vector<cCharaDef>*> g_pStageChara{nullptr};
std::atomic<std::vector<cItem>*> g_pStageItem{nullptr};
// The palette of the stage that reads, writes or checks itself on this thread.
thread_local const PaletteLists* t_pStageInUse = nullptr;

// The palette of a stage that holds no file yet: one default entry per list.
PaletteLists& EmptyStagePalette() {
  // These are function-local statics, built on first use and living for the whole program, so the
  // pointers handed out stay valid.
  static std::vector<cBlock> blocks(1);
  static std::vector<cCharaDef> charas(1);
  static std::vector<cItem> items(1);
  static PaletteLists lists{&blocks, &charas, &items};
  return lists;
}

// ---- the property groups ----

// Group k of a record kind copies its fields from the parent. The parent may
// be the record itself (a parent kind outside 0..2): every copy is then a
// self-assignment and changes nothing.
template <class T>
using GroupCopy = void (*)(T& to, const T& from);

// Entry k is the copier for mask byte k; the order is the group numbering stored in files, not the
// field order.
const GroupCopy<cBlock> kBlockGroups[cBlock::kGroupCount] = {
    [](cBlock& t, const cBlock& f) { t.m_str = f.m_str; },
    [](cBlock& t, const cBlock& f) { t.b3 = f.b3, t.b4 = f.b4, t.m_vCond = f.m_vCond; },
    [](cBlock& t, const cBlock& f) { t.b6 = f.b6, t.b5 = f.b5, t.b7 = f.b7; },
    [](cBlock& t, const cBlock& f) { t.b8 = f.b8; },
    [](cBlock& t, const cBlock& f) { t.b9 = f.b9; },
    [](cBlock& t, const cBlock& f) { t.b10 = f.b10, t.b11 = f.b11; },
    [](cBlock& t, const cBlock& f) { t.b12 = f.b12; },
    [](cBlock& t, const cBlock& f) { t.b13 = f.b13; },
    [](cBlock& t, const cBlock& f) { t.b14 = f.b14, t.b15 = f.b15; },
    [](cBlock& t, const cBlock& f) { t.b16 = f.b16, t.b17 = f.b17; },
    [](cBlock& t, const cBlock& f) { t.b18 = f.b18; },
};

// The flows: as many as the parent's, each assigned from the parent's; a
// character left without flows gets one default flow.
void CopyFlows(cCharaDef& t, const cCharaDef& f) {
  // Example: a target with 5 flows and a parent with 2 ends with 2 flows, both assigned from the
  // parent; a parent with none leaves the target with just the default flow. When the parent is
  // the record itself, the resize keeps the size and the copies change nothing.
  const cFlow def = MakeDefaultFlow();
  ResizeFlowVector(t.m_vFlow, f.m_vFlow.size(), def);
  for (size_t i = 0; i < t.m_vFlow.size(); ++i) t.m_vFlow[i] = f.m_vFlow[i];
  if (t.m_vFlow.empty()) t.m_vFlow.push_back(def);
}

// Groups 21, 25 and 29 (c36, c42, c46) are the ones cCharaDef::Upgrade inserts into older masks;
// moving an entry here changes what the stored mask bytes select.
const GroupCopy<cCharaDef> kCharaGroups[cCharaDef::kGroupCount] = {
    [](cCharaDef& t, const cCharaDef& f) { t.m_str = f.m_str; },                        // 0
    [](cCharaDef& t, const cCharaDef& f) { t.c26 = f.c26, t.c27 = f.c27; },              // 1
    [](cCharaDef& t, const cCharaDef& f) { t.c28 = f.c28; },                             // 2
    [](cCharaDef& t, const cCharaDef& f) { t.c29 = f.c29; },                             // 3
    [](cCharaDef& t, const cCharaDef& f) { t.c3 = f.c3, t.c4 = f.c4, t.m_vCond = f.m_vCond; },  // 4
    [](cCharaDef& t, const cCharaDef& f) { t.c5 = f.c5; },                               // 5
    [](cCharaDef& t, const cCharaDef& f) { t.c6 = f.c6; },                               // 6
    [](cCharaDef& t, const cCharaDef& f) { t.c7 = f.c7, t.c8 = f.c8, t.c11 = f.c11; },   // 7
    [](cCharaDef& t, const cCharaDef& f) { t.c9 = f.c9, t.c10 = f.c10, t.c12 = f.c12; },  // 8
    [](cCharaDef& t, const cCharaDef& f) { t.c14 = f.c14, t.c13 = f.c13, t.c15 = f.c15; },  // 9
    [](cCharaDef& t, const cCharaDef& f) { t.c16 = f.c16; },                             // 10
    [](cCharaDef& t, const cCharaDef& f) { t.c17 = f.c17; },                             // 11
    [](cCharaDef& t, const cCharaDef& f) { t.c18 = f.c18; },                             // 12
    [](cCharaDef& t, const cCharaDef& f) { t.c19 = f.c19, t.c20 = f.c20, t.c21 = f.c21; },  // 13
    [](cCharaDef& t, const cCharaDef& f) { t.c22 = f.c22, t.c23 = f.c23; },              // 14
    [](cCharaDef& t, const cCharaDef& f) { t.c24 = f.c24, t.c25 = f.c25; },              // 15
    [](cCharaDef& t, const cCharaDef& f) { t.c31 = f.c31; },                             // 16
    [](cCharaDef& t, const cCharaDef& f) { t.c30 = f.c30; },                             // 17
    [](cCharaDef& t, const cCharaDef& f) { t.c32 = f.c32, t.c33 = f.c33; },              // 18
    [](cCharaDef& t, const cCharaDef& f) { t.c34 = f.c34; },                             // 19
    [](cCharaDef& t, const cCharaDef& f) { t.c35 = f.c35; },                             // 20
    [](cCharaDef& t, const cCharaDef& f) { t.c36 = f.c36; },                             // 21
    [](cCharaDef& t, const cCharaDef& f) { t.c37 = f.c37, t.c38 = f.c38; },              // 22
    [](cCharaDef& t, const cCharaDef& f) { t.c39 = f.c39; },                             // 23
    [](cCharaDef& t, const cCharaDef& f) { t.c40 = f.c40; },                             // 24
    [](cCharaDef& t, const cCharaDef& f) { t.c42 = f.c42; },                             // 25
    [](cCharaDef& t, const cCharaDef& f) { t.c43 = f.c43; },                             // 26
    [](cCharaDef& t, const cCharaDef& f) { t.c44 = f.c44; },                             // 27
    [](cCharaDef& t, const cCharaDef& f) { t.c45 = f.c45; },                             // 28
    [](cCharaDef& t, const cCharaDef& f) { t.c46 = f.c46; },                             // 29
    [](cCharaDef& t, const cCharaDef& f) { t.c47 = f.c47; },                             // 30
    [](cCharaDef& t, const cCharaDef& f) { t.c41 = f.c41; },                             // 31
    [](cCharaDef& t, const cCharaDef& f) { t.c52 = f.c52, t.c53 = f.c53; },              // 32
    [](cCharaDef& t, const cCharaDef& f) { t.c51 = f.c51, t.c50 = f.c50; },              // 33
    [](cCharaDef& t, const cCharaDef& f) { t.c48 = f.c48; },                             // 34
    [](cCharaDef& t, const cCharaDef& f) { t.c49 = f.c49; },                             // 35
    CopyFlows,                                                                           // 36
};

// The last group copies the whole command list, replacing the item's own commands.
const GroupCopy<cItem> kItemGroups[cItem::kGroupCount] = {
    [](cItem& t, const cItem& f) { t.m_str = f.m_str; },
    [](cItem& t, const cItem& f) { t.i3 = f.i3, t.i4 = f.i4, t.m_vCond = f.m_vCond; },
    [](cItem& t, const cItem& f) { t.i5 = f.i5; },
    [](cItem& t, const cItem& f) { t.i6 = f.i6; },
    [](cItem& t, const cItem& f) { t.i8 = f.i8, t.i7 = f.i7, t.i9 = f.i9; },
    [](cItem& t, const cItem& f) { t.i10 = f.i10; },
    [](cItem& t, const cItem& f) { t.i11 = f.i11; },
    [](cItem& t, const cItem& f) { t.i12 = f.i12, t.i13 = f.i13; },
    [](cItem& t, const cItem& f) { t.i16 = f.i16; },
    [](cItem& t, const cItem& f) { t.i15 = f.i15; },
    [](cItem& t, const cItem& f) { t.i14 = f.i14; },
    [](cItem& t, const cItem& f) { t.i17 = f.i17; },
    [](cItem& t, const cItem& f) { t.m_vItemCmd = f.m_vItemCmd; },
};

// The list of a record kind in one palette.
std::vector<cBlock>* ListOf(const PaletteLists& p, const cBlock*) { return p.pBlock; }
// The unused pointer argument only picks the overload, so Inherit and DropBadParent can fetch the
// right list from inside a template.
std::vector<cCharaDef>* ListOf(const PaletteLists& p, const cCharaDef*) { return p.pChara; }
std::vector<cItem>* ListOf(const PaletteLists& p, const cItem*) { return p.pItem; }

// The copy step, the same for the three kinds.
template <class T, size_t N>
void Inherit(T& record, const PaletteContext& palettes, const GroupCopy<T> (&groups)[N]) {
  // Index 0 means no parent, so entry 0 of a list is never inherited from, even when the kind is 1
  // or 2.
  if (record.m_nParentIndex == 0 || record.m_nParentKind == PALETTE_NONE) return;
  // A kind outside 1 and 2 has no lists: the parent stays the record itself and the copies below
  // are self-assignments.
  const T* parent = &record;
  if (const PaletteLists* lists = palettes.Of(record.m_nParentKind)) {
    std::vector<T>* list = ListOf(*lists, &record);
    // Example: kind 1, index 3, a common block list of 2 entries: the kind becomes 0, nothing is
    // copied, and the index stays 3 until DropBadParentRef clears it. An index of -1 also lands
    // here through the unsigned compare.
    if (OutOfRange(record.m_nParentIndex, CountOf(list))) {
      record.m_nParentKind = PALETTE_NONE;
      return;
    }
    parent = &(*list)[size_t(record.m_nParentIndex)];
  }
  // A mask shorter than the table copies only its first groups, and bytes beyond the table are
  // ignored; a 5-byte block mask considers only groups 0 to 4.
  const size_t used = std::min(record.m_vMask.size(), N);
  for (size_t i = 0; i < used; ++i)
    if (record.m_vMask[i]) groups[i](record, *parent);
}

// A reference that names no parent is stored as kind 0 and index 0: a
// reference of kind 1 or 2 outside its list becomes that, and so does the
// index left behind when the copy step dropped a reference's kind.
template <class T>
void DropBadParent(T& record, const PaletteContext& palettes) {
  const int32_t kind = record.m_nParentKind;
  if (kind == PALETTE_NONE) {
    record.m_nParentIndex = 0;
    return;
  }
  // Kinds other than 0, 1 and 2 keep their index; Inherit treats them as naming the record itself.
  if (kind != PALETTE_COMMON && kind != PALETTE_STAGE) return;
  // Of cannot return null here, because the kind was just checked to be 1 or 2.
  if (OutOfRange(record.m_nParentIndex, CountOf(ListOf(*palettes.Of(kind), &record)))) {
    record.m_nParentKind = PALETTE_NONE;
    record.m_nParentIndex = 0;
  }
}

}  // namespace

void DropBadParentRef(cBlock& block, const PaletteContext& palettes) { DropBadParent(block, palettes); }
void DropBadParentRef(cCharaDef& chara, const PaletteContext& palettes) { DropBadParent(chara, palettes); }
void DropBadParentRef(cItem& item, const PaletteContext& palettes) { DropBadParent(item, palettes); }

// ---- the palettes ----

const PaletteLists* PaletteContext::Of(int32_t kind) const {
  // Returns addresses inside this context, so the pointer is valid only while the context object
  // lives.
  if (kind == PALETTE_COMMON) return &common;
  if (kind == PALETTE_STAGE) return &stage;
  return nullptr;
}

PaletteSizes PaletteContext::Sizes() const {
  return PaletteSizes{{CountOf(common.pBlock), CountOf(stage.pBlock)},
                      {CountOf(common.pChara), CountOf(stage.pChara)},
                      {CountOf(common.pItem), CountOf(stage.pItem)}};
}

// Each list pointer is stored on its own, and a null one makes CurrentPalettes fall back for that
// list only.
void SetStagePalette(const PaletteLists& stage) {
  g_pStageBlock = stage.pBlock;
  g_pStageChara = stage.pChara;
  g_pStageItem = stage.pItem;
}

// Returns the raw installed pointers, without the empty-palette fallback that CurrentPalettes
// applies.
PaletteLists InstalledStagePalette() { return PaletteLists{g_pStageBlock, g_pStageChara, g_pStageItem}; }

// lists_ holds a copy of the three pointers, so the argument may be a temporary; the vectors it
// points to must outlive this object.
UseStagePalette::UseStagePalette(const PaletteLists& stage) : previous_(t_pStageInUse), lists_(stage) {
  t_pStageInUse = &lists_;
}

UseStagePalette::~UseStagePalette() { t_pStageInUse = previous_; }

// Kind 1 always comes from CommonPaletteInUse. Kind 2 comes from the innermost UseStagePalette on
// this thread if there is one, otherwise list by list from the installed pointers or from the
// one-entry default.
PaletteContext CurrentPalettes() {
  cCommonPalette& common = CommonPaletteInUse();
  PaletteContext palettes;
  palettes.common = PaletteLists{&common.vBlock, &common.vChara, &common.vItem};
  if (t_pStageInUse) {
    palettes.stage = *t_pStageInUse;
    return palettes;
  }
  const PaletteLists& empty = EmptyStagePalette();
  std::vector<cBlock>* blocks = g_pStageBlock;
  std::vector<cCharaDef>* charas = g_pStageChara;
  std::vector<cItem>* items = g_pStageItem;
  palettes.stage = PaletteLists{blocks ? blocks : empty.pBlock, charas ? charas : empty.pChara,
                                items ? items : empty.pItem};
  return palettes;
}

cItem* GetPaletteItem(int32_t kind, int32_t index) { return GetPaletteItem(CurrentPalettes(), kind, index); }

// The returned pointer points into a vector, so it becomes invalid once that list is resized.
cItem* GetPaletteItem(const PaletteContext& palettes, int32_t kind, int32_t index) {
  const PaletteLists* lists = palettes.Of(kind);
  if (!lists || OutOfRange(index, CountOf(lists->pItem))) return nullptr;
  return &(*lists->pItem)[size_t(index)];
}

// ---- the records ----

void cBlock::ApplyInherit() { ApplyInherit(CurrentPalettes()); }
// Each kind's wrapper picks its group table; the forms without a context use CurrentPalettes as it
// stands at the time of the call.
void cBlock::ApplyInherit(const PaletteContext& palettes) { Inherit(*this, palettes, kBlockGroups); }
void cCharaDef::ApplyInherit() { ApplyInherit(CurrentPalettes()); }
void cCharaDef::ApplyInherit(const PaletteContext& palettes) { Inherit(*this, palettes, kCharaGroups); }
void cItem::ApplyInherit() { ApplyInherit(CurrentPalettes()); }
void cItem::ApplyInherit(const PaletteContext& palettes) { Inherit(*this, palettes, kItemGroups); }

void cBlock::ValidatePalette() { ValidatePalette(CurrentPalettes()); }

void cBlock::ValidatePalette(const PaletteContext& palettes) {
  // On load this runs after ApplyInherit, so a parent the copy step dropped to kind 0 gets its
  // index cleared here.
  DropBadParentRef(*this, palettes);
  // A block without a picture never hits.
  if (b5 == 0) {
    b12 = 0;
    b18 = 0;
  }
}

void cBlock::ValidateItemPaletteRef() { ValidateItemPaletteRef(CurrentPalettes()); }

void cBlock::ValidateItemPaletteRef(const PaletteContext& palettes) {
  // Only kinds 1 and 2 are checked; any other kind keeps its index, so kind 0 with index 7 stays
  // as it is.
  const PaletteLists* lists = palettes.Of(b16);
  if (lists && OutOfRange(b17, CountOf(lists->pItem))) {
    b16 = PALETTE_NONE;
    b17 = 0;
  }
}

void cItem::ValidatePalette() { ValidatePalette(CurrentPalettes()); }

void cItem::ValidatePalette(const PaletteContext& palettes) {
  DropBadParentRef(*this, palettes);
  // Zero and negative values become 1.
  if (i16 < 1) i16 = 1;
  const cFlowProject* project = GetFlowProject();
  // Without a loaded project the sound index is left unchecked.
  if (project && OutOfRange(i17, project->GetDbCount(DB_SOUND))) i17 = 0;
  // ClampCmdParams takes no sizes; the palette-size checks for these commands are in ClampCmds,
  // which the common palette's Validate calls.
  for (cFlowCmd& cmd : m_vItemCmd) ClampCmdParams(cmd);
}
