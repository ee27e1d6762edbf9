// The cost of one "コードの実行" text against its length: a long sum, the same
// sum with every term in parentheses, and terms that mix the three levels of
// operators with rand calls. N is the number of terms; a script's cost should
// grow in proportion to N (the fitted complexity is printed as BigO).
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/runtime/world_fixture.h"
#include "runtime/script.h"

namespace {

enum eShape : int32_t { kPlain = 0, kGrouped = 1, kMixed = 2 };

std::string LongText(int32_t shape, int64_t terms) {
  std::string text = "my.v1 =";
  for (int64_t i = 0; i < terms; ++i) {
    if (i > 0) text += " +";
    switch (shape) {
      case kPlain: text += " 1"; break;
      case kGrouped: text += " ( 1 )"; break;
      default: text += " ( my.v2 * 3 % 2 ) - rand(0,0)"; break;
    }
  }
  return text;
}

void BM_ScriptLength(benchmark::State& state, int32_t shape) {
  q4test::WorldFixture w;
  cStageChara& me = w.AddChara(q4test::WorldFixture::WalkerDef(), 3, 3);
  const std::string text = LongText(shape, state.range(0));
  for (auto _ : state) {
    me.m_vVar[1] = 0;
    me.m_vVar[2] = 1;
    if (RunCode(text, me) != 1) state.SkipWithError("the script failed");
  }
  benchmark::DoNotOptimize(me.m_vVar[1]);
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_ScriptLength, plain, kPlain)
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ScriptLength, grouped, kGrouped)
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ScriptLength, mixed, kMixed)
    ->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
