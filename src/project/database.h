// The project database: the ten project-wide lists that every stage shares,
// read from data\database\ at start-up and not changed afterwards.
//
// A database file is an int32 data version, a uint32 record count n and n
// record bodies (db_records.h), nothing after the last. A list is read by
// resizing it to n (records already there stay and are loaded over, new ones
// start as the class default) and loading each record in place, so a field
// that the file's version lacks keeps the value the record held.
//
// Index 0 of the Anime list and of the two effect lists stands for "none";
// readers reach the lists through CheckedAt.
#pragma once
#include <cstdint>
#include <vector>

#include "common/save_data.h"
#include "project/db_records.h"
#include "stage/flow_project.h"

// The ten files, in load order (the order of eDbList).
extern const char* const g_DatabasePaths[DB_LIST_COUNT];

// SwordType files before this version may hold more sword types than the
// player uses: the list is cut to this many.
constexpr int32_t kSwordTypeKeptFrom = 828;
constexpr int32_t kOldSwordTypeMax = 128;

class cDatabase : public cSaveData {
 public:
  std::vector<cAnimeSetData> m_vAnimeSet;
  std::vector<cAnimeData> m_vAnime;
  std::vector<cBmpCharaExcData> m_vBmpCharaExc;
  std::vector<cSwordTypeData> m_vSwordType;
  std::vector<cEffectData> m_vEffect;
  std::vector<cCharaEffectData> m_vCharaEffect;
  std::vector<cScrEffectData> m_vScrEffect;
  std::vector<cPictureData> m_vPicture;
  std::vector<cSoundData> m_vSound;
  std::vector<cBgmData> m_vBgm;
  // Working copies of the two effect lists, in which reverse effect runners
  // swap their start and end values; the loaded lists never change.
  std::vector<cCharaEffectData> m_vCharaEffectWork;
  std::vector<cScrEffectData> m_vScrEffectWork;

  // The built-in contents (SetDefault).
  cDatabase();
  // A database that the stage records read through (database_view.h) stops
  // being their view.
  ~cDatabase() override;
  cDatabase(const cDatabase&) = delete;
  cDatabase& operator=(const cDatabase&) = delete;

  // Stores nothing of its own: the files are read list by list.
  void RegisterFields(int32_t) override {}

  // Replaces every list by its built-in contents.
  void SetDefault();
  // Reads the ten files in order. At the first file that is missing, newer
  // than this player, damaged, or (for the two effect lists) holds no record,
  // the file is reported with ShowLoadError and 0 is returned: that list and
  // the lists after it keep what they held, the lists before it hold what
  // was read. Otherwise entry 0 of both effect lists is made "no effect", the
  // database becomes the stage records' view, and 1 is returned.
  int32_t LoadAll();
  // Entry 0 of both effect lists gets kind 0.
  void ClearNoneEffects();
  // Fills the working copies from the effect lists (after LoadAll).
  void MakeEffectWorkCopies();
};

extern cDatabase g_Database;  // defined with the other global objects (project/globals.cpp)

// List loaders: a uint32 count, then the records, loaded over the list as
// described above. A count the rest of the file cannot hold marks the file
// damaged before anything is allocated.
void LoadAnimeSetList(std::vector<cAnimeSetData>& list, cDataFile* file);
void LoadAnimeList(std::vector<cAnimeData>& list, cDataFile* file);
void LoadBmpCharaExcList(std::vector<cBmpCharaExcData>& list, cDataFile* file);
void LoadSwordTypeList(std::vector<cSwordTypeData>& list, cDataFile* file);
void LoadEffectList(std::vector<cEffectData>& list, cDataFile* file);
void LoadCharaEffectList(std::vector<cCharaEffectData>& list, cDataFile* file);
void LoadScrEffectList(std::vector<cScrEffectData>& list, cDataFile* file);
void LoadPictureList(std::vector<cPictureData>& list, cDataFile* file);
void LoadSoundList(std::vector<cSoundData>& list, cDataFile* file);
void LoadBgmList(std::vector<cBgmData>& list, cDataFile* file);

// File loaders: 1 when the file was opened and read whole, 0 when it cannot
// be opened, is newer than this player or is damaged; the list is then
// unchanged. Nothing is shown: the caller reports.
int32_t LoadEffectFile(std::vector<cEffectData>& list, const char* path);
int32_t LoadCharaEffectFile(std::vector<cCharaEffectData>& list, const char* path);
int32_t LoadScrEffectFile(std::vector<cScrEffectData>& list, const char* path);
int32_t LoadPictureFile(std::vector<cPictureData>& list, const char* path);
int32_t LoadSoundFile(std::vector<cSoundData>& list, const char* path);
int32_t LoadBgmFile(std::vector<cBgmData>& list, const char* path);
