// Flow records written by older data versions, read from bytes laid out as
// those versions stored them, and compared with the values they must have
// once loaded: renumbered triggers, condition choices and command kinds,
// grown parameter vectors and the attached records the rules touch.
#include "stage/flow_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_test_env.h"
#include "stage/flow_record_bytes.h"
#include "stage/flow_records.h"
#include "stage/move_shot_records.h"
#include "stage/record_writer.h"

namespace {

using q4test::CmdBody;
using q4test::CmdBytes;
using q4test::CondBody;
using q4test::CondBytes;
using q4test::CondListBody;
using q4test::EdMoveBody;
using q4test::EdShotBody;
using q4test::FlowBody;
using q4test::FlowBytes;
using q4test::KeyCondBody;
using q4test::KeyCondBytes;
using q4test::RecordFile;
using q4test::RecordTestEnv;
using Params = std::vector<int32_t>;

// Loads one record body from a file of `version` held in memory; the whole
// body must be read, nothing more.
void LoadAt(cSaveData& record, int32_t version, const std::string& body) {
  // Builds the file in memory from the body, using RecordFile for the given version so the loader
  // sees that version's header. The name only labels the file. The ASSERT below returns from
  // LoadAt alone, so after a failed open the caller goes on with the record unloaded.
  cDataFile* file = OpenDataBytesRead(RecordFile(version, body), "flow.stg4");
  ASSERT_NE(file, nullptr);
  // Load reads with the layout and rules of the file's own version, not those of the current one.
  record.Load(file);
  // A clean file with nothing left over shows that the load read exactly the fields that version
  // stored. A step that reads one value too many or too few fails here, even when the loaded
  // values look right.
  EXPECT_FALSE(file->Damaged());
  EXPECT_EQ(file->Remaining(), 0u);
  // Reached only after a successful open, so there is always a file to close.
  CloseDataFile(file);
}

// first, first + 1, ... (n values).
Params Seq(int32_t first, int32_t n) {
  // Seq(1, 3) gives {1, 2, 3}, and an n of 0 or less gives an empty vector.
  Params p;
  for (int32_t i = 0; i < n; ++i) p.push_back(first + i);
  return p;
}

// a followed by b.
Params Cat(Params a, const Params& b) {
  // a is taken by value, so Cat({7}, Seq(1, 13)) builds a new list of 14 values and leaves both
  // arguments as they were.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

cFlowCmd LoadCmd(int32_t version, const CmdBytes& c) {
  // Each call uses a fresh command, so no attached record from an earlier row can carry into this
  // one.
  cFlowCmd cmd;
  // CmdBody lays the bytes out for the same version the file header names, so body and header
  // always agree.
  LoadAt(cmd, version, CmdBody(version, c));
  return cmd;
}

// One row of the command table: the bytes the loader is given, and the kind and parameters it must
// leave.
struct CmdCase {
  // Printed in the trace, so a failing row can be found among all the others.
  const char* what;
  int32_t version;
  // 0 loads as a flow command and 1 as an item command; the flag must come back unchanged.
  uint8_t item;
  uint8_t kind;  // as stored, numbered as at that version
  // Written exactly as given. It may hold fewer values than the kind reads, as the short rows do.
  Params stored;
  uint8_t kindAfter;  // today's number
  // Compared as a whole vector, so its length is part of what the rules must get right.
  Params expected;
};

// ステータスの操作 rows: p[4] in row set 0 and p[13] in row set 2.
const Params kStatus = {0, 0, 0, 1, 10, 0, 2, 0, 0, 0, 0, 0, 1, 12, 0, 0, 0, 0};

// Parameter rules on both sides of each step. The rules that only resize to
// the kind's count (145, 203 for 14, 15 and 16, 820) are not visible apart
// from the length check that follows every load, and have no rows of their own.
const CmdCase kCmdCases[] = {
    {"BGMの再生 gets its loop switch", 165, 0, 35, {4, 7}, 36, {4, 1}},
    {"BGMの再生 as stored", 166, 0, 35, {4, 7}, 36, {4, 7}},
    {"ステータスの操作 rows move at 168 and at 203", 167, 0, 22, kStatus, 22,
     {0, 0, 0, 1, 12, 0, 2, 0, 0, 0, 0, 0, 1, 14, 0, 0, 0, 0}},
    {"ステータスの操作 rows move at 203", 168, 0, 22, kStatus, 22,
     {0, 0, 0, 1, 11, 0, 2, 0, 0, 0, 0, 0, 1, 13, 0, 0, 0, 0}},
    {"ステータスの操作 rows move at 203 (202)", 202, 0, 22, kStatus, 22,
     {0, 0, 0, 1, 11, 0, 2, 0, 0, 0, 0, 0, 1, 13, 0, 0, 0, 0}},
    {"ステータスの操作 as stored", 203, 0, 22, kStatus, 22, kStatus},
    {"ステータスの操作 rows 5..9 move only at 203", 167, 0, 22,
     {0, 0, 0, 1, 5, 0, 2, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0}, 22,
     {0, 0, 0, 1, 6, 0, 2, 0, 0, 0, 0, 0, 1, 10, 0, 0, 0, 0}},
    {"ステータスの操作 from a variable: only the owners move at 767", 202, 0, 22,
     {0, 0, 0, 2, 10, 0, 2, 0, 0, 0, 0, 0, 2, 12, 0, 0, 0, 0}, 22,
     {0, 0, 0, 5, 10, 0, 2, 0, 0, 0, 0, 0, 5, 12, 0, 0, 0, 0}},
    {"ステータスの操作 owners move", 766, 0, 22,
     {0, 0, 0, 2, 10, 0, 2, 0, 0, 0, 0, 0, 3, 12, 0, 0, 0, 0}, 22,
     {0, 0, 0, 5, 10, 0, 2, 0, 0, 0, 0, 0, 6, 12, 0, 0, 0, 0}},
    {"ステータスの操作 owners as stored", 767, 0, 22,
     {0, 0, 0, 2, 10, 0, 2, 0, 0, 0, 0, 0, 3, 12, 0, 0, 0, 0}, 22,
     {0, 0, 0, 2, 10, 0, 2, 0, 0, 0, 0, 0, 3, 12, 0, 0, 0, 0}},
    {"ステータスの操作 of another target", 167, 0, 22,
     {1, 0, 0, 1, 10, 0, 0, 0, 0, 0, 0, 0, 1, 12, 0, 0, 0, 0}, 22,
     {1, 0, 0, 1, 10, 0, 0, 0, 0, 0, 0, 0, 1, 12, 0, 0, 0, 0}},
    {"ターゲットの設定 through 189, 747 and 767", 188, 0, 21, Seq(1, 15), 21,
     {0, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 0, 1, 12, 13, 0}},
    {"ターゲットの設定 through 747 and 767", 189, 0, 21, Seq(1, 16), 21,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 13, 14, 0}},
    {"ターゲットの設定 through 747 and 767 (746)", 746, 0, 21, Seq(1, 16), 21,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 13, 14, 0}},
    {"ターゲットの設定 through 767", 747, 0, 21, Seq(1, 16), 21, Seq(0, 16)},
    {"ターゲットの設定 through 767 (766)", 766, 0, 21, Seq(1, 16), 21, Seq(0, 16)},
    {"ターゲットの設定 as stored", 767, 0, 21, Seq(1, 16), 21, Seq(1, 16)},
    {"ピクチャーの表示 gets p[6] = 1, then 545, 547, 723", 193, 0, 31, Seq(1, 14), 32,
     {1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 0, 0, 0, 0}},
    {"ピクチャーの表示 through 545, 547, 723", 194, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 11), {0, 0, 0, 0})},
    {"ピクチャーの表示 through 545, 547, 723 (544)", 544, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 11), {0, 0, 0, 0})},
    {"ピクチャーの表示 through 547, 723", 545, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 12), {0, 0, 0})},
    {"ピクチャーの表示 through 547, 723 (546)", 546, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 12), {0, 0, 0})},
    {"ピクチャーの表示 through 723", 547, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 14), {0})},
    {"ピクチャーの表示 through 723 (722)", 722, 0, 31, Seq(1, 15), 32, Cat(Seq(1, 14), {0})},
    {"ピクチャーの表示 as stored, renumbered", 723, 0, 31, Seq(1, 15), 32, Seq(1, 15)},
    {"キャラエフェクトの実行 gets p[1] = 0", 194, 0, 29, {5, 6}, 30, {5, 0, 6}},
    {"画面エフェクトの実行 gets p[1] = 0", 194, 0, 30, {5, 6}, 31, {5, 0, 6}},
    {"キャラエフェクトの実行 as stored", 195, 0, 29, {5, 6, 7}, 30, {5, 6, 7}},
    {"画面エフェクトの実行 as stored", 195, 0, 30, {5, 6, 7}, 31, {5, 6, 7}},
    {"ステータスの操作2 row moves", 209, 0, 23, {1, 6, 0, 0, 0}, 23, {1, 7, 0, 0, 0}},
    {"ステータスの操作2 as stored", 210, 0, 23, {1, 6, 0, 0, 0}, 23, {1, 6, 0, 0, 0}},
    {"ステータスの操作2 of a variable: owner moves at 767", 209, 0, 23, {2, 6, 0, 0, 0}, 23, {5, 6, 0, 0, 0}},
    {"ステータスの操作2 owner moves", 766, 0, 23, {2, 6, 0, 0, 0}, 23, {5, 6, 0, 0, 0}},
    {"ステータスの操作2 owner as stored", 767, 0, 23, {2, 6, 0, 0, 0}, 23, {2, 6, 0, 0, 0}},
    {"グラフィックの変更 graphic moves", 218, 0, 25, {3, 5, 9}, 26, {3, 6, 9}},
    {"グラフィックの変更 graphic held at 119", 218, 0, 25, {3, 119, 9}, 26, {3, 119, 9}},
    {"グラフィックの変更 graphic beyond 119", 218, 0, 25, {3, 200, 9}, 26, {3, 119, 9}},
    {"グラフィックの変更 of another mode", 218, 0, 25, {2, 5, 9}, 26, {2, 5, 9}},
    {"グラフィックの変更 as stored", 219, 0, 25, {3, 5, 9}, 26, {3, 5, 9}},
    {"メッセージ of 14 values, mode 7", 544, 0, 19, Cat({7}, Seq(1, 13)), 19,
     {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 1, 0, 1, 0}},
    {"メッセージ of 14 values, mode 3", 544, 0, 19, Cat({3}, Seq(1, 13)), 19,
     {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 1, 0, 1, 0}},
    {"メッセージ p[10] from the mode", 545, 0, 19, Cat({0}, Seq(1, 17)), 19,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 1, 0, 1, 0}},
    {"メッセージ p[10] as stored", 546, 0, 19, Cat({3}, Seq(1, 17)), 19,
     {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 1, 0, 1, 0}},
    {"メッセージ p[11]..p[15] as stored", 547, 0, 19, Cat({3}, Seq(1, 17)), 19, Cat({3}, Cat(Seq(1, 15), {1, 0}))},
    {"メッセージ p[16] set (555)", 555, 0, 19, Cat({3}, Seq(1, 17)), 19, Cat({3}, Cat(Seq(1, 15), {1, 0}))},
    {"メッセージ p[16] as stored", 556, 0, 19, Cat({3}, Seq(1, 17)), 19, Cat({3}, Cat(Seq(1, 16), {0}))},
    {"メッセージ p[17] set (722)", 722, 0, 19, Cat({3}, Seq(1, 17)), 19, Cat({3}, Cat(Seq(1, 16), {0}))},
    {"メッセージ as stored", 723, 0, 19, Cat({3}, Seq(1, 17)), 19, Cat({3}, Seq(1, 17))},
    {"ステージクリア destination moves", 721, 0, 17, {2, 5, 0, 0, 0, 0, 0, 0, 0}, 17, {3, 5, 0, 0, 0, 0, 0, 0, 0}},
    {"ステージクリア next stage stays", 721, 0, 17, {1, 5, 0, 0, 0, 0, 0, 0, 0}, 17, {1, 5, 0, 0, 0, 0, 0, 0, 0}},
    {"ステージクリア as stored", 722, 0, 17, {2, 5, 0, 0, 0, 0, 0, 0, 0}, 17, {2, 5, 0, 0, 0, 0, 0, 0, 0}},
    {"アレンジ arranges shots, then 727", 725, 0, 37, {3, 2, 7}, 38, {11, 5, 7, 0, 0}},
    {"アレンジ shot row 11 after 727", 726, 0, 37, {11, 11, 1, 2, 3}, 38, {11, 18, 1, 2, 3}},
    {"アレンジ of no shot", 726, 0, 37, {5, 11, 1, 2, 3}, 38, {5, 11, 1, 2, 3}},
    {"アレンジ shot row as stored", 727, 0, 37, {11, 11, 1, 2, 3}, 38, {11, 11, 1, 2, 3}},
    {"アレンジ of a moved kind", 733, 0, 37, {25, 3, 0, 0, 0}, 38, {26, 3, 0, 0, 0}},
    {"アレンジ of the first moved kind", 733, 0, 37, {24, 3, 0, 0, 0}, 38, {25, 3, 0, 0, 0}},
    {"アレンジ of an unmoved kind", 733, 0, 37, {23, 3, 0, 0, 0}, 38, {23, 3, 0, 0, 0}},
    {"アレンジ as stored", 734, 0, 38, {25, 3, 0, 0, 0}, 38, {25, 3, 0, 0, 0}},
    {"kind 23 below the inserted kind", 733, 0, 23, {1, 0, 0, 0, 0}, 23, {1, 0, 0, 0, 0}},
    {"kind 24 becomes アイテムの取得", 733, 0, 24, {0, 1}, 25, {0, 1}},
    {"kind 30 becomes 画面エフェクトの実行", 700, 0, 30, {1, 2, 3}, 31, {1, 2, 3}},
    {"消滅 as stored", 734, 0, 24, {1, 2, 3}, 24, {1, 2, 3}},
    {"フローの操作 p[3] cleared", 759, 0, 16, {1, 2, 3, 4}, 16, {1, 2, 3, 0}},
    {"フローの操作 as stored", 760, 0, 16, {1, 2, 3, 4}, 16, {1, 2, 3, 4}},
    {"向き変更 facing moves", 766, 0, 9, {4}, 9, {10}},
    {"向き変更 facing of the last", 766, 0, 9, {11}, 9, {17}},
    {"向き変更 left or right stays", 766, 0, 9, {3}, 9, {3}},
    {"向き変更 as stored", 767, 0, 9, {4}, 9, {4}},
    // Item commands: item kind j takes the rules of flow kind j + 15.
    {"item メッセージ", 544, 1, 4, Cat({7}, Seq(1, 13)), 4, {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 1, 0, 1, 0}},
    {"item ターゲットの設定", 188, 1, 6, Seq(1, 15), 6, {0, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 0, 1, 12, 13, 0}},
    {"item ステータスの操作", 167, 1, 7, kStatus, 7, {0, 0, 0, 1, 12, 0, 2, 0, 0, 0, 0, 0, 1, 14, 0, 0, 0, 0}},
    {"item ステータスの操作2", 209, 1, 8, {1, 6, 0, 0, 0}, 8, {1, 7, 0, 0, 0}},
    {"item ステータスの操作2 at 733 keeps its kind", 733, 1, 8, {1, 0, 0, 0, 0}, 8, {1, 0, 0, 0, 0}},
    {"item kind 9 becomes アイテムの取得", 733, 1, 9, {0, 1}, 10, {0, 1}},
    {"item 消滅 as stored", 734, 1, 9, {1, 2, 3}, 9, {1, 2, 3}},
    {"item グラフィックの変更", 218, 1, 10, {3, 5, 9}, 11, {3, 6, 9}},
    {"item ピクチャーの表示", 193, 1, 16, Seq(1, 14), 17, {1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 0, 0, 0, 0}},
    {"item キャラエフェクトの実行", 194, 1, 14, {5, 6}, 15, {5, 0, 6}},
    {"item 画面エフェクトの実行", 194, 1, 15, {5, 6}, 16, {5, 0, 6}},
    {"item BGMの再生", 165, 1, 20, {4, 7}, 21, {4, 1}},
    {"item ステージクリア", 721, 1, 2, {2, 0, 0, 0, 0, 0, 0, 0, 0}, 2, {3, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"item アレンジ", 725, 1, 22, {3, 2, 7}, 23, {11, 5, 7, 0, 0}},
    {"item アレンジ of a moved kind", 733, 1, 22, {25, 3, 0, 0, 0}, 23, {26, 3, 0, 0, 0}},
    {"item フローの変更 is no フローの操作", 759, 1, 1, {5, 6}, 1, {5, 6}},
    // Commands stored with fewer values than the rules read: the missing
    // values count as 0.
    {"short ステータスの操作", 167, 0, 22, {}, 22, Params(18, 0)},
    {"short メッセージ", 544, 0, 19, {}, 19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0}},
    {"short ターゲットの設定", 188, 0, 21, {}, 21, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    {"short グラフィックの変更", 218, 0, 25, {3}, 26, {3, 1, 0}},
    {"short アレンジ", 733, 0, 37, {}, 38, {0, 0, 0, 0, 0}},
};

// Every row runs inside this one test and builds its own command from bytes. Take "ステータスの操作 rows
// move at 168 and at 203" at 167: kStatus p[4] goes from 10 to 12 and p[13] from 12 to 14, one row
// per step. The same bytes at 168 see only the 203 step and give 11 and 13.
TEST(stage_FlowUpgrade, CommandParametersOnBothSidesOfEachStep) {
  // Held for the whole loop, so every row loads under the same environment.
  RecordTestEnv env;
  for (const CmdCase& k : kCmdCases) {
    // The row's name and version are attached to every failure inside the loop, since all rows
    // share one test.
    SCOPED_TRACE(testing::Message() << k.what << " @" << k.version);
    // Fields that are not named keep the defaults of CmdBytes. These commands therefore carry no
    // movement, shot or condition-list record.
    cFlowCmd cmd = LoadCmd(k.version, CmdBytes{.itemCmd = k.item, .kind = k.kind, .params = k.stored});
    EXPECT_EQ(cmd.m_bItemCmd, k.item);
    // Cast to int so that a mismatch prints as a number rather than as a byte character.
    EXPECT_EQ(int(cmd.m_nKind), int(k.kindAfter));
    // For example, BGMの再生 at 165 loads {4, 7} as {4, 1}, while the same bytes at 166 stay {4, 7}.
    EXPECT_EQ(cmd.m_vParam, k.expected);
  }
}

// Rows of the shot's parameter table that アレンジ names, after rows were
// inserted at 2, 3, 4 and 14 to 17: each step sees the row the earlier ones left.
TEST(stage_FlowUpgrade, ArrangedShotRowsBefore727) {
  RecordTestEnv env;
  // Row r lands at moved[r]. Rows 0 and 1 stay. Rows 2 to 10 move up by 3, for the three rows
  // inserted at 2 to 4. Rows 11 to 20 move up by 7: after the first shift they sit at 14 or
  // beyond, so they also pass the four rows inserted at 14 to 17. Row 11 goes to 14 and then to
  // 18, while row 10 stops at 13.
  const int32_t moved[21] = {0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
  for (int32_t row = 0; row <= 20; ++row) {
    SCOPED_TRACE(row);
    // A p[0] of 11 is the case that names a shot. The "アレンジ of no shot" row shows that a p[0] of 5
    // leaves p[1] alone.
    cFlowCmd cmd = LoadCmd(726, CmdBytes{.kind = 37, .params = {11, row, 0, 0, 0}});
    // The extra parentheses stop the commas inside the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(cmd.m_vParam, (Params{11, moved[row], 0, 0, 0}));
  }
}

// Kinds that no table of today names stay as their renumbered bytes, and
// their parameters stay as stored: nothing is looked up by them.
TEST(stage_FlowUpgrade, UnknownKindsAreRenumberedButNeverLookedUp) {
  // At 733 the kind byte is read as signed, and kinds at or beyond the inserted one move up by
  // one. So 39 becomes 40 and 127 becomes 128, while 200 and 250 count as negative and stay. Item
  // kind 24 moves too. Nothing moves at 833, or for kind 255 at 100.
  RecordTestEnv env;
  struct Case {
    int32_t version;
    uint8_t item;
    uint8_t kind;
    uint8_t kindAfter;
  } cases[] = {
      {733, 0, 39, 40},     // beyond the old table
      {733, 0, 127, 128},   // the byte wraps
      {733, 0, 200, 200},   // negative as a signed byte: not moved
      {100, 0, 255, 255},
      {733, 1, 24, 25},
      {733, 1, 250, 250},
      {833, 0, 40, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.version << " item " << int(k.item) << " kind " << int(k.kind));
    // No kind's rules apply to {4, 5, 6}, so the values must come back as given, neither resized
    // nor padded.
    cFlowCmd cmd = LoadCmd(k.version, CmdBytes{.itemCmd = k.item, .kind = k.kind, .params = {4, 5, 6}});
    // Cast to int so a mismatch prints as a number rather than as a character.
    EXPECT_EQ(int(cmd.m_nKind), int(k.kindAfter));
    EXPECT_EQ(cmd.m_vParam, (Params{4, 5, 6}));
  }
}

// The rules that edit a command's movement or shot record, with and without
// the record.
TEST(stage_FlowUpgrade, MovementAndShotRulesOnBothSides) {
  RecordTestEnv env;
  struct ShotCase {
    int32_t version;
    int16_t s20;
    int16_t loaded;
  } shots[] = {{219, 40, 41}, {219, 118, 119}, {219, 119, 119}, {219, 300, 119}, {219, -5, -4}, {220, 40, 40}};
  // Below 220 the shot's s20 goes up by one and is held to 119. So 40 gives 41, 118 and 119 give
  // 119, 300 drops to 119 and -5 gives -4. At 220 the value loads as stored.
  for (const ShotCase& k : shots) {
    SCOPED_TRACE(testing::Message() << "ショット @" << k.version << " s20 " << k.s20);
    // Kind 11 carries the shot record, built in the layout of the same version as the command.
    cFlowCmd cmd = LoadCmd(k.version, CmdBytes{.kind = 11, .shot = EdShotBody(k.version, {.s20 = k.s20})});
    // The ASSERT ends the whole test at the first row without a shot, because the check after it
    // reads through the pointer.
    ASSERT_TRUE(cmd.m_pShot);
    EXPECT_EQ(cmd.m_pShot->s20, k.loaded);
  }

  struct RushCase {
    int32_t version;
    uint8_t kind;
    int16_t m3, m4;
    uint8_t m5;
  } rushes[] = {{513, 5, 0, 0, 1}, {514, 5, 7, -8, 0}, {513, 6, 7, -8, 0}, {157, 5, 0, 0, 1}};
  // At 513 and below, kind 5 loses m3 and m4 and gets m5 = 1. At 514, or for kind 6, the record
  // loads as stored. At 157 the same result comes from the clearing below 158 followed by the rush
  // step.
  for (const RushCase& k : rushes) {
    SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " @" << k.version);
    cFlowCmd cmd =
        LoadCmd(k.version, CmdBytes{.kind = k.kind, .move = EdMoveBody(k.version, {.m3 = 7, .m4 = -8, .m5 = 0})});
    ASSERT_TRUE(cmd.m_pMove);
    EXPECT_EQ(cmd.m_pMove->m3, k.m3);
    EXPECT_EQ(cmd.m_pMove->m4, k.m4);
    EXPECT_EQ(cmd.m_pMove->m5, k.m5);
  }

  struct WarpCase {
    int32_t version;
    uint8_t item;
    uint8_t m1;
    uint8_t loaded;
  } warps[] = {{766, 0, 2, 5}, {766, 0, 1, 1}, {766, 0, 0, 0}, {766, 0, 255, 255},
               {767, 0, 2, 2}, {766, 1, 3, 6}, {767, 1, 3, 3}};
  // At 766, an m1 of 2 moves to 5 and an m1 of 3 moves to 6, while 0, 1 and 255 stay. At 767 every
  // value loads as stored.
  for (const WarpCase& k : warps) {
    SCOPED_TRACE(testing::Message() << "ワープ item " << int(k.item) << " @" << k.version << " m1 " << int(k.m1));
    // ワープ is kind 20 among flow commands and kind 5 among item commands, so these rows reach the
    // same rule through both tables.
    cFlowCmd cmd = LoadCmd(k.version, CmdBytes{.itemCmd = k.item, .kind = uint8_t(k.item ? 5 : 20),
                                               .move = EdMoveBody(k.version, {.m1 = k.m1})});
    ASSERT_TRUE(cmd.m_pMove);
    EXPECT_EQ(cmd.m_pMove->m1, k.loaded);
  }
}

// A command stored without the record a rule edits loads without one: the
// rule passes over it rather than touching a record that is not there.
TEST(stage_FlowUpgrade, RulesPassOverMissingRecords) {
  RecordTestEnv env;
  struct Case {
    int32_t version;
    uint8_t item;
    uint8_t kind;
  } cases[] = {{219, 0, 11}, {100, 0, 11}, {513, 0, 5}, {100, 0, 5}, {766, 0, 20}, {766, 1, 5}};
  // Each rule is tried at its last old version and at a much older one. The record is therefore
  // absent both when the rule is reached directly and when it is reached after the earlier steps.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "item " << int(k.item) << " kind " << int(k.kind) << " @" << k.version);
    // No move, shot or condList is given, so the bytes hold none of these records.
    cFlowCmd cmd = LoadCmd(k.version, CmdBytes{.itemCmd = k.item, .kind = k.kind});
    EXPECT_FALSE(cmd.m_pMove);
    EXPECT_FALSE(cmd.m_pShot);
    EXPECT_FALSE(cmd.m_pCondList);
  }
}

// フローの操作 got its condition list at 764; older commands get an empty one.
TEST(stage_FlowUpgrade, FlowOperationGetsAConditionListBefore764) {
  RecordTestEnv env;
  {
    // Below 764, kind 16 gets a new list even though none was stored. The new list has both counts
    // at 0 and no conditions.
    cFlowCmd cmd = LoadCmd(763, CmdBytes{.kind = 16, .params = {1, 2, 3, 0}});
    ASSERT_TRUE(cmd.m_pCondList);
    EXPECT_EQ(cmd.m_pCondList->m_l1, 0);
    EXPECT_EQ(cmd.m_pCondList->m_l2, 0);
    EXPECT_TRUE(cmd.m_pCondList->m_vCond.empty());
  }
  {
    // At 764 a missing list is not created. Whether a list is made depends on the version as well
    // as the kind.
    cFlowCmd cmd = LoadCmd(764, CmdBytes{.kind = 16, .params = {1, 2, 3, 0}});
    EXPECT_FALSE(cmd.m_pCondList);
  }
  {
    // A stored list keeps its own m_l1 and m_l2 values.
    cFlowCmd cmd = LoadCmd(764, CmdBytes{.kind = 16, .condList = CondListBody(764, 1, 2, {}), .params = {1, 2, 3, 0}});
    ASSERT_TRUE(cmd.m_pCondList);
    EXPECT_EQ(cmd.m_pCondList->m_l1, 1);
    EXPECT_EQ(cmd.m_pCondList->m_l2, 2);
  }
  {
    SCOPED_TRACE("item フローの変更");
    // Under the j + 15 rule, item kind 1 would take the rules of flow kind 16, yet it gets no
    // list.
    cFlowCmd cmd = LoadCmd(763, CmdBytes{.itemCmd = 1, .kind = 1, .params = {1, 2}});
    EXPECT_FALSE(cmd.m_pCondList);
  }
  {
    SCOPED_TRACE("the conditions of a list at 766 are converted too");
    // A c1 of 4 is ステータス条件. At 766 its c5 goes from 2 to 5 and its c11 from 3 to 6, the same owner
    // step that flow conditions take. So the conditions inside a command's list pass through the
    // condition rules as well.
    CondBytes c{.c1 = 4, .c5 = 2, .c11 = 3};
    cFlowCmd cmd = LoadCmd(766, CmdBytes{.kind = 16, .condList = CondListBody(766, 0, 0, {CondBody(766, c)}),
                                         .params = {1, 2, 3, 0}});
    ASSERT_TRUE(cmd.m_pCondList);
    ASSERT_EQ(cmd.m_pCondList->m_vCond.size(), 1u);
    EXPECT_EQ(cmd.m_pCondList->m_vCond[0].m_c5, 5);
    EXPECT_EQ(cmd.m_pCondList->m_vCond[0].m_c11, 6);
  }
}

// A command loaded again from an older file keeps no condition list from
// the load before: files before 764 store none.
TEST(stage_FlowUpgrade, ReloadFromAFileBefore764DropsTheOldList) {
  RecordTestEnv env;
  // The same object is loaded twice, which checks that Load clears whatever an earlier load left
  // behind.
  cFlowCmd cmd;
  LoadAt(cmd, 833, CmdBody(833, CmdBytes{.kind = 18, .condList = CondListBody(833, 1, 1, {}), .params = {3}}));
  ASSERT_TRUE(cmd.m_pCondList);
  // Kind 18 at 763 stores no list and gets none created, so the list from the load at 833 must be
  // gone afterward.
  LoadAt(cmd, 763, CmdBody(763, CmdBytes{.kind = 18, .params = {3}}));
  EXPECT_FALSE(cmd.m_pCondList);
}

// Compares the 17 fields one by one, so a failure names the field that differs. The old1 and old2
// values that CondBytes can carry are not compared.
void ExpectCond(const cCond& c, const CondBytes& e) {
  EXPECT_EQ(c.m_c1, e.c1);
  EXPECT_EQ(c.m_c2, e.c2);
  EXPECT_EQ(c.m_c3, e.c3);
  EXPECT_EQ(c.m_c4, e.c4);
  EXPECT_EQ(c.m_c5, e.c5);
  EXPECT_EQ(c.m_c6, e.c6);
  EXPECT_EQ(c.m_c7, e.c7);
  EXPECT_EQ(c.m_c8, e.c8);
  EXPECT_EQ(c.m_c9, e.c9);
  EXPECT_EQ(c.m_c10, e.c10);
  EXPECT_EQ(c.m_c11, e.c11);
  EXPECT_EQ(c.m_c12, e.c12);
  EXPECT_EQ(c.m_c13, e.c13);
  EXPECT_EQ(c.m_c14, e.c14);
  EXPECT_EQ(c.m_c15, e.c15);
  EXPECT_EQ(c.m_c16, e.c16);
  EXPECT_EQ(c.m_c17, e.c17);
}

// Each row loads one condition on one side of a step. At 159, kind 5 becomes 7, with c7 cleared
// and c10 and c11 set to 1. At 160, kind 6 with a c6 of 2 turns c15 from 0 to 1 and from 3 to 2.
// At 167, with a c10 of 2, c6 goes from 10 to 12 over two steps and c12 from 5 to 6 in one.
TEST(stage_FlowUpgrade, ConditionsOnBothSidesOfEachStep) {
  RecordTestEnv env;
  struct Case {
    const char* what;
    int32_t version;
    CondBytes stored;
    CondBytes expected;
  } cases[] = {
      {"kind 5 becomes 距離条件", 159, {.c1 = 5, .c2 = 9, .c7 = 4, .c10 = 5, .c11 = 6, .c15 = 1},
       {.c1 = 7, .c2 = 9, .c7 = 0, .c10 = 1, .c11 = 1, .c15 = 1}},
      {"kind 4 stays", 159, {.c1 = 4, .c6 = 3}, {.c1 = 4, .c6 = 3}},
      {"a negative kind stays", 159, {.c1 = 0xFF}, {.c1 = 0xFF}},
      {"ステータス条件2 as stored", 160, {.c1 = 5, .c2 = 9, .c7 = 4, .c10 = 5, .c11 = 1},
       {.c1 = 5, .c2 = 9, .c7 = 4, .c10 = 5, .c11 = 1}},
      {"ステータス条件3 of mode 2 flips its operator", 160, {.c1 = 6, .c6 = 2, .c15 = 0},
       {.c1 = 6, .c6 = 2, .c15 = 1}},
      {"ステータス条件3 flips back", 160, {.c1 = 6, .c6 = 2, .c15 = 3}, {.c1 = 6, .c6 = 2, .c15 = 2}},
      {"ステータス条件3 of another mode", 160, {.c1 = 6, .c6 = 1, .c15 = 0}, {.c1 = 6, .c6 = 1, .c15 = 0}},
      {"ステータス条件3 as stored", 161, {.c1 = 6, .c6 = 2, .c15 = 0}, {.c1 = 6, .c6 = 2, .c15 = 0}},
      {"ステータス条件 rows move at 168 and 203", 167, {.c1 = 4, .c6 = 10, .c10 = 2, .c12 = 5},
       {.c1 = 4, .c6 = 12, .c10 = 2, .c12 = 6}},
      {"ステータス条件 rows move at 203", 168, {.c1 = 4, .c6 = 10, .c10 = 2, .c12 = 5},
       {.c1 = 4, .c6 = 11, .c10 = 2, .c12 = 6}},
      {"ステータス条件 rows move at 203 (202)", 202, {.c1 = 4, .c6 = 10, .c10 = 2, .c12 = 4},
       {.c1 = 4, .c6 = 11, .c10 = 2, .c12 = 4}},
      {"ステータス条件 row 9 moves only at 203", 167, {.c1 = 4, .c6 = 9}, {.c1 = 4, .c6 = 10}},
      {"ステータス条件 rows as stored", 203, {.c1 = 4, .c6 = 10, .c10 = 2, .c12 = 5},
       {.c1 = 4, .c6 = 10, .c10 = 2, .c12 = 5}},
      {"ステータス条件 of a variable", 202, {.c1 = 4, .c5 = 2, .c6 = 10, .c10 = 2, .c11 = 2, .c12 = 10},
       {.c1 = 4, .c5 = 5, .c6 = 10, .c10 = 2, .c11 = 5, .c12 = 10}},
      {"ステータス条件 of another row set", 167, {.c1 = 4, .c6 = 10, .c7 = 1, .c10 = 1, .c12 = 10},
       {.c1 = 4, .c6 = 10, .c7 = 1, .c10 = 1, .c12 = 10}},
      {"ステータス条件2 row moves", 209, {.c1 = 5, .c6 = 6}, {.c1 = 5, .c6 = 7}},
      {"ステータス条件2 row below", 209, {.c1 = 5, .c6 = 5}, {.c1 = 5, .c6 = 5}},
      {"ステータス条件2 of a variable", 209, {.c1 = 5, .c5 = 2, .c6 = 6}, {.c1 = 5, .c5 = 5, .c6 = 6}},
      {"ステータス条件2 row as stored", 210, {.c1 = 5, .c6 = 6}, {.c1 = 5, .c6 = 6}},
      {"距離条件 c5, c7, c10, c11 set", 656, {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6},
       {.c1 = 7, .c5 = 0, .c7 = 0, .c10 = 1, .c11 = 1}},
      {"距離条件 c7, c10, c11 set", 657, {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6},
       {.c1 = 7, .c5 = 3, .c7 = 0, .c10 = 1, .c11 = 1}},
      {"距離条件 c7, c10, c11 set (744)", 744, {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6},
       {.c1 = 7, .c5 = 3, .c7 = 0, .c10 = 1, .c11 = 1}},
      {"距離条件 c10, c11 set", 745, {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6},
       {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 1, .c11 = 1}},
      {"距離条件 as stored", 746, {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6},
       {.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6}},
      {"ステータス条件 owners move", 766, {.c1 = 4, .c5 = 2, .c11 = 3}, {.c1 = 4, .c5 = 5, .c11 = 6}},
      {"ステータス条件2 owners move", 766, {.c1 = 5, .c5 = 4, .c11 = 1}, {.c1 = 5, .c5 = 7, .c11 = 1}},
      {"ステータス条件3 owners stay", 766, {.c1 = 6, .c5 = 2, .c11 = 3}, {.c1 = 6, .c5 = 2, .c11 = 3}},
      {"ステータス条件 owners as stored", 767, {.c1 = 4, .c5 = 2, .c11 = 3}, {.c1 = 4, .c5 = 2, .c11 = 3}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.what << " @" << k.version);
    // A fresh condition per row, so no field carries over from the row before.
    cCond cond;
    // The stored fields are written in the layout of the row's own version.
    LoadAt(cond, k.version, CondBody(k.version, k.stored));
    ExpectCond(cond, k.expected);
  }
}

// Below 163 the flag index drops to 0 for every trigger shown except 0. The trigger 0xF0 keeps its
// number but still loses its flag. Trigger 10 at 131 becomes 12, and 5 at 163 becomes 7. Up to
// 761, triggers 18 and 19 become 21 and 22, while 17 stays.
TEST(stage_FlowUpgrade, TriggersOnBothSidesOfEachStep) {
  RecordTestEnv env;
  struct Case {
    int32_t version;
    uint8_t trigger;
    uint8_t flagIndex;
    uint8_t triggerAfter;
    uint8_t flagAfter;
  } cases[] = {
      {131, 11, 5, 14, 0},   // 12 at 131, then 14 below 164
      {131, 10, 5, 12, 0},
      {131, 0, 5, 0, 5},     // the flag of a flow that always runs stays
      {132, 11, 5, 13, 0},
      {162, 4, 5, 4, 0},
      {163, 4, 5, 4, 5},
      {163, 5, 5, 7, 5},
      {164, 5, 5, 5, 5},
      {164, 18, 0, 21, 0},
      {761, 17, 0, 17, 0},
      {761, 18, 0, 21, 0},
      {761, 19, 0, 22, 0},
      {762, 18, 0, 18, 0},
      {100, 0xF0, 5, 0xF0, 0},  // negative as a signed byte: not moved
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "trigger " << int(k.trigger) << " @" << k.version);
    cFlow flow;
    // Only the flag index and the trigger are set; every other field keeps the default of
    // FlowBytes.
    LoadAt(flow, k.version, FlowBody(k.version, FlowBytes{.flagIndex = k.flagIndex, .trigger = k.trigger}));
    // Cast to int so a mismatch prints as a number rather than as a byte character.
    EXPECT_EQ(int(flow.m_nTrigger), int(k.triggerAfter));
    EXPECT_EQ(int(flow.m_nFlagIndex), int(k.flagAfter));
  }
}

// A flow of version 100 holding every kind of record the rules touch, with a
// nested sub-flow, and a list of item commands: everything passes through
// every later step.
TEST(stage_FlowUpgrade, VeryOldFileGoesThroughEveryStep) {
  RecordTestEnv env;
  constexpr int32_t v = 100;
  // The sub-flow sits inside the フローの操作 command and must pass through the same flow rules as the
  // outer flow.
  const std::string subFlow =
      FlowBody(v, FlowBytes{.flagIndex = 2, .trigger = 5, .cmds = {CmdBody(v, CmdBytes{.kind = 24, .params = {0, 1}})}});
  FlowBytes f;
  f.group = 2;
  f.flagIndex = 3;
  f.trigger = 11;
  f.keyGap = 3;
  // The first condition also carries old1 and old2 in the old layout. Reading them must not shift
  // any of the bytes that follow.
  f.conds = {CondBody(v, {.c1 = 5, .c2 = 9, .c15 = 1, .c16 = 4, .c17 = 2, .old1 = 7, .old2 = 8}),
             CondBody(v, {.c1 = 4, .c2 = -3, .c15 = 2})};
  f.keyConds = {KeyCondBody(KeyCondBytes{.k2 = 1, .k3 = 5})};
  // The flow's commands, each marked with its name as stored at 100.
  f.cmds = {
      CmdBody(v, {.kind = 21, .params = Seq(1, 14)}),                                   // ターゲットの設定
      CmdBody(v, {.kind = 19, .params = Cat({7}, Seq(1, 13))}),                         // メッセージ
      CmdBody(v, {.kind = 30, .params = {4, 5}}),                                       // 画面エフェクトの実行
      CmdBody(v, {.kind = 37, .params = {1, 12}}),                                      // アレンジ
      CmdBody(v, {.kind = 35, .params = {3}}),                                          // BGMの再生
      CmdBody(v, {.kind = 22, .params = {0, 0, 0, 1, 10, 0, 2, 0, 0, 0, 0, 0, 1, 12}}),  // ステータスの操作
      CmdBody(v, {.kind = 23, .params = {1, 6}}),                                       // ステータスの操作2
      CmdBody(v, {.kind = 25, .params = {3, 118}}),                                     // グラフィックの変更
      CmdBody(v, {.kind = 11, .shot = EdShotBody(v, {.s20 = 40})}),                     // ショット
      CmdBody(v, {.kind = 5, .move = EdMoveBody(v, {.m3 = 7, .m4 = 8})}),               // 突撃移動
      CmdBody(v, {.kind = 20, .move = EdMoveBody(v, {.m1 = 3})}),                       // ワープ
      CmdBody(v, {.kind = 16, .subFlows = {subFlow}, .params = {1, 2, 3}}),             // フローの操作
      CmdBody(v, {.kind = 9, .params = {5}}),                                           // 向き変更
      CmdBody(v, {.kind = 17, .params = {2}}),                                          // ステージクリア
      CmdBody(v, {.kind = 31, .params = Seq(1, 14)}),                                   // ピクチャーの表示
      CmdBody(v, {.kind = 29, .params = {9}}),                                          // キャラエフェクトの実行
      CmdBody(v, {.kind = 38, .params = {4, 5}}),                                       // ループ
  };
  // The item commands, numbered by the item table rather than the flow table.
  const std::vector<std::string> items = {
      CmdBody(v, {.itemCmd = 1, .kind = 4, .params = {0}}),                          // メッセージ
      CmdBody(v, {.itemCmd = 1, .kind = 1, .params = {1, 2}}),                       // フローの変更
      CmdBody(v, {.itemCmd = 1, .kind = 20, .params = {3}}),                         // BGMの再生
      CmdBody(v, {.itemCmd = 1, .kind = 22, .params = {0, 2}}),                      // アレンジ
      CmdBody(v, {.itemCmd = 1, .kind = 5, .move = EdMoveBody(v, {.m1 = 2})}),       // ワープ
      CmdBody(v, {.itemCmd = 1, .kind = 8, .params = {2, 6}}),                       // ステータスの操作2
  };
  // The item list follows the flow in the same file. The flow must read exactly its own bytes, or
  // the list would start at the wrong place.
  const std::string bytes = FlowBody(v, f) + q4test::ListOf(items);

  cDataFile* file = OpenDataBytesRead(RecordFile(v, bytes), "old.stg4");
  ASSERT_NE(file, nullptr);
  cFlow flow;
  // Records are loaded in the order of the bytes: the flow first, then the list.
  flow.Load(file);
  std::vector<cFlowCmd> itemCmds;
  // Reads the list that ListOf wrote after the flow.
  LoadFlowCmdList(itemCmds, file);
  EXPECT_FALSE(file->Damaged());
  EXPECT_EQ(file->Remaining(), 0u);
  CloseDataFile(file);

  EXPECT_EQ(flow.m_nGroup, 2);
  // Trigger 11 at 100 reaches 14, as in the trigger table at 131. The flag is cleared because the
  // trigger is not 0.
  EXPECT_EQ(flow.m_nTrigger, 14);
  EXPECT_EQ(flow.m_nFlagIndex, 0);
  EXPECT_EQ(flow.m_nKeyGap, 3);
  ASSERT_EQ(flow.m_vCond.size(), 2u);
  // The distance rule turns c1 from 5 into 7 and sets c10 and c11 to 1, while c16 and c17 keep
  // their values.
  ExpectCond(flow.m_vCond[0], {.c1 = 7, .c2 = 9, .c10 = 1, .c11 = 1, .c15 = 1, .c16 = 4, .c17 = 2});
  ExpectCond(flow.m_vCond[1], {.c1 = 4, .c2 = -3, .c15 = 2});
  ASSERT_EQ(flow.m_vKeyCond.size(), 1u);
  // The key condition's k3 survives every step unchanged.
  EXPECT_EQ(flow.m_vKeyCond[0].m_k3, 5);

  struct Want {
    uint8_t kind;
    Params params;
  } const want[] = {
      {21, {0, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 0, 1, 12, 13, 0}},
      {19, {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 1, 0, 1, 0}},
      {31, {4, 0, 5}},
      {38, {11, 19, 0, 0, 0}},
      {36, {3, 1}},
      {22, {0, 0, 0, 1, 12, 0, 2, 0, 0, 0, 0, 0, 1, 14, 0, 0, 0, 0}},
      {23, {1, 7, 0, 0, 0}},
      {26, {3, 119, 0}},
      {11, {}},
      {5, {}},
      {20, {}},
      {16, {1, 2, 3, 0}},
      {9, {11}},
      {17, {3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {32, {1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 0, 0, 0, 0}},
      {30, {9, 0, 0}},
      {39, {4, 5}},
  };
  // The size is checked first, so the index loop cannot run past the loaded commands.
  ASSERT_EQ(flow.m_vCmd.size(), std::size(want));
  // For example, アレンジ {1, 12} ends as {11, 19, 0, 0, 0}: p[0] becomes 11 and row 12 moves to 19,
  // as in the before-727 table. 向き変更 {5} becomes {11} by the +6 step at 766 that also takes 4 to
  // 10. ループ 38 becomes 39 at 733.
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int(flow.m_vCmd[i].m_nKind), int(want[i].kind));
    EXPECT_EQ(flow.m_vCmd[i].m_vParam, want[i].params);
  }
  // Indexes 8 to 11 follow the order of f.cmds.
  const cFlowCmd& shot = flow.m_vCmd[8];
  ASSERT_TRUE(shot.m_pShot);
  // s20 goes from 40 to 41 by the step below 220.
  EXPECT_EQ(shot.m_pShot->s20, 41);
  const cFlowCmd& rush = flow.m_vCmd[9];
  ASSERT_TRUE(rush.m_pMove);
  EXPECT_EQ(rush.m_pMove->m3, 0);
  EXPECT_EQ(rush.m_pMove->m4, 0);
  EXPECT_EQ(rush.m_pMove->m5, 1);  // cleared below 158, then set for the rush
  const cFlowCmd& warp = flow.m_vCmd[10];
  ASSERT_TRUE(warp.m_pMove);
  // m1 goes from 3 to 6 at 766, the same step that the ワープ table shows.
  EXPECT_EQ(warp.m_pMove->m1, 6);
  const cFlowCmd& op = flow.m_vCmd[11];
  ASSERT_TRUE(op.m_pCondList);
  // op's list was created below 764 with zeros and no conditions.
  EXPECT_EQ(op.m_pCondList->m_l1, 0);
  EXPECT_TRUE(op.m_pCondList->m_vCond.empty());
  // Only op is given a created list; every other command loaded from 100 must have none.
  for (size_t i = 0; i < flow.m_vCmd.size(); ++i)
    if (i != 11) {
      EXPECT_FALSE(flow.m_vCmd[i].m_pCondList) << i;
    }
  ASSERT_EQ(op.m_vSubFlow.size(), 1u);
  const cFlow& sub = op.m_vSubFlow[0];
  // The trigger goes from 5 to 7, as in the row at 163, and the flag of 2 is cleared.
  EXPECT_EQ(sub.m_nTrigger, 7);
  EXPECT_EQ(sub.m_nFlagIndex, 0);
  ASSERT_EQ(sub.m_vCmd.size(), 1u);
  // Kind 24 becomes 25 at 733.
  EXPECT_EQ(sub.m_vCmd[0].m_nKind, 25);
  EXPECT_EQ(sub.m_vCmd[0].m_vParam, (Params{0, 1}));

  // For example, item BGMの再生 goes from kind 20 to 21 and gets its loop switch. Item ステータスの操作2 {2,
  // 6} has its owner 2 moved to 5 at 767, while row 6 stays because p[0] is not 1.
  const Want wantItems[] = {
      {4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0}},
      {1, {1, 2}},
      {21, {3, 1}},
      {23, {11, 5, 0, 0, 0}},
      {5, {}},
      {8, {5, 6, 0, 0, 0}},
  };
  ASSERT_EQ(itemCmds.size(), std::size(wantItems));
  for (size_t i = 0; i < std::size(wantItems); ++i) {
    SCOPED_TRACE(testing::Message() << "item " << i);
    EXPECT_EQ(itemCmds[i].m_bItemCmd, 1);
    EXPECT_EQ(int(itemCmds[i].m_nKind), int(wantItems[i].kind));
    EXPECT_EQ(itemCmds[i].m_vParam, wantItems[i].params);
    EXPECT_FALSE(itemCmds[i].m_pCondList);
  }
  // The item ワープ goes from m1 2 to 5 at 766.
  ASSERT_TRUE(itemCmds[4].m_pMove);
  EXPECT_EQ(itemCmds[4].m_pMove->m1, 5);
}

// A file of the current version holds values that every rule would change
// in an older one; none of them moves.
TEST(stage_FlowUpgrade, CurrentVersionIsLeftAlone) {
  RecordTestEnv env;
  constexpr int32_t v = 833;
  // An owner of 2 with rows 10 and 12 is a case that moves at both 203 and 767 in older files.
  const Params status = {0, 0, 0, 2, 10, 0, 2, 0, 0, 0, 0, 0, 2, 12, 0, 0, 0, 0};
  FlowBytes f;
  f.flagIndex = 5;
  f.trigger = 20;
  // cond4 has owners that would move at 766. cond6 has a c15 that would flip at 160. cond7 would
  // have c7, c10 and c11 reset before 746.
  const CondBytes cond4{.c1 = 4, .c5 = 3, .c6 = 10, .c10 = 2, .c11 = 3, .c12 = 10};
  const CondBytes cond6{.c1 = 6, .c6 = 2, .c15 = 1};
  const CondBytes cond7{.c1 = 7, .c5 = 3, .c7 = 4, .c10 = 5, .c11 = 6};
  f.conds = {CondBody(v, cond4), CondBody(v, cond6), CondBody(v, cond7)};
  // Each command holds values that moved in a row of the older tables: trigger 20, the アレンジ row
  // 11, the 向き変更 facing of 4, the destination of 2, and so on.
  f.cmds = {
      CmdBody(v, {.kind = 21, .params = Seq(1, 16)}),
      CmdBody(v, {.kind = 19, .params = Cat({3}, Seq(1, 17))}),
      CmdBody(v, {.kind = 22, .params = status}),
      CmdBody(v, {.kind = 23, .params = {2, 6, 0, 0, 0}}),
      CmdBody(v, {.kind = 26, .params = {3, 5, 0}}),
      CmdBody(v, {.kind = 38, .params = {30, 11, 0, 0, 0}}),
      CmdBody(v, {.kind = 32, .params = Seq(1, 15)}),
      CmdBody(v, {.kind = 16, .params = {1, 2, 3, 4}}),
      CmdBody(v, {.kind = 9, .params = {4}}),
      CmdBody(v, {.kind = 17, .params = {2, 0, 0, 0, 0, 0, 0, 0, 0}}),
      CmdBody(v, {.kind = 11, .shot = EdShotBody(v, {.s20 = 40})}),
      CmdBody(v, {.kind = 5, .move = EdMoveBody(v, {.m3 = 7, .m4 = 8, .m5 = 0})}),
      CmdBody(v, {.kind = 20, .move = EdMoveBody(v, {.m1 = 2})}),
      CmdBody(v, {.itemCmd = 1, .kind = 9, .params = {1, 2, 3}}),
  };
  cFlow flow;
  LoadAt(flow, v, FlowBody(v, f));
  EXPECT_EQ(flow.m_nTrigger, 20);
  EXPECT_EQ(flow.m_nFlagIndex, 5);
  ASSERT_EQ(flow.m_vCond.size(), 3u);
  ExpectCond(flow.m_vCond[0], cond4);
  ExpectCond(flow.m_vCond[1], cond6);
  ExpectCond(flow.m_vCond[2], cond7);
  struct Want {
    uint8_t kind;
    Params params;
  } const want[] = {
      {21, Seq(1, 16)}, {19, Cat({3}, Seq(1, 17))}, {22, status}, {23, {2, 6, 0, 0, 0}}, {26, {3, 5, 0}},
      {38, {30, 11, 0, 0, 0}}, {32, Seq(1, 15)}, {16, {1, 2, 3, 4}}, {9, {4}},
      {17, {2, 0, 0, 0, 0, 0, 0, 0, 0}}, {11, {}}, {5, {}}, {20, {}}, {9, {1, 2, 3}},
  };
  ASSERT_EQ(flow.m_vCmd.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int(flow.m_vCmd[i].m_nKind), int(want[i].kind));
    EXPECT_EQ(flow.m_vCmd[i].m_vParam, want[i].params);
    // At 833 a list exists only if one was stored, and none was.
    EXPECT_FALSE(flow.m_vCmd[i].m_pCondList);
  }
  // The attached records keep their values: s20 40, rush m3 7 and m5 0, and warp m1 2.
  EXPECT_EQ(flow.m_vCmd[10].m_pShot->s20, 40);
  EXPECT_EQ(flow.m_vCmd[11].m_pMove->m3, 7);
  EXPECT_EQ(flow.m_vCmd[11].m_pMove->m5, 0);
  EXPECT_EQ(flow.m_vCmd[12].m_pMove->m1, 2);
}

// The held direction key as a direction index. Keys 1..8 name their
// direction whatever the data; no key names the side faced; key 9 names the
// side faced or "前" (0) by the switch, the start mode and the version played.
TEST(stage_MapLegacyKind, KeysGiveTheirDirectionAndKeyNineDependsOnTheDataPlayed) {
  // fixed[key][facing] holds the expected result. Key 0 gives 2 when facing 0 and 3 when facing 1.
  // Keys 1 to 8 give 2, 3 and 6 to 11, whatever else is passed.
  const int32_t fixed[9][2] = {{2, 3}, {2, 2}, {3, 3}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}};
  // The loops cover both switch values, both start modes and versions on each side of 778 and 780.
  // None of these inputs may change the result for keys 0 to 8.
  for (int32_t key = 0; key <= 8; ++key)
    for (int32_t facing : {0, 1})
      for (int32_t mode : {3, kStartModeReplay})
        for (int32_t version : {777, 778, 780, 833}) {
          SCOPED_TRACE(testing::Message() << key << " " << facing << " " << mode << " " << version);
          EXPECT_EQ(MapLegacyKind(key, 0, facing, mode, version), fixed[key][facing]);
          EXPECT_EQ(MapLegacyKind(key, 1, facing, mode, version), fixed[key][facing]);
        }
  // Key 9, facing right (the side is 3): {switch, start mode, version, result}.
  struct Case {
    int32_t bSwitch, mode, version, want;
  } const cases[] = {
      {0, 3, 833, 3}, {0, 3, 777, 3}, {1, 3, 833, 0}, {1, 3, 778, 0},
      {0, kStartModeReplay, 777, 0}, {0, kStartModeReplay, 700, 0}, {1, kStartModeReplay, 777, 0},
      {0, kStartModeReplay, 778, 3}, {1, kStartModeReplay, 778, 3}, {1, kStartModeReplay, 779, 3},
      {0, kStartModeReplay, 780, 3}, {1, kStartModeReplay, 780, 0}, {1, kStartModeReplay, 833, 0},
  };
  // Outside replay, a switch of 0 gives the side faced and a switch of 1 gives 0, at every version
  // shown. In replay, 777 and below give 0 whatever the switch, 778 and 779 give the side whatever
  // the switch, and from 780 the switch decides as it does outside replay.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bSwitch << " " << c.mode << " " << c.version);
    EXPECT_EQ(MapLegacyKind(9, c.bSwitch, 1, c.mode, c.version), c.want);
    // Facing left, the side faced is 2, so each expected 3 becomes 2 while 0 stays 0.
    EXPECT_EQ(MapLegacyKind(9, c.bSwitch, 0, c.mode, c.version), c.want == 3 ? 2 : c.want);
  }
  // A key that no input gives counts as none.
  for (int32_t key : {-1, 10, 1000}) EXPECT_EQ(MapLegacyKind(key, 1, 1, 3, 833), 3) << key;
}

}  // namespace
