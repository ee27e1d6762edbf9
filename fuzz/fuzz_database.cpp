// Loads one database list from arbitrary bytes: the first byte chooses the
// list (its value modulo 10, in load order), the rest is the file. The list is
// read over the built-in contents as start-up reads it, then the step tables
// and the working copies are built, the database view is asked, and the list
// is written again. Nothing may be read outside the bytes and no count may
// lead to a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "project/database.h"
#include "project/database_tables.h"
#include "project/database_view.h"

namespace {

template <class T>
void ReadList(std::vector<T>& list, void (*loader)(std::vector<T>&, cDataFile*), const std::string& bytes) {
  cDataFile* file = OpenDataBytesRead(bytes, "fuzz.dat");
  if (!file) return;
  loader(list, file);
  CloseDataFile(file);
}

template <class T>
void WriteList(std::vector<T>& list) {
  // Written to memory only: the file is dropped without being put in place.
  cDataFile* out = OpenDataFileWrite("fuzz.out");
  if (!out) return;
  const uint32_t count = uint32_t(list.size());
  out->Write(&count, sizeof count);
  for (T& record : list) record.Save(out);
  delete out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  cDatabase db;
  switch (data[0] % DB_LIST_COUNT) {
    case DB_ANIMESET: ReadList(db.m_vAnimeSet, LoadAnimeSetList, bytes); WriteList(db.m_vAnimeSet); break;
    case DB_ANIME: ReadList(db.m_vAnime, LoadAnimeList, bytes); WriteList(db.m_vAnime); break;
    case DB_BMP_CHARAEXC: ReadList(db.m_vBmpCharaExc, LoadBmpCharaExcList, bytes); WriteList(db.m_vBmpCharaExc); break;
    case DB_SWORDTYPE: ReadList(db.m_vSwordType, LoadSwordTypeList, bytes); WriteList(db.m_vSwordType); break;
    case DB_EFFECT: ReadList(db.m_vEffect, LoadEffectList, bytes); WriteList(db.m_vEffect); break;
    case DB_CHARAEFFECT: ReadList(db.m_vCharaEffect, LoadCharaEffectList, bytes); WriteList(db.m_vCharaEffect); break;
    case DB_SCREFFECT: ReadList(db.m_vScrEffect, LoadScrEffectList, bytes); WriteList(db.m_vScrEffect); break;
    case DB_PICTURE: ReadList(db.m_vPicture, LoadPictureList, bytes); WriteList(db.m_vPicture); break;
    case DB_SOUND: ReadList(db.m_vSound, LoadSoundList, bytes); WriteList(db.m_vSound); break;
    default: ReadList(db.m_vBgm, LoadBgmList, bytes); WriteList(db.m_vBgm); break;
  }
  db.ClearNoneEffects();
  db.MakeEffectWorkCopies();
  AnimeStepTable steps;
  ResizeAnimeTables(steps, db);
  ResizeEffectTables(steps, db);

  // The view as the stage records ask it, over every sword type and frame.
  InstallDatabaseView(&db);
  if (const cFlowProject* view = GetFlowProject()) {
    int32_t sum = 0;
    for (int32_t i = 0; i < DB_LIST_COUNT; ++i) sum += view->GetDbCount(eDbList(i)) & 1;
    for (int32_t s = -1; s <= view->GetDbCount(DB_SWORDTYPE); ++s)
      for (int32_t f = -1; f <= view->GetSwordFrameCount(s); ++f) sum += view->GetSwordFrameTime(s, f) & 1;
    (void)sum;
  }
  UninstallDatabaseView(&db);
  return 0;
}
