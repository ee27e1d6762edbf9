/*
 * Describes, for each effective command kind, the parameters an "アレンジ" change may reach: a row
 * list with the editor's label, range and a locator for the field inside a cFlowCmd. The getter
 * and setter arrays dispatch by kind to one template per kind, which finds the row, asks its
 * locator for the field's address and reads or writes it by the field's recorded type.
 * BuildCmdParamTable copies only the labels and ranges into g_CmdParamTable, and it must run
 * before any change is applied. The field types returned by GetCmdParamFieldType let the caller
 * cut a value to what the field can hold before the setter stores it.
 */
#include "stage/cmd_param_table.h"

#include <cstddef>
#include <span>
#include <type_traits>

#include "common/checked_at.h"
#include "stage/flow_records.h"
#include "stage/move_shot_records.h"

// One list per effective kind, indexed by kind and filled by BuildCmdParamTable. It stays empty
// until then, and ApplyCmdParamChange does nothing for a kind while the table is not longer than
// that kind.
std::vector<std::vector<cParamInfo>> g_CmdParamTable;

namespace {

// Where a row's field lies in a command: `at` gives its address, or null when
// the command lacks the movement record, the shot record or the parameter
// that holds it (a command may be stored without them).
struct FieldRef {
  // How the bytes at the address are read and written. It may differ from the member's declared
  // type: CPF_I8 reads a uint8_t member as signed.
  eCmdParamField type;
  // A plain function pointer, so that rows can be constexpr. It takes a non-const command because
  // the setter writes through the same address.
  void* (*at)(cFlowCmd& cmd);
};

// nMin and nMax are the editor's range, not the field's: the formation and trajectory rows allow
// up to INT32_MAX but sit in 16-bit elements, so a caller also bounds by the field type.
struct RowDef {
  const char* label;
  int32_t nMin;
  int32_t nMax;
  FieldRef field;
};

// Maps a member's type to its field kind. Only uint8_t, int16_t and int32_t are mapped; signed
// bytes are declared through ShotSignedField instead.
template <class T>
constexpr eCmdParamField FieldTypeOf() {
  if constexpr (std::is_same_v<T, uint8_t>) return CPF_U8;
  if constexpr (std::is_same_v<T, int16_t>) return CPF_I16;
  if constexpr (std::is_same_v<T, int32_t>) return CPF_I32;
}

// Declared only and never defined. It is used inside decltype to recover T from a pointer to
// member, e.g. int16_t from &cEdMove::m8 if that member is int16_t.
template <class Record, class T>
T MemberTypeOf(T Record::*);

// Null when the command was stored without a movement record. The getter then reports the field as
// not held, and the change is dropped.
template <auto Member>
void* MoveAt(cFlowCmd& cmd) {
  return cmd.m_pMove ? &((*cmd.m_pMove).*Member) : nullptr;
}
template <auto Member>
void* ShotAt(cFlowCmd& cmd) {
  return cmd.m_pShot ? &((*cmd.m_pShot).*Member) : nullptr;
}
// Element N of an array member of the shot record, null without a shot record.
template <auto Member, int N>
void* ShotElemAt(cFlowCmd& cmd) {
  return cmd.m_pShot ? &((*cmd.m_pShot).*Member)[N] : nullptr;
}
// Null when the parameter vector is too short. For example, ParamField<13> on a five-element
// vector gives null rather than reading past its end.
template <int N>
void* ParamAt(cFlowCmd& cmd) {
  return size_t(N) < cmd.m_vParam.size() ? &cmd.m_vParam[N] : nullptr;
}

// The field type follows the member's declared type, so retyping a member in cEdMove changes how
// its rows are read and written.
template <auto Member>
constexpr FieldRef MoveField() {
  return {FieldTypeOf<decltype(MemberTypeOf(Member))>(), &MoveAt<Member>};
}
template <auto Member>
constexpr FieldRef ShotField() {
  return {FieldTypeOf<decltype(MemberTypeOf(Member))>(), &ShotAt<Member>};
}
// An 8-bit shot member whose range goes below zero: stored as a signed byte.
template <auto Member>
constexpr FieldRef ShotSignedField() {
  // Only a uint8_t member may be reinterpreted as signed; the setter stores CPF_I8 through a
  // uint8_t pointer.
  static_assert(std::is_same_v<decltype(MemberTypeOf(Member)), uint8_t>);
  return {CPF_I8, &ShotAt<Member>};
}
// One element of a three-element 16-bit shot member.
template <auto Member, int N>
constexpr FieldRef ShotElemField() {
  // The element members s3 and s29 are reached with three elements, so N must stay within 0..2.
  static_assert(N >= 0 && N < 3);
  return {CPF_I16, &ShotElemAt<Member, N>};
}
template <int N>
constexpr FieldRef ParamField() {
  // Entries of m_vParam are int32_t, so parameter rows use the full 32-bit store.
  return {CPF_I32, &ParamAt<N>};
}

// The rows of each kind in the editor's order: label, range and the field
// they reach. Labels are the editor's own, "分身値よる増加存在時間" included.
// "消滅値" and "衝撃" are signed bytes in members of 8 bits, as the running
// attack reads them (stage/shot_fields.h): read back as signed so that a
// negative value keeps its sign.

// 2 直線移動, and 5 突撃移動 with the same rows
constexpr RowDef kRows2[] = {
    {"目標X(bl)", -640, 640, MoveField<&cEdMove::m8>()},
    {"目標X(dot)", -640, 640, MoveField<&cEdMove::m10>()},
    {"目標Y(bl)", -640, 640, MoveField<&cEdMove::m9>()},
    {"目標Y(dot)", -640, 640, MoveField<&cEdMove::m11>()},
    {"角度", -7200, 7200, MoveField<&cEdMove::m3>()},
    {"分身値による増加角度", -7200, 7200, MoveField<&cEdMove::m4>()},
};

// 6 誘導移動
constexpr RowDef kRows6[] = {
    {"誘導性能の悪さ", 0, 10, MoveField<&cEdMove::m27>()},
    {"分身値による増加誘導性能の悪さ", 0, 10, MoveField<&cEdMove::m28>()},
    {"目標X(bl)", -640, 640, MoveField<&cEdMove::m8>()},
    {"目標X(dot)", -640, 640, MoveField<&cEdMove::m10>()},
    {"目標Y(bl)", -640, 640, MoveField<&cEdMove::m9>()},
    {"目標Y(dot)", -640, 640, MoveField<&cEdMove::m11>()},
};

// 11 ショット
constexpr RowDef kRows11[] = {
    {"グラフィック", 1, 120, ShotField<&cEdShot::s20>()},
    {"Z座標", 0, 7, ShotField<&cEdShot::s21>()},
    {"フォーメーション固有1", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 0>()},
    {"フォーメーション固有2", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 1>()},
    {"フォーメーション固有3", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 2>()},
    {"発射数", 1, 127, ShotField<&cEdShot::s1>()},
    {"発射数に対する分身数", 0, 20, ShotField<&cEdShot::s13>()},
    {"角度のズレ", -7200, 7200, ShotField<&cEdShot::s8>()},
    {"分身値による角度のズレ", -7200, 7200, ShotField<&cEdShot::s9>()},
    {"分散角度", 0, 180, ShotField<&cEdShot::s11>()},
    {"発射位置のズレX(dot)", -640, 640, ShotField<&cEdShot::s14>()},
    {"分身値による発射位置のズレX(dot)", -640, 640, ShotField<&cEdShot::s15>()},
    {"発射位置のズレY(dot)", -640, 640, ShotField<&cEdShot::s16>()},
    {"分身値による発射位置のズレY(dot)", -640, 640, ShotField<&cEdShot::s17>()},
    {"勢力", 0, 7, ShotField<&cEdShot::s24>()},
    {"移動タイプ固有1", 0, INT32_MAX, ShotElemField<&cEdShot::s29, 0>()},
    {"移動タイプ固有2", 0, INT32_MAX, ShotElemField<&cEdShot::s29, 1>()},
    {"移動タイプ固有3", 0, INT32_MAX, ShotElemField<&cEdShot::s29, 2>()},
    {"速度", -200, 200, ShotField<&cEdShot::s32>()},
    {"分身値による増加速度", -200, 200, ShotField<&cEdShot::s33>()},
    {"加速度", -200, 200, ShotField<&cEdShot::s35>()},
    {"分身値による増加加速度", -200, 200, ShotField<&cEdShot::s36>()},
    {"飛距離(hbl)", 0, 64, ShotField<&cEdShot::s37>()},
    {"分身値による増加飛距離", -40, 40, ShotField<&cEdShot::s39>()},
    {"存在時間(1/10s)", 1, 999, ShotField<&cEdShot::s42>()},
    {"分身値よる増加存在時間", -99, 99, ShotField<&cEdShot::s43>()},
    {"消滅値", 1, 9, ShotSignedField<&cEdShot::s48>()},
    {"威力", -999999, 999999, ShotField<&cEdShot::s49>()},
    {"衝撃", -20, 20, ShotSignedField<&cEdShot::s51>()},
};

// 12 ソード
constexpr RowDef kRows12[] = {
    {"勢力", 0, 7, ShotField<&cEdShot::s24>()},
    {"Z座標", 0, 7, ShotField<&cEdShot::s21>()},
    {"威力", -999999, 999999, ShotField<&cEdShot::s49>()},
    {"衝撃", -20, 20, ShotSignedField<&cEdShot::s51>()},
};

// The rows that end every summon's list: the formation's three parameters,
// the count and the offset of the place.
#define Q4_SUMMON_ROWS                                                         \
  {"フォーメーション固有1", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 0>()}, \
  {"フォーメーション固有2", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 1>()}, \
  {"フォーメーション固有3", 0, INT32_MAX, ShotElemField<&cEdShot::s3, 2>()}, \
  {"数", 1, 127, ShotField<&cEdShot::s1>()},                                  \
  {"召喚位置のズレX(dot)", -640, 640, ShotField<&cEdShot::s14>()},           \
  {"召喚位置のズレY(dot)", -640, 640, ShotField<&cEdShot::s16>()}

// 13 ブロック召喚
constexpr RowDef kRows13[] = {
    Q4_SUMMON_ROWS,
};

// 14 キャラ召喚
constexpr RowDef kRows14[] = {
    {"存在時間(1/10s)", 1, 9999, ShotField<&cEdShot::s37>()},
    {"勢力", 0, 7, ShotField<&cEdShot::s24>()},
    Q4_SUMMON_ROWS,
};

// 15 アイテム召喚
constexpr RowDef kRows15[] = {
    {"存在時間(1/10s)", 1, 9999, ShotField<&cEdShot::s37>()},
    Q4_SUMMON_ROWS,
};
#undef Q4_SUMMON_ROWS

// 17 ステージクリア
constexpr RowDef kRows17[] = {
    {"次のステージの番号", 1, 99, ParamField<1>()},
    {"次のステージの初期位置X(bl)", 0, 999, ParamField<6>()},
    {"次のステージの初期位置Y(bl)", 0, 999, ParamField<7>()},
    {"クリア後のワールドマップの位置X", 0, 999, ParamField<3>()},
    {"クリア後のワールドマップの位置Y", 0, 999, ParamField<4>()},
};

// 19 メッセージ
constexpr RowDef kRows19[] = {
    {"メッセージID", 0, 999, ParamField<13>()},
    {"座標X(bl)", 0, 20, ParamField<1>()},
    {"座標Y(bl)", 0, 15, ParamField<2>()},
    {"表示位置のズレX(dot)", -999, 999, ParamField<3>()},
    {"表示位置のズレY(dot)", -999, 999, ParamField<4>()},
};

// 20 ワープ
constexpr RowDef kRows20[] = {
    {"距離(hbl)", 0, 64, MoveField<&cEdMove::m24>()},
    {"分身値による増加距離(hbl)", -40, 40, MoveField<&cEdMove::m25>()},
    {"目標X(bl)", -640, 640, MoveField<&cEdMove::m8>()},
    {"目標Y(bl)", -640, 640, MoveField<&cEdMove::m9>()},
    {"目標Xのズレ(dot)", -640, 640, MoveField<&cEdMove::m10>()},
    {"目標Yのズレ(dot)", -640, 640, MoveField<&cEdMove::m11>()},
};

// 21 ターゲットの設定
constexpr RowDef kRows21[] = {
    {"対象勢力", 0, 7, ParamField<2>()},
    {"対象キャラID", 0, 99, ParamField<10>()},
    {"キャラ変数と比較する数値", -999999, 999999, ParamField<13>()},
};

// 22 ステータスの操作
constexpr RowDef kRows22[] = {
    {"乱数の最小値", -999999, 999999, ParamField<8>()},
    {"乱数の最大値", -999999, 999999, ParamField<9>()},
};

// 24 消滅
constexpr RowDef kRows24[] = {
    {"対象勢力", 0, 7, ParamField<1>()},
};

// 26 グラフィックの変更
constexpr RowDef kRows26[] = {
    {"グラフィック", 1, 119, ParamField<1>()},
    {"ズレ", -999, 999, ParamField<2>()},
};

// 29 エフェクトの実行
constexpr RowDef kRows29[] = {
    {"座標X(bl)", 0, 511, ParamField<2>()},
    {"座標Y(bl)", 0, 511, ParamField<3>()},
    {"表示位置のズレX(dot)", -999, 999, ParamField<4>()},
    {"表示位置のズレY(dot)", -999, 999, ParamField<5>()},
    {"表示倍率(%)", 1, 1000, ParamField<6>()},
};

// 32 ピクチャーの表示
constexpr RowDef kRows32[] = {
    {"ピクチャーID", 0, 999, ParamField<13>()},
    {"座標X(bl)", 0, 511, ParamField<2>()},
    {"座標Y(bl)", 0, 511, ParamField<3>()},
    {"表示位置のズレX(dot)", -999, 999, ParamField<4>()},
    {"表示位置のズレY(dot)", -999, 999, ParamField<5>()},
    {"表示倍率(%)", 1, 1000, ParamField<7>()},
};

// 33 画面の色を変更
constexpr RowDef kRows33[] = {
    {"R", 0, 255, ParamField<0>()},
    {"G", 0, 255, ParamField<1>()},
    {"B", 0, 255, ParamField<2>()},
    {"%", 0, 100, ParamField<3>()},
};

// 34 背景の変更
constexpr RowDef kRows34[] = {
    {"背景番号", 1, 8, ParamField<0>()},
};

// The rows of each kind, index = effective kind.
constexpr std::span<const RowDef> kKindRows[kFlowCmdKindCount] = {
    {}, {}, kRows2, {}, {}, kRows2, kRows6, {}, {}, {},                    // 0..9
    {}, kRows11, kRows12, kRows13, kRows14, kRows15, {}, kRows17, {}, kRows19,  // 10..19
    kRows20, kRows21, kRows22, {}, kRows24, {}, kRows26, {}, {}, kRows29,  // 20..29
    {}, {}, kRows32, kRows33, kRows34, {}, {}, {}, {}, {},                 // 30..39
};

// Null for a kind outside 0..kFlowCmdKindCount-1, for a negative row, or for a row past the kind's
// list. Kinds with an empty list, such as 3, 4 and 7, always give null.
const RowDef* FindRow(int32_t kind, int32_t row) {
  if (kind < 0 || kind >= kFlowCmdKindCount) return nullptr;
  const std::span<const RowDef> rows = kKindRows[kind];
  if (row < 0 || size_t(row) >= rows.size()) return nullptr;
  return &rows[size_t(row)];
}

// Returns false when the kind has no such row or the command lacks the record or parameter holding
// the field; ApplyCmdParamChange then leaves the command unchanged. Widening follows the field
// type: a 消滅値 byte 0xFF reads as -1 under CPF_I8, where CPF_U8 would give 255.
template <int Kind>
bool GetKindParam(int32_t& value, int32_t row, const cFlowCmd& cmd) {
  const RowDef* def = FindRow(Kind, row);
  if (!def) return false;
  // Reading only: the address is not written through.
  const void* field = def->field.at(const_cast<cFlowCmd&>(cmd));
  if (!field) return false;
  switch (def->field.type) {
    case CPF_U8: value = *static_cast<const uint8_t*>(field); break;
    // Converting through int8_t sign-extends the stored byte, so a stored -20 for 衝撃 comes back as
    // -20, not 236.
    case CPF_I8: value = int8_t(*static_cast<const uint8_t*>(field)); break;
    case CPF_I16: value = *static_cast<const int16_t*>(field); break;
    case CPF_I32: value = *static_cast<const int32_t*>(field); break;
  }
  return true;
}

// Stores by truncating conversion, so the value must already lie within the field type's range.
// ApplyCmdParamChange clamps to GetFieldLimits first, which keeps, for example, 40000 from
// wrapping in an int16_t field.
template <int Kind>
void SetKindParam(int32_t value, int32_t row, cFlowCmd& cmd) {
  const RowDef* def = FindRow(Kind, row);
  if (!def) return;
  void* field = def->field.at(cmd);
  if (!field) return;
  switch (def->field.type) {
    case CPF_U8:
    // Signed and unsigned bytes share one store because the bit pattern is the same: -3 is stored
    // as 253 and read back by CPF_I8 as -3.
    case CPF_I8: *static_cast<uint8_t*>(field) = uint8_t(value); break;
    case CPF_I16: *static_cast<int16_t*>(field) = int16_t(value); break;
    case CPF_I32: *static_cast<int32_t*>(field) = value; break;
  }
}

}  // namespace

// Kinds 3 (地上折り返し移動), 4 (円移動) and 7 (画面外回避移動) are arrangeable
// by kind but have no rows: their entries reach nothing.
const CmdParamGetter g_CmdParamGet[kFlowCmdKindCount] = {
    nullptr, nullptr, GetKindParam<2>, GetKindParam<3>, GetKindParam<4>,              // 0..4
    GetKindParam<5>, GetKindParam<6>, GetKindParam<7>, nullptr, nullptr,              // 5..9
    nullptr, GetKindParam<11>, GetKindParam<12>, GetKindParam<13>, GetKindParam<14>,  // 10..14
    GetKindParam<15>, nullptr, GetKindParam<17>, nullptr, GetKindParam<19>,           // 15..19
    GetKindParam<20>, GetKindParam<21>, GetKindParam<22>, nullptr, GetKindParam<24>,  // 20..24
    nullptr, GetKindParam<26>, nullptr, nullptr, GetKindParam<29>,                    // 25..29
    nullptr, nullptr, GetKindParam<32>, GetKindParam<33>, GetKindParam<34>,           // 30..34
    nullptr, nullptr, nullptr, nullptr, nullptr,                                      // 35..39
};

// Indexed by effective kind; a null entry marks a kind that cannot be arranged.
// ApplyCmdParamChange checks only this array and then calls g_CmdParamGet for the same kind, so
// the two arrays must have their null entries at the same indices.
const CmdParamSetter g_CmdParamSet[kFlowCmdKindCount] = {
    nullptr, nullptr, SetKindParam<2>, SetKindParam<3>, SetKindParam<4>,              // 0..4
    SetKindParam<5>, SetKindParam<6>, SetKindParam<7>, nullptr, nullptr,              // 5..9
    nullptr, SetKindParam<11>, SetKindParam<12>, SetKindParam<13>, SetKindParam<14>,  // 10..14
    SetKindParam<15>, nullptr, SetKindParam<17>, nullptr, SetKindParam<19>,           // 15..19
    SetKindParam<20>, SetKindParam<21>, SetKindParam<22>, nullptr, SetKindParam<24>,  // 20..24
    nullptr, SetKindParam<26>, nullptr, nullptr, SetKindParam<29>,                    // 25..29
    nullptr, nullptr, SetKindParam<32>, SetKindParam<33>, SetKindParam<34>,           // 30..34
    nullptr, nullptr, nullptr, nullptr, nullptr,                                      // 35..39
};

// Sizes the table to kFlowCmdKindCount and each kind's list to its row count, copying label and
// range row by row. Kinds without rows get empty lists, which ApplyCmdParamChange treats as
// nothing to change. Running it again rewrites the same values.
void BuildCmdParamTable() {
  g_CmdParamTable.resize(size_t(kFlowCmdKindCount));
  for (int32_t kind = 0; kind < kFlowCmdKindCount; ++kind) {
    const std::span<const RowDef> rows = kKindRows[kind];
    std::vector<cParamInfo>& list = CheckedAt(g_CmdParamTable, kind);
    list.resize(rows.size());
    for (int32_t row = 0; row < int32_t(rows.size()); ++row) {
      cParamInfo& info = CheckedAt(list, row);
      info.strLabel = rows[size_t(row)].label;
      info.nMin = rows[size_t(row)].nMin;
      info.nMax = rows[size_t(row)].nMax;
    }
  }
}

// Falls back to CPF_I32 for an unknown kind or row. The field limits are then the whole int32
// range, leaving only the row's own range to bound the value.
eCmdParamField GetCmdParamFieldType(int32_t kind, int32_t row) {
  const RowDef* def = FindRow(kind, row);
  return def ? def->field.type : CPF_I32;
}
