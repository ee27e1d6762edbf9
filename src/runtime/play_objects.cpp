#include "runtime/play_objects.h"

std::list<cStageChara> g_CharaList;
std::vector<std::unique_ptr<cHero>> g_CharaVec;
std::list<cItemObj> g_ItemList;
std::array<std::list<cChara*>, kFactionCount> g_FactionCharas;
std::list<cEffectObj> g_EffectList;

int32_t g_nBlockOriginX = 0;
int32_t g_nBlockOriginY = 0;
int32_t g_nPlaybackVersion = 833;
int32_t g_nSystemCounter[2] = {};

namespace {
int32_t g_nNextObjectId = 1;
cDefeatRewards* g_pDefeatRewards = nullptr;
}  // namespace

cHero* GetHero() { return g_CharaVec.empty() ? nullptr : g_CharaVec.front().get(); }

int32_t NewObjectId() {
  const int32_t id = g_nNextObjectId;
  // Wraps past INT32_MAX to 1: a stage would have to make two billion objects.
  g_nNextObjectId = id == INT32_MAX ? 1 : id + 1;
  return id;
}

void ResetObjectIds() { g_nNextObjectId = 1; }

void SetDefeatRewards(cDefeatRewards* rewards) { g_pDefeatRewards = rewards; }
cDefeatRewards* GetDefeatRewards() { return g_pDefeatRewards; }

void ClearPlayObjects() {
  for (auto& list : g_FactionCharas) list.clear();
  // Characters first: their destructors unlink them from the hero, and the
  // hero's from them, while every one of them still exists.
  g_CharaList.clear();
  g_CharaVec.clear();
  g_ItemList.clear();
  g_EffectList.clear();
}
