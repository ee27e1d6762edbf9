// The trace of the command kinds that run: a flow command kind through the
// executor table and an item command kind through the item pass are named
// once a stage, with the kind's label; a loop is named when the set-up
// unrolls it; nothing is written while tracing is off.
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "flow_fixture.h"
#include "stage/flow_cmd_kinds.h"
#include "test_util.h"

namespace {

using q4test::Cmd;
using q4test::Flow;
using q4test::FlowWorld;

size_t CountLines(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    if ((at == 0 || text[at - 1] == '\n') && text.compare(at + line.size(), 2, "\r\n") == 0) ++n;
  return n;
}

std::string CmdLine(int32_t kind) { return "Cmd " + std::to_string(kind) + " " + g_FlowCmdKinds[kind].label; }
std::string ItemLine(int32_t kind) {
  return "ItemCmd " + std::to_string(kind) + " " + g_ItemCmdKinds[kind].label;
}

TEST(runtime_CmdTrace, EachKindNamedOnceAStageAndNothingWhileTracingIsOff) {
  FlowWorld w;  // gives tracing back as it found it
  q4test::TempDir dir;
  const std::string trace = dir / "trace.txt";
  g_bTraceStarted = false;
  SetTraceFile(1, trace.c_str());
  // Every update: a wait (kind 1), then, after a loop that doubles it, a turn
  // (kind 9); the flow starts again each update (trigger 0).
  cFlowCmd loop = Cmd(39);
  loop.m_vParam = {2, 1};
  cCharaDef def = w.HeroDef();
  def.m_vFlow = {Flow(0, {Cmd(1, 0, true), loop, Cmd(9, 0, true)})};
  cHero& h = w.AddHero(def, 4, 4);
  cItem item;
  cFlowCmd none, code;
  none.m_bItemCmd = code.m_bItemCmd = 1;
  code.m_nKind = 22;
  code.m_strLabel = "my.v1 = my.v1 + 1";
  item.m_vItemCmd = {none, code};
  for (int i = 0; i < 3; ++i) {
    w.Update(h);
    h.RunItemCmds(item);
  }
  EXPECT_EQ(h.m_vVar[1], 3);

  std::string text = q4test::ReadFile(trace);
  EXPECT_EQ(CountLines(text, "Loop unrolled 2 x 1"), 1u) << text;
  EXPECT_EQ(CountLines(text, CmdLine(1)), 1u) << text;
  EXPECT_EQ(CountLines(text, CmdLine(9)), 1u) << text;
  EXPECT_EQ(CountLines(text, CmdLine(39)), 0u) << text;
  EXPECT_EQ(CountLines(text, ItemLine(0)), 1u) << text;
  EXPECT_EQ(CountLines(text, ItemLine(22)), 1u) << text;
  // Item command 22 runs the script executor, named as an item command only.
  EXPECT_EQ(CountLines(text, CmdLine(37)), 0u) << text;

  // A new stage names them again.
  g_PlayState.ResetStage();
  w.Update(h);
  h.RunItemCmds(item);
  text = q4test::ReadFile(trace);
  EXPECT_EQ(CountLines(text, CmdLine(1)), 2u) << text;
  EXPECT_EQ(CountLines(text, ItemLine(22)), 2u) << text;

  // Tracing off: the kinds still run, and nothing is written.
  SetTraceFile(0, "");
  g_PlayState.ResetStage();
  w.Update(h);
  h.RunItemCmds(item);
  EXPECT_EQ(h.m_vVar[1], 5);
  EXPECT_EQ(q4test::ReadFile(trace), text);
}

}  // namespace
