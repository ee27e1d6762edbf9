// The three definition records a stage is built from: a block (cBlock), a
// character (cCharaDef) and an item (cItem). One class serves both as a
// palette entry (a reusable definition in the common palette or a stage's
// palette) and as an element placed on the stage map, with its cell position.
//
// Each may name a parent in a palette: a kind (0 none, 1 common palette,
// 2 stage palette) and an index into the parent list of the same record kind;
// index 0 names no parent, entry 0 of every palette list being the empty
// default entry. Its inheritance mask holds one byte per property group; a
// non-zero byte makes that group come from the parent (palette_inherit.h).
//
// Members named by a number (b3..b18, c3..c53, i3..i17) are stored fields
// in registration order; their meaning is given where the records' users
// rely on it. Bytes are compared as signed values (255 stands for -1, none).
//
// File form, after the record's fields and strings (every body read with the
// file's version):
//   cBlock     int16 x, int16 y, int32 n + n mask bytes, conditions
//   cCharaDef  int16 x, int16 y, int32 nPlaceValue, int32 n + n mask bytes,
//              conditions, flows
//   cItem      int16 x, int16 y, int32 n + n mask bytes, conditions,
//              item commands
// (lists as int32 count and the record bodies).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "stage/flow_records.h"

struct PaletteContext;

// Palette kinds of a parent or item reference.
enum : int8_t { PALETTE_NONE = 0, PALETTE_COMMON = 1, PALETTE_STAGE = 2 };

// Graphic sheet kinds (b6, c14, i8).
enum : int8_t {
  SHEET_BLOCK = 0,
  SHEET_CHARA = 1,
  SHEET_ITEM = 2,
  SHEET_SHOT = 3,
  SHEET_OWN_BITMAP = 4,  // characters: an index into the Bmp_CharaExc list
};

// Files before 219 counted the shot sheet's pictures from 0; later versions
// from 1, up to this index.
constexpr int16_t kMaxShotSheetGraphic = 119;

class cBlock : public cSaveData {
 public:
  static constexpr int32_t kGroupCount = 11;

  int16_t m_x = 0;  // cell position on the stage map
  int16_t m_y = 0;
  std::vector<uint8_t> m_vMask = std::vector<uint8_t>(kGroupCount, 0);
  std::string m_str;
  std::vector<cCond> m_vCond;  // appearance conditions

  int8_t m_nParentKind = 0;   // b1
  int16_t m_nParentIndex = 0;  // b2
  int8_t b3 = 0;               // group 1 settings, with the conditions
  int8_t b4 = 0;
  int16_t b5 = 0;  // graphic index
  int8_t b6 = 0;   // graphic sheet kind
  int16_t b7 = 0;  // read by the block drawing
  int8_t b8 = 0;
  int8_t b9 = 0;
  int8_t b10 = 0;   // read by the block drawing
  int16_t b11 = 0;  // read by the block drawing
  int8_t b12 = 1;   // hit kind: 0 does not hit, 1 hits, 2 kills the hero on contact
  int8_t b13 = -1;  // object kind the block does not hit (-1 none)
  int8_t b14 = 0;
  int32_t b15 = 0;
  int8_t b16 = 0;   // palette kind of the item the block refers to
  int16_t b17 = 0;  // index of that item
  int8_t b18 = 0;

  cBlock() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // The defaults: fields and string, and a mask of 11 zero bytes; the
  // position and the conditions are left as they are.
  void Reset();

  // Copies the groups the mask names from the parent (palette_inherit.cpp).
  void ApplyInherit();
  void ApplyInherit(const PaletteContext& palettes);
  // A parent outside its palette is dropped; a block without a picture
  // never hits.
  void ValidatePalette();
  void ValidatePalette(const PaletteContext& palettes);
  // An item reference (b16, b17) outside its palette is dropped.
  void ValidateItemPaletteRef();
  void ValidateItemPaletteRef(const PaletteContext& palettes);
};

class cCharaDef : public cSaveData {
 public:
  static constexpr int32_t kGroupCount = 37;

  int16_t m_x = 0;
  int16_t m_y = 0;
  int32_t m_nPlaceValue = 0;
  std::vector<uint8_t> m_vMask = std::vector<uint8_t>(kGroupCount, 0);
  std::string m_str;
  std::vector<cCond> m_vCond;
  std::vector<cFlow> m_vFlow;

  int8_t m_nParentKind = 0;    // c1
  int16_t m_nParentIndex = 0;  // c2
  int8_t c3 = 0;
  int8_t c4 = 0;
  int8_t c5 = 0;
  int8_t c6 = 0;    // extra copies of a placed character; forced to 0 when c26 is 0
  int16_t c7 = 0;   // horizontal offset base
  int16_t c8 = 0;   // horizontal offset step
  int16_t c9 = 0;   // vertical offset base
  int16_t c10 = 0;  // vertical offset step
  int8_t c11 = 0;   // mirror the horizontal offset when facing the other way
  int8_t c12 = 0;   // mirror the vertical offset
  int16_t c13 = 0;  // graphic index
  int8_t c14 = 1;   // graphic sheet kind
  int16_t c15 = 0;
  int16_t c16 = 0;  // index into the AnimeSet list
  int8_t c17 = 3;
  int8_t c18 = 0;
  int16_t c19 = 0;  // index into the CharaEffect list
  int8_t c20 = 0;   // stored from 196
  int8_t c21 = 1;
  int16_t c22 = 0;  // index into the CharaEffect list
  int8_t c23 = 0;   // stored from 196
  int8_t c24 = 0;
  int16_t c25 = 0;
  int8_t c26 = 1;  // controller: 0 is the player (the hero)
  int8_t c27 = 0;
  int8_t c28 = 1;
  int8_t c29 = 0;
  int8_t c30 = 0;
  int8_t c31 = 1;
  int8_t c32 = 0;
  int8_t c33 = 0;  // stored from 285 (older files: 1)
  int8_t c34 = 0;
  int8_t c35 = 1;  // at least 1
  int8_t c36 = 0;  // stored from 210
  int8_t c37 = 0;
  int8_t c38 = 0;
  int32_t c39 = 10;
  int32_t c40 = 0;
  int16_t c41 = 10;
  int8_t c42 = 0;  // stored from 201
  int32_t c43 = 0;
  int8_t c44 = 0;
  int16_t c45 = 0;  // index into the Effect list
  int32_t c46 = 0;  // stored from 168
  int8_t c47 = 0;
  int32_t c48 = 0;
  int8_t c49 = 1;
  int8_t c50 = 0;
  int16_t c51 = 0;
  int8_t c52 = 0;  // fixed facing
  int8_t c53 = 0;

  // The body-attack switch: a body hit asks for it beside the power, but no
  // field of the record stores it (chara_def_fields.h), so a definition read
  // from a file or reset has it 0.
  int8_t m_nBodyAttack = 0;

  cCharaDef() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // The defaults: fields, string, a mask of 37 zero bytes, nPlaceValue 0
  // and the body-attack switch off; the position, conditions and flows are
  // left as they are.
  void Reset();
  // Upgrades of a record read from a file of an older version.
  void Upgrade(int32_t version);

  void ApplyInherit();
  void ApplyInherit(const PaletteContext& palettes);

  // The offset of instance n: step x n + base in 32-bit arithmetic, negated
  // for direction 1 when the record mirrors it.
  double GetMirroredOffsetX(int32_t n, int32_t dir) const;
  double GetMirroredOffsetY(int32_t n, int32_t dir) const;
};

class cItem : public cSaveData {
 public:
  static constexpr int32_t kGroupCount = 13;

  int16_t m_x = 0;
  int16_t m_y = 0;
  std::vector<uint8_t> m_vMask = std::vector<uint8_t>(kGroupCount, 0);
  std::string m_str;
  std::vector<cCond> m_vCond;
  std::vector<cFlowCmd> m_vItemCmd;  // commands with the item-command flag set

  int8_t m_nParentKind = 0;    // i1
  int16_t m_nParentIndex = 0;  // i2
  int8_t i3 = 0;               // group 1 settings, with the conditions
  int8_t i4 = 0;
  int16_t i5 = 0;
  int16_t i6 = 0;
  int16_t i7 = 0;  // graphic index
  int8_t i8 = 2;   // graphic sheet kind
  int16_t i9 = 0;
  int8_t i10 = 6;
  int8_t i11 = 0;
  int8_t i12 = 0;
  int16_t i13 = 0;
  int8_t i14 = 1;
  int8_t i15 = 0;
  int8_t i16 = 1;   // at least 1
  int16_t i17 = 0;  // sound effect: index into the Sound list

  cItem() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // The defaults: fields, string and a mask of 13 zero bytes; the position,
  // conditions and item commands are left as they are.
  void Reset();

  void ApplyInherit();
  void ApplyInherit(const PaletteContext& palettes);
  // A parent outside its palette is dropped, i16 is kept at least 1, the
  // sound inside the Sound list, and the commands fitted to their kinds.
  void ValidatePalette();
  void ValidatePalette(const PaletteContext& palettes);
  // ClampCmdParams2 on each item command.
  void ClampCmds(const PaletteSizes& sizes);
};

// Keeps a character's references inside the palettes and the project: the
// parent, the graphic of a dedicated bitmap, c35 at least 1, the database
// indices; c26 0 forces c34 and c6 to 0; each flow's commands are fitted to
// their kinds and empty flows are removed.
void ClampCharaDefIndices(cCharaDef& chara);
void ClampCharaDefIndices(cCharaDef& chara, const PaletteContext& palettes);
// ClampCommandRefs on each of the character's flows.
void ClampCharaDefIndices2(cCharaDef& chara, const PaletteSizes& sizes);

// Resizes a flow list; new elements are copies of `value`.
void ResizeFlowVector(std::vector<cFlow>& list, size_t n, const cFlow& value);
// The flow a new or inherited flow list starts from: registered for the
// current version, cleared, key gap 3.
cFlow MakeDefaultFlow();

// The fewest bytes each record body takes in a file (field and string counts,
// the position and the continuation's counts): a list count is checked
// against them before the list is made.
constexpr size_t kMinBlockBytes = 8 + 4 + 4 + 4;
constexpr size_t kMinCharaDefBytes = 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t kMinItemBytes = 8 + 4 + 4 + 4 + 4;

// A palette list as a file holds it: int32 count, then the bodies. The list
// is emptied and made that long with default records before each is read,
// so an entry that refers to a later one of its list sees that one's
// defaults. A count the rest of the file cannot hold damages the file.
void LoadBlockList(std::vector<cBlock>& list, cDataFile* file);
void LoadCharaDefList(std::vector<cCharaDef>& list, cDataFile* file);
void LoadItemList(std::vector<cItem>& list, cDataFile* file);
// Entry 0 of a palette list is the empty default entry whatever a file held:
// its fields, string, mask (and place value) are reset; its lists are kept.
void ResetFirstEntry(std::vector<cBlock>& list);
void ResetFirstEntry(std::vector<cCharaDef>& list);
void ResetFirstEntry(std::vector<cItem>& list);
// A palette list holds at least the default entry and one more: a shorter
// list is filled up to 2 with default entries.
void FillPaletteList(std::vector<cBlock>& list);
void FillPaletteList(std::vector<cCharaDef>& list);
void FillPaletteList(std::vector<cItem>& list);
