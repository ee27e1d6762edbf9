#include "runtime/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_fixture.h"
#include "runtime/status_ops.h"

namespace {

using q4test::FlowWorld;
using Boxes = std::vector<std::string>;

// The world of a script: the hero, a character that runs the text (v1 = 42,
// HP 10 of 10) and a second character in its target slot 2; debug boxes are
// shown (tracing on) so that every error text is seen.
class runtime_Script : public ::testing::Test {
 protected:
  void SetUp() override {
    hero = &w.AddHero(w.HeroDef(), 1, 1);
    me = &w.AddChara(w.WalkerDef(), 3, 3);
    other = &w.AddChara(w.WalkerDef(), 5, 3);
    me->SetTarget(2, other);
    me->m_vVar[1] = 42;
    g_bTraceOn = 1;  // the world gives tracing back as it found it
    FlowWorld::Boxes();
  }

  FlowWorld w;
  cHero* hero = nullptr;
  cStageChara* me = nullptr;
  cStageChara* other = nullptr;
};

struct ScriptRow {
  std::string text;
  int32_t rule752;
  int32_t result;  // RunCode's answer
  int32_t v1;      // my.v1 afterwards (42 before)
  Boxes boxes;
};

TEST_F(runtime_Script, ParseAndEvaluate) {
  const ScriptRow rows[] = {
      {"my.v1 = 3 + 4 * 2", 0, 1, 11, {}},
      {"my.v1 = ( 3 + 4 ) * 2", 0, 1, 14, {}},
      {"my.v1 = 2 * ( 3 + ( 4 - 1 ) ) % 5", 0, 1, 2, {}},
      {"my.v1 = 7 - 10", 0, 1, -3, {}},
      {"my.v1 = -7 / 2", 0, 1, -3, {}},
      {"my.v1 = 1 + 2 + 3", 0, 1, 6, {}},
      {"my.v1 = 1 + 2 + 3", 1, 1, 3, {}},
      {"my.v1 = my.v1 + 1", 0, 1, 43, {}},
      {"  my.v1   =  5  ", 0, 1, 5, {}},
      {"my.v1=5", 0, 1, 42, {}},
      {"my.v1 = 12abc", 0, 1, 12, {}},
      {"my.v1 = 5 / 0", 0, 0, 42, {"0除算が行われました！(my.v1 = 5 / 0)"}},
      {"my.v1 = ( 5 / 0 ) + 1", 0, 0, 42, {"0除算が行われました！( 5 / 0 )"}},
      {"5 = my.v1", 0, 0, 42, {"代入先が不正です！"}},
      {"my.v1 = my.v2 = 3", 0, 0, 0, {"代入先が不正です！"}},
      {"foo.v1 = 1", 0, 0, 42, {"オブジェクト \"foo.\" が認識できません！"}},
      {"my.v1 = tg3.hp", 0, 0, 42, {"オブジェクトの設定エラー!"}},
      {"my.foo = 1", 0, 0, 42, {"ステータスの識別エラー（未定義？）"}},
      {"my.s1 = 1", 0, 0, 42, {"ステータスの識別エラー（未定義？）"}},
      {"my.v1 = rand(1)", 0, 0, 42, {"関数 rand の引数が不正です！"}},
      {"my.v1 = ( 1 + 2", 0, 0, 42, {"\x22\x29\x22\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x49"}},
      // Hardening: no crash, a defined result or an error.
      {"my.v1 = -2147483648 / -1", 0, 1, 999999, {}},
      {"my.v1 = -2147483648 % -1", 0, 1, 0, {}},
      {"my.v1 = 2147483647 + 1 - 1", 0, 1, 999999, {}},
      {"my.v1 = 99999999999 - 99999999999", 0, 1, 0, {}},
      {"my.v1 = 65536 * 65536 / 65536", 0, 1, 32767, {}},
      {"= 5", 0, 0, 42, {"演算子のエラー（未定義？）"}},
      {"my.v1 =", 0, 0, 42, {"演算子のエラー（未定義？）"}},
      {"my.v1 = 1 + + 2", 0, 0, 42, {"演算子のエラー（未定義？）"}},
      {"", 0, 0, 42, {"演算子のエラー（未定義？）"}},
      {"my.v1 = ( )", 0, 0, 42, {"演算子のエラー（未定義？）"}},
      {"my.S1000 = 1", 0, 0, 42, {"変数の識別エラー（未定義？）"}},
      {"my.C-1 = 1", 0, 0, 42, {"変数の識別エラー（未定義？）"}},
  };
  for (const ScriptRow& r : rows) {
    SCOPED_TRACE(r.text + (r.rule752 ? " (752)" : ""));
    g_SystemData.m_bRule752 = r.rule752;
    me->m_vVar[1] = 42;
    me->m_vVar[2] = 0;
    EXPECT_EQ(RunCode(r.text, *me), r.result);
    EXPECT_EQ(g_nScriptError, r.result ? 0 : 1);
    EXPECT_EQ(me->m_vVar[1], r.v1);
    EXPECT_EQ(FlowWorld::Boxes(), r.boxes);
    EXPECT_EQ(w.common[0], 0);
    EXPECT_EQ(g_PlayState.m_vStageVar[0], 0);
  }
}

TEST_F(runtime_Script, ValuesAndTheirRanges) {
  EXPECT_EQ(RunCode("my.z = 9", *me), 1);
  EXPECT_EQ(DefZOrder(me->m_Def), 7);
  EXPECT_EQ(RunCode("my.mark = -1", *me), 1);
  EXPECT_EQ(DefMark(me->m_Def), 0);
  EXPECT_EQ(RunCode("my.C5 = 7", *me), 1);
  EXPECT_EQ(RunCode("tg2.S3 = my.C5 + 1", *me), 1);
  EXPECT_EQ(w.common[5], 7);
  EXPECT_EQ(g_PlayState.m_vStageVar[3], 8);
  // The maxima pull HP and SP down and never fall below 1.
  EXPECT_EQ(RunCode("my.mhp = 3", *me), 1);
  EXPECT_EQ(me->m_nHP, 3);
  EXPECT_EQ(RunCode("my.msp = 0", *me), 1);
  EXPECT_EQ(DefMaxSP(me->m_Def), 1);
  // A change of HP shows the gauge.
  me->m_HPGauge.nTimer = 0;
  EXPECT_EQ(RunCode("my.hp = my.hp - 2", *me), 1);
  EXPECT_EQ(me->m_nHP, 1);
  EXPECT_EQ(me->m_HPGauge.nTimer, kGaugeFrames);
  // Another character brought below 1 HP asks for the defeat sweep.
  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 0);
  EXPECT_EQ(RunCode("tg2.hp = 0", *me), 1);
  EXPECT_EQ(g_PlayState.m_bDefeatSweep, 1);
  // The hero and its sight.
  EXPECT_EQ(RunCode("pl.sight = 50", *me), 1);
  EXPECT_EQ(DefSight(hero->m_Def), 40);
  EXPECT_EQ(hero->m_nSightDist, 40 * 16);
  // Endless lives stay endless.
  w.requests.lives = kLivesEndless;
  EXPECT_EQ(RunCode("sys.life = 3", *me), 1);
  EXPECT_EQ(w.requests.lives, kLivesEndless);
  w.requests.lives = 2;
  EXPECT_EQ(RunCode("sys.life = sys.life + 200", *me), 1);
  EXPECT_EQ(w.requests.lives, 99);
}

TEST_F(runtime_Script, RandomInEitherOrder) {
  for (const char* text : {"my.v1 = rand(1,6)", "my.v1 = rand(6,1)", "my.v1 = rand( 2 * 3 , 1 )"}) {
    for (int32_t i = 0; i < 30; ++i) {
      ASSERT_EQ(RunCode(text, *me), 1) << text;
      EXPECT_GE(me->m_vVar[1], 1);
      EXPECT_LE(me->m_vVar[1], 6);
    }
  }
  EXPECT_EQ(RunCode("my.v2 = rand(-2147483648,2147483647) * 0 + 5", *me), 1);
  EXPECT_EQ(me->m_vVar[2], 5);
}

// A group is replaced by its value as text, in place, before the flat text
// is read: the value joins the characters around it into one word, and only
// the word "rand" right before a group makes it a call. Groups are matched
// before anything is evaluated; each pass of the evaluation takes its
// operators from the left.
TEST_F(runtime_Script, GroupsBecomeTextAndPassesRunFromTheLeft) {
  struct Row {
    std::string text;
    int32_t rule752;
    int32_t result;
    int32_t v1;  // 42 before
    int32_t v2;  // 0 before
    Boxes boxes;
  };
  const std::string missing = "\")\"が見つかりません！";
  const Row rows[] = {
      {"my.v(1) = 5", 0, 1, 5, 0, {}},
      {"my.v1 = (1)(2)", 0, 1, 12, 0, {}},
      {"my.v1 = -(3)", 0, 1, -3, 0, {}},
      {"my.v1 = -(-3)", 0, 1, 0, 0, {}},  // "--3" is no number
      {"my.v1 = 3+rand(1,1)", 0, 1, 3, 0, {}},  // "3+rand" is no call: "3+rand1"
      {"my.v1 = rand(2,2)(5)", 0, 1, 25, 0, {}},
      {"my.v1 = rand(rand(3,3),(3))", 0, 1, 3, 0, {}},
      {"my.v1 = rand(2,(2,9))", 0, 1, 2, 0, {}},  // the group "2,9" reads 2
      {"my.v1 = rand(1,2,3)", 0, 0, 42, 0, {"関数 rand の引数が不正です！"}},
      {"my.v1 = 1 ) + ( 2 )", 0, 1, 1, 0, {}},  // a lone ")" is a word reading 0
      // A group evaluated before a later "(" is found unmatched keeps its
      // assignment; a group that is itself unmatched evaluates nothing.
      {"( my.v1 = 1 ) (", 0, 0, 1, 0, {missing}},
      {"(( my.v1 = 1 )", 0, 0, 42, 0, {missing}},
      {"my.v1 = ( 1 + 2 + 3 ) * 2", 1, 1, 6, 0, {}},
      {"my.v1 = 2 * 3 + 4 * 5", 0, 1, 26, 0, {}},
      {"my.v1 = 2 * 3 + 4 * 5", 1, 1, 6, 0, {}},
      {"my.v1 = 1 my.v2 = 2", 0, 1, 1, 2, {}},
      {"my.v1 = 1 my.v2 = 2", 1, 1, 1, 2, {}},
      {"my.v1 = 8 / 2 / 2", 0, 1, 2, 0, {}},
      {"my.v1 = 8 / 2 / 2", 1, 1, 4, 0, {}},  // 8 / 2, then the stale 2 / 2
      {"my.v1 = 2 my.v2 = 7 / 0", 0, 0, 42, 0, {"0除算が行われました！(my.v1 = 2 my.v2 = 7 / 0)"}},
      {"my.v1 = 1 + 2 + + 3", 1, 0, 42, 0, {"演算子のエラー（未定義？）"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text + (r.rule752 ? " (752)" : ""));
    g_SystemData.m_bRule752 = r.rule752;
    me->m_vVar[1] = 42;
    me->m_vVar[2] = 0;
    EXPECT_EQ(RunCode(r.text, *me), r.result);
    EXPECT_EQ(me->m_vVar[1], r.v1);
    EXPECT_EQ(me->m_vVar[2], r.v2);
    EXPECT_EQ(FlowWorld::Boxes(), r.boxes);
  }
}

// Texts of a hundred thousand terms, plain and in groups, evaluate whole.
TEST_F(runtime_Script, HundredThousandTerms) {
  const int32_t terms = 100000;
  std::string plain = "my.v1 = 0", grouped = "my.v2 = 0", nested = "my.v1 = 0";
  for (int32_t i = 0; i < terms; ++i) {
    plain += i % 2 ? " + 3" : " - 1";
    grouped += i % 2 ? " + ( 2 * my.v1 )" : " - rand(1,1)";
  }
  // A sum whose every term is the next group: ( 1 + ( 1 + ( ... ) ) ), as
  // deep as the nesting allows, side by side many times.
  std::string deep = "1";
  for (int32_t d = 0; d < kScriptMaxDepth; ++d) deep = "( 1 + " + deep + " )";
  for (int32_t i = 0; i < 300; ++i) nested += " + " + deep;
  ASSERT_EQ(RunCode(plain, *me), 1);
  EXPECT_EQ(me->m_vVar[1], terms / 2 * 3 - terms / 2);
  me->m_vVar[1] = 2;
  ASSERT_EQ(RunCode(grouped, *me), 1);
  EXPECT_EQ(me->m_vVar[2], terms / 2 * 4 - terms / 2);
  ASSERT_EQ(RunCode(nested, *me), 1);
  EXPECT_EQ(me->m_vVar[1], 300 * (kScriptMaxDepth + 1));
  EXPECT_EQ(FlowWorld::Boxes(), Boxes{});
}

// Texts far longer than a message box: the box shows a cut text; nesting
// beyond the limit is a missing ")".
TEST_F(runtime_Script, LongAndDeepTexts) {
  std::string longText = "my.v1 = 5 / 0";
  longText.append(5000, ' ');
  EXPECT_EQ(RunCode(longText, *me), 0);
  const Boxes boxes = FlowWorld::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_LT(boxes[0].size(), 1024u);
  EXPECT_EQ(boxes[0].rfind("0除算が行われました！(my.v1 = 5 / 0", 0), 0u);

  std::string deep = "my.v1 = " + std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_EQ(RunCode(deep, *me), 0);
  EXPECT_EQ(FlowWorld::Boxes(), Boxes{"\")\"が見つかりません！"});
  std::string fine = "my.v1 = " + std::string(100, '(') + "7" + std::string(100, ')');
  EXPECT_EQ(RunCode(fine, *me), 1);
  EXPECT_EQ(me->m_vVar[1], 7);
}

}  // namespace
