/*
 * Presents the installed cDatabase to the stage records through the cFlowProject interface. A
 * single cDatabaseView object reads whichever database the atomic pointer holds.
 * InstallDatabaseView sets that pointer and registers the view with SetFlowProject.
 * UninstallDatabaseView clears them only while the pointer still names the database being removed.
 * With no database installed, every count and frame query returns 0.
 */
#include "project/database_view.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#include "project/database.h"
#include "project/system_data.h"

namespace {

// Each query loads this pointer once into a local, so a single answer comes from one database even
// if another is installed meanwhile.
std::atomic<const cDatabase*> g_pViewDatabase{nullptr};

template <class T>
int32_t CountOf(const std::vector<T>& list) {
  // Sizes above INT32_MAX are reported as INT32_MAX instead of wrapping to a negative count.
  return list.size() > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                     : int32_t(list.size());
}

class cDatabaseView : public cFlowProject {
 public:
  int32_t GetDbCount(eDbList list) const override {
    const cDatabase* db = g_pViewDatabase;
    if (!db) return 0;
    switch (list) {
      case DB_ANIMESET: return CountOf(db->m_vAnimeSet);
      case DB_ANIME: return CountOf(db->m_vAnime);
      case DB_BMP_CHARAEXC: return CountOf(db->m_vBmpCharaExc);
      case DB_SWORDTYPE: return CountOf(db->m_vSwordType);
      case DB_EFFECT: return CountOf(db->m_vEffect);
      case DB_CHARAEFFECT: return CountOf(db->m_vCharaEffect);
      case DB_SCREFFECT: return CountOf(db->m_vScrEffect);
      case DB_PICTURE: return CountOf(db->m_vPicture);
      case DB_SOUND: return CountOf(db->m_vSound);
      case DB_BGM: return CountOf(db->m_vBgm);
      default: return 0;
    }
  }
  // A sword type outside the list has no frames.
  int32_t GetSwordFrameCount(int32_t sword) const override {
    const cSwordTypeData* type = Sword(sword);
    return type ? CountOf(type->m_vElem) : 0;
  }
  // The stage records sum the times as 16-bit values.
  int16_t GetSwordFrameTime(int32_t sword, int32_t frame) const override {
    const cSwordTypeData* type = Sword(sword);
    // A sword type or frame index outside its list gives a time of 0.
    if (!type || frame < 0 || size_t(frame) >= type->m_vElem.size()) return 0;
    return int16_t(type->m_vElem[size_t(frame)].m_nTime);
  }
  bool KeepMarkedFlows() const override { return KeepMarkedFlowsOnLoad(); }

 private:
  // Null when no database is installed or the index is negative or past the end. Both callers turn
  // null into 0.
  static const cSwordTypeData* Sword(int32_t sword) {
    const cDatabase* db = g_pViewDatabase;
    if (!db || sword < 0 || size_t(sword) >= db->m_vSwordType.size()) return nullptr;
    return &db->m_vSwordType[size_t(sword)];
  }
};

cDatabaseView g_DatabaseView;

}  // namespace

void InstallDatabaseView(const cDatabase* database) {
  g_pViewDatabase = database;
  // Installing null also withdraws the view from the stage records.
  SetFlowProject(database ? &g_DatabaseView : nullptr);
}

void UninstallDatabaseView(const cDatabase* database) {
  const cDatabase* expected = database;
  // The exchange succeeds only while `database` is the one installed. Otherwise another database's
  // view stays and nothing changes.
  if (!g_pViewDatabase.compare_exchange_strong(expected, nullptr)) return;
  // Whatever view was set since stays.
  if (GetFlowProject() == &g_DatabaseView) SetFlowProject(nullptr);
}

const cDatabase* InstalledDatabase() { return g_pViewDatabase; }

