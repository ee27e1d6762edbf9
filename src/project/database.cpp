#include "project/database.h"

#include <utility>

#include "common/checked_at.h"
#include "common/log.h"
#include "platform/ending.h"
#include "project/database_view.h"
#include "stage/load_error.h"

const char* const g_DatabasePaths[DB_LIST_COUNT] = {
    "data\\database\\AnimeSet.dat",    "data\\database\\Anime.dat",     "data\\database\\Bmp_CharaExc.dat",
    "data\\database\\SwordType.dat",   "data\\database\\Effect.dat",    "data\\database\\CharaEffect.dat",
    "data\\database\\ScrEffect.dat",   "data\\database\\Picture.dat",   "data\\database\\Sound.dat",
    "data\\database\\Bgm.dat",
};

namespace {

// The smallest stored record of each list: its body, and the count of its
// nested list where it has one.
constexpr size_t kMinPlainBytes = kMinRecordBytes;
constexpr size_t kMinListedBytes = kMinRecordBytes + 4;

// A record as new list entries start: registered for the current version,
// then given its class defaults.
template <class T>
T DefaultRecord() {
  T record;
  record.Clear();
  if constexpr (requires { record.SetDefaults(); })
    record.SetDefaults();
  else if constexpr (requires { record.SetDefault(); })
    record.SetDefault();
  return record;
}

// The list is not emptied first: records it holds are loaded over.
template <class T>
void LoadDbList(std::vector<T>& list, cDataFile* file, size_t minBytes, const char* what) {
  LoadRecordsOver(list, file, DefaultRecord<T>(), minBytes, what);
}

template <class T>
using ListLoader = void (*)(std::vector<T>&, cDataFile*);

// What is checked of a whole list before it replaces the old one: false
// refuses the file. `version` is the file's.
template <class T>
bool AcceptAny(std::vector<T>&, int32_t, const char*) {
  return true;
}

// Reads one file into a copy of the list; the list takes the copy only when
// the file was read whole and `accept` agrees, so a bad file loses nothing.
template <class T, class Accept>
bool ReadListFile(std::vector<T>& list, const char* path, ListLoader<T> loader, Accept accept) {
  cDataFile* file = OpenDataFileRead(path);
  if (!file) return false;
  std::vector<T> loaded(list);
  loader(loaded, file);
  // Load already drops carriage returns from every string it reads; this
  // keeps the top records clean whatever the switch was during the read.
  if (g_bStripCR)
    for (T& record : loaded) record.StripCR();
  const int32_t version = file->Version();
  if (!CloseDataFile(file)) return false;
  if (!accept(loaded, version, path)) return false;
  list = std::move(loaded);
  return true;
}

template <class T>
bool ReadListFile(std::vector<T>& list, const char* path, ListLoader<T> loader) {
  return ReadListFile(list, path, loader, AcceptAny<T>);
}

// Older SwordType files may list more sword types than the player keeps.
bool TrimOldSwordTypes(std::vector<cSwordTypeData>& list, int32_t version, const char*) {
  if (version < kSwordTypeKeptFrom && list.size() > size_t(kOldSwordTypeMax)) list.resize(size_t(kOldSwordTypeMax));
  return true;
}

// Entry 0 of an effect list is "no effect": a list without it is refused.
template <class T>
bool RequireEntryZero(std::vector<T>& list, int32_t, const char* path) {
  if (!list.empty()) return true;
  LogPrintfTrace("file damaged : %s ( no record )", LogName(path).c_str());
  return false;
}

// One step of LoadAll: the file read whole, or reported.
template <class T, class Accept>
bool LoadStep(std::vector<T>& list, eDbList which, ListLoader<T> loader, Accept accept) {
  const char* path = g_DatabasePaths[which];
  // The program's end stops the load between its files.
  if (os::Ending()) return false;
  // Set again only by a file refused as newer, so the report names the
  // reason of this file and not of an earlier one.
  g_bNewerFile = 0;
  if (ReadListFile(list, path, loader, accept)) return true;
  ShowLoadError(path);
  return false;
}

template <class T>
bool LoadStep(std::vector<T>& list, eDbList which, ListLoader<T> loader) {
  return LoadStep(list, which, loader, AcceptAny<T>);
}

template <class T>
void FillDefault(std::vector<T>& list, size_t count) {
  list.assign(count, DefaultRecord<T>());
}

}  // namespace

// ---- list and file loaders ----

void LoadAnimeSetList(std::vector<cAnimeSetData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinListedBytes, "animation set count");
}
void LoadAnimeList(std::vector<cAnimeData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinListedBytes, "animation count");
}
void LoadBmpCharaExcList(std::vector<cBmpCharaExcData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinPlainBytes, "character bitmap count");
}
void LoadSwordTypeList(std::vector<cSwordTypeData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinListedBytes, "sword type count");
}
void LoadEffectList(std::vector<cEffectData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinListedBytes, "effect count");
}
void LoadCharaEffectList(std::vector<cCharaEffectData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinPlainBytes, "character effect count");
}
void LoadScrEffectList(std::vector<cScrEffectData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinPlainBytes, "screen effect count");
}
void LoadPictureList(std::vector<cPictureData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinPlainBytes, "picture count");
}
void LoadSoundList(std::vector<cSoundData>& list, cDataFile* file) {
  LoadDbList(list, file, kMinPlainBytes, "sound count");
}
void LoadBgmList(std::vector<cBgmData>& list, cDataFile* file) { LoadDbList(list, file, kMinPlainBytes, "music count"); }

int32_t LoadEffectFile(std::vector<cEffectData>& list, const char* path) {
  return ReadListFile(list, path, LoadEffectList);
}
int32_t LoadCharaEffectFile(std::vector<cCharaEffectData>& list, const char* path) {
  return ReadListFile(list, path, LoadCharaEffectList);
}
int32_t LoadScrEffectFile(std::vector<cScrEffectData>& list, const char* path) {
  return ReadListFile(list, path, LoadScrEffectList);
}
int32_t LoadPictureFile(std::vector<cPictureData>& list, const char* path) {
  return ReadListFile(list, path, LoadPictureList);
}
int32_t LoadSoundFile(std::vector<cSoundData>& list, const char* path) {
  return ReadListFile(list, path, LoadSoundList);
}
int32_t LoadBgmFile(std::vector<cBgmData>& list, const char* path) { return ReadListFile(list, path, LoadBgmList); }

// ---- the database ----

cDatabase::cDatabase() { SetDefault(); }

cDatabase::~cDatabase() { UninstallDatabaseView(this); }

void cDatabase::SetDefault() {
  Clear();
  FillDefault(m_vAnimeSet, 1);
  FillDefault(m_vAnime, 2);
  CheckedAt(m_vAnime, 0).m_strName = "なし";
  CheckedAt(m_vAnime, 1).m_strName = "アクションA";
  FillDefault(m_vBmpCharaExc, 2);
  FillDefault(m_vSwordType, 1);
  FillDefault(m_vEffect, 2);
  FillDefault(m_vCharaEffect, 2);
  FillDefault(m_vScrEffect, 2);
  FillDefault(m_vPicture, 2);
  FillDefault(m_vSound, 2);
  FillDefault(m_vBgm, 2);
  m_vCharaEffectWork.clear();
  m_vScrEffectWork.clear();
}

int32_t cDatabase::LoadAll() {
  if (!LoadStep(m_vAnimeSet, DB_ANIMESET, LoadAnimeSetList)) return 0;
  if (!LoadStep(m_vAnime, DB_ANIME, LoadAnimeList)) return 0;
  if (!LoadStep(m_vBmpCharaExc, DB_BMP_CHARAEXC, LoadBmpCharaExcList)) return 0;
  if (!LoadStep(m_vSwordType, DB_SWORDTYPE, LoadSwordTypeList, TrimOldSwordTypes)) return 0;
  if (!LoadStep(m_vEffect, DB_EFFECT, LoadEffectList)) return 0;
  if (!LoadStep(m_vCharaEffect, DB_CHARAEFFECT, LoadCharaEffectList, RequireEntryZero<cCharaEffectData>)) return 0;
  if (!LoadStep(m_vScrEffect, DB_SCREFFECT, LoadScrEffectList, RequireEntryZero<cScrEffectData>)) return 0;
  if (!LoadStep(m_vPicture, DB_PICTURE, LoadPictureList)) return 0;
  if (!LoadStep(m_vSound, DB_SOUND, LoadSoundList)) return 0;
  if (!LoadStep(m_vBgm, DB_BGM, LoadBgmList)) return 0;
  ClearNoneEffects();
  InstallDatabaseView(this);
  return 1;
}

void cDatabase::ClearNoneEffects() {
  if (!m_vCharaEffect.empty()) CheckedAt(m_vCharaEffect, 0).m_nKind = 0;
  if (!m_vScrEffect.empty()) CheckedAt(m_vScrEffect, 0).m_nKind = 0;
}

void cDatabase::MakeEffectWorkCopies() {
  m_vCharaEffectWork.assign(m_vCharaEffect.begin(), m_vCharaEffect.end());
  m_vScrEffectWork.assign(m_vScrEffect.begin(), m_vScrEffect.end());
}
