// The records of the ten project database files: animation sets, animations,
// character bitmaps, sword types, effect animations, character and screen
// effects, pictures, sound effects and music.
//
// Each database file is a list of one class (database.h). A record is stored
// in the record framing (save_data.h): its registered fields, then its
// strings; a class with a nested list follows them with a uint32 element
// count and the elements, each again a whole record body (its own field and
// string counts). Fields added in a later data version are registered only
// from that version on, so a record read from an older file keeps, for them,
// the value it held before the read.
//
//   class               fields (from version)                    strings             list
//   cAnimeSetData       int offset1, offset2, offset3 (119)       name                cAnimeData slots
//   cAnimeData          u16 value1, u8 value2, u16 value3 (55)    name                cAnimeFrame
//   cAnimeFrame         int pattern, time, lock                   -                   -
//   cBmpCharaExcData    int extra (152), bigCell, cellBlocks (172) name, file         -
//   cSwordTypeData      int extra (151)                           name, fileA, fileB  cSwordTypeElem
//   cSwordTypeElem      int offsetX, offsetY, mirrorX (138), mirrorY (138), place,
//                       srcX, srcY, sizeX, sizeY, time            -                   -
//   cEffectData         int extra (151), cellWidth, cellHeight, scale   name, file    cEffectElem
//   cEffectElem         int pattern, time                         -                   -
//   cCharaEffectData,
//   cScrEffectData      int kind, int param[5] (one field)        name                -
//   cPictureData,
//   cSoundData          int extra (151)                           name, file          -
//   cBgmData            int extra (151), volume (814)             name, file          -
//
// m_nExtra is kept but not used by the player; files older than 153 load it
// as 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

// A nested list: a uint32 count, then the elements. The list is emptied,
// then filled with copies of `element`, each loaded (LoadRecordsOver below).
template <class T>
void LoadNestedList(std::vector<T>& list, cDataFile* file, const T& element, size_t minBytes, const char* what);
template <class T>
void SaveNestedList(std::vector<T>& list, cDataFile* file) {
  const uint32_t count = uint32_t(list.size());
  file->Write(&count, sizeof count);
  for (T& record : list) record.Save(file);
}

// One frame of an animation.
class cAnimeFrame : public cSaveData {
 public:
  int32_t m_nPattern = 0;  // cell of the character's picture
  int32_t m_nTime = 0;     // 1/10 s
  int32_t m_nLock = 0;     // non-zero: this and every later frame refuse a change of animation

  cAnimeFrame() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // Pattern 0, time 1, unlocked.
  void SetDefaults();
};

// An animation (Anime.dat), and one slot of an animation set.
class cAnimeData : public cSaveData {
 public:
  uint16_t m_wValue1 = 0;
  uint8_t m_byValue2 = 0;
  uint16_t m_wValue3 = 0;
  std::string m_strName;
  std::vector<cAnimeFrame> m_vFrame;  // in play order

  cAnimeData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // Cleared; one default frame; value 2 is 1.
  void SetDefault();
};

// An animation set (AnimeSet.dat): the animations a character uses.
class cAnimeSetData : public cSaveData {
 public:
  int32_t m_nCellOffset1 = 0;  // cell offsets of three drawing states
  int32_t m_nCellOffset2 = 0;
  int32_t m_nCellOffset3 = 0;
  std::string m_strName;
  std::vector<cAnimeData> m_vSlot;  // index = slot

  cAnimeSetData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // Files before 128 held four slots, the last two not yet named for flying:
  // their sets are made four slots long and slots 2 and 3 are named so.
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // Offsets 4, 8, 0 and the four slots "立ち", "立ち移動", "飛行", "飛行移動".
  void SetDefaults();
};

// A character bitmap (Bmp_CharaExc.dat).
class cBmpCharaExcData : public cSaveData {
 public:
  int32_t m_nExtra = 0;
  int32_t m_bBigCell = 0;     // 0: 32-dot cells; else m_nCellBlocks x 32 dots
  int32_t m_nCellBlocks = 0;  // the cell size in blocks
  std::string m_strName;
  std::string m_strFile;

  cBmpCharaExcData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  // Cleared; cells of 2 blocks.
  void SetDefaults();
};

// One step of a sword swing.
class cSwordTypeElem : public cSaveData {
 public:
  int32_t m_nOffsetX = 0;  // from the placement point, dots x the character's scale
  int32_t m_nOffsetY = 0;
  int32_t m_bMirrorX = 0;  // the offset is subtracted while the attack faces the other way
  int32_t m_bMirrorY = 0;
  int32_t m_nPlace = 0;  // 0 in front, 1 behind, 2 above, 3 below
  int32_t m_nSrcX = 0;   // the step's picture in the sword bitmap
  int32_t m_nSrcY = 0;
  int32_t m_nSizeX = 0;  // dots x the character's scale
  int32_t m_nSizeY = 0;
  int32_t m_nTime = 0;  // 1/10 s

  cSwordTypeElem() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // Cleared; mirrored horizontally.
  void SetDefaults();
};

// A sword type (SwordType.dat).
class cSwordTypeData : public cSaveData {
 public:
  int32_t m_nExtra = 0;
  std::string m_strName;
  std::string m_strFileA;  // the two bitmaps of the sword
  std::string m_strFileB;
  std::vector<cSwordTypeElem> m_vElem;  // shown one after another

  cSwordTypeData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // Cleared; one default element lasting 1/10 s.
  void SetDefaults();
};

// One frame of an effect animation.
class cEffectElem : public cSaveData {
 public:
  int32_t m_nPattern = 0;  // cell, from the left in steps of the cell width
  int32_t m_nTime = 0;     // 1/10 s

  cEffectElem() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  // Pattern 0, time 1.
  void SetDefaults();
};

// An effect animation (Effect.dat).
class cEffectData : public cSaveData {
 public:
  int32_t m_nExtra = 0;
  int32_t m_nCellWidth = 0;  // dots
  int32_t m_nCellHeight = 0;
  int32_t m_bScale = 0;  // a display with a scale above 1 shows cells x scale
  std::string m_strName;
  std::string m_strFile;
  std::vector<cEffectElem> m_vElem;

  cEffectData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  // Cleared; 32 x 32 cells; one element {0, 1}.
  void SetDefaults();
};

// The fields a character effect and a screen effect share.
class cEffectKindData : public cSaveData {
 public:
  static constexpr int32_t kParamCount = 5;

  int32_t m_nKind = 0;  // 0 no effect
  // Parameter 0 is the run time in 1/10 s; for most kinds 1 and 2 are the
  // start and end values.
  int32_t m_nParam[kParamCount] = {};
  std::string m_strName;

  void RegisterFields(int32_t version) override;
  // Cleared; kind 1.
  void SetDefaults();

 protected:
  cEffectKindData() = default;
};

// A character effect (CharaEffect.dat).
class cCharaEffectData : public cEffectKindData {
 public:
  cCharaEffectData() { Register(g_DataVersion); }
  void Load(cDataFile* file) override;
};

// A screen effect (ScrEffect.dat).
class cScrEffectData : public cEffectKindData {
 public:
  cScrEffectData() { Register(g_DataVersion); }
  void Load(cDataFile* file) override;
};

// A picture (Picture.dat) and a sound effect (Sound.dat): a name and a file.
class cNamedFileData : public cSaveData {
 public:
  int32_t m_nExtra = 0;
  std::string m_strName;
  std::string m_strFile;  // the picture's bitmap, the sound's WAV file

  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;

 protected:
  cNamedFileData() = default;
};

class cPictureData : public cNamedFileData {
 public:
  cPictureData() { Register(g_DataVersion); }
};

class cSoundData : public cNamedFileData {
 public:
  cSoundData() { Register(g_DataVersion); }
};

// A music record (Bgm.dat). Music number 0 is no music.
class cBgmData : public cSaveData {
 public:
  int32_t m_nExtra = 0;
  int32_t m_nVolume = 0;
  std::string m_strName;
  std::string m_strFile;

  cBgmData() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  // Cleared; volume 100.
  void SetDefaults();
};

// The smallest stored body: the field count and the string count.
constexpr size_t kMinRecordBytes = 8;

// A uint32 count, then the records, loaded over the list: records already in
// it are loaded in place, further ones start as copies of `element`, records
// beyond the count are dropped. A count that the rest of the file cannot hold
// (each record takes at least `minBytes`) marks the file damaged before
// anything is allocated, and records are added only as they are read, so a
// damaged file makes no more of them than it holds.
template <class T>
void LoadRecordsOver(std::vector<T>& list, cDataFile* file, const T& element, size_t minBytes, const char* what) {
  uint32_t count = 0;
  if (!file->Read(&count, sizeof count)) return;
  // A count above INT32_MAX is negative here and refused like any count the
  // file cannot hold.
  if (!file->CheckCount(int32_t(count), minBytes, what)) return;
  for (size_t i = 0; i < count; ++i) {
    if (file->Damaged()) return;
    if (i == list.size()) list.push_back(element);
    list[i].Load(file);
  }
  if (list.size() > count) list.resize(count);
}

template <class T>
void LoadNestedList(std::vector<T>& list, cDataFile* file, const T& element, size_t minBytes, const char* what) {
  list.clear();
  LoadRecordsOver(list, file, element, minBytes, what);
}
