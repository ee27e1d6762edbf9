// Runs arbitrary bytes as a "コードの実行" script on a character that has the
// hero and another character in its target slots: no text may crash, read or
// write outside a variable list, overflow, divide by zero or exhaust the
// stack; a bad text is a script error and the game goes on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/msgbox.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/script.h"
#include "stage/stage_record.h"

namespace {

struct ScriptWorld : cPlayRequests {
  ScriptWorld() {
    os::SetMessageBoxResponder([](const os::MessageBoxRecord&) { return 1; });
    g_bTraceOn = 1;  // the debug boxes too
    SetHitCheckLevel(2);
    cCharaDef def;
    def.c26 = 0;
    auto hero = std::make_unique<cHero>();
    hero->Init(NewObjectId(), def, 0, 0, 0, 0);
    g_CharaVec.push_back(std::move(hero));
    def.c26 = 1;
    me = &g_CharaList.emplace_back();
    me->Init(NewObjectId(), def, nullptr, 0, 0, 0, 0, 1);
    other = &g_CharaList.emplace_back();
    other->Init(NewObjectId(), def, nullptr, 0, 0, 0, 0, 1);
    me->LinkRelations(nullptr);
    me->SetTarget(2, other);
    g_PlayState.m_pCommonVar = &common;
    g_PlayState.m_pRequests = this;
  }
  void PlaySE(int32_t) override {}
  void SetScrollSpeed(int32_t, int32_t, int32_t) override {}
  int32_t GetLives() override { return lives; }
  void SetLives(int32_t v) override { lives = v; }
  void PlayStageBgm(int32_t, int32_t) override {}
  int32_t GetStagePart() override { return 1; }
  void SetMapCursor(int32_t, int32_t) override {}
  void SetNextStart(int32_t, int32_t, int32_t, int32_t) override {}

  std::vector<int32_t> common = std::vector<int32_t>(1001, 0);
  int32_t lives = 3;
  cStageChara* me = nullptr;
  cStageChara* other = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptWorld world;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunCode(text, *world.me);
  os::TakeMessageBoxRecords();
  return 0;
}
