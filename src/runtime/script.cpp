#include "runtime/script.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/util.h"
#include "project/system_data.h"
#include "runtime/chara.h"
#include "runtime/flow_run.h"
#include "runtime/play_objects.h"
#include "runtime/play_state.h"
#include "runtime/status_ops.h"
#include "stage/chara_def_fields.h"

int32_t g_nScriptError = 0;

namespace {

const char* const kOperators[] = {"=", "+", "-", "*", "/", "%"};
constexpr int32_t kOperatorCount = 6;
constexpr int32_t kOpAssign = 0;
// Lower is applied first.
constexpr int32_t kPrecedence[kOperatorCount] = {2, 1, 1, 0, 0, 0};

const char* const kFunctionRand = "rand";

// Objects: 0 "my", 1 "tg" (target slot 1), 2..5 "tg1".."tg4", 6 "pl", 7 "sys".
const char* const kObjects[] = {"my", "tg", "tg1", "tg2", "tg3", "tg4", "pl", "sys"};
constexpr int32_t kObjectSys = 7;

// Character variables: the status they are, with its index for v1..v8.
struct CharaVarName {
  const char* name;
  int32_t status;
  int32_t index;
};
const CharaVarName kCharaVars[] = {
    {"v1", kStatusVar, 1},    {"v2", kStatusVar, 2},        {"v3", kStatusVar, 3},
    {"v4", kStatusVar, 4},    {"v5", kStatusVar, 5},        {"v6", kStatusVar, 6},
    {"v7", kStatusVar, 7},    {"v8", kStatusVar, 8},        {"hp", kStatusHP, 0},
    {"sp", kStatusSP, 0},     {"mhp", kStatusMaxHP, 0},     {"msp", kStatusMaxSP, 0},
    {"cid", kStatusCharaId, 0}, {"z", kStatusZ, 0},         {"mark", kStatusMark, 0},
    {"sight", kStatusSight, 0}, {"power", kStatusPower, 0}, {"imp", kStatusImpact, 0},
    {"def", kStatusDefence, 0}, {"impd", kStatusImpactDefence, 0},
    {"stop", kStatusStopping, 0}, {"getsc", kStatusScore, 0},
};
const char* const kSystemVars[kSysCount] = {"time", "scrlx", "scrly", "score", "life"};

enum eOperandKind : int32_t {
  kOperandConstant = 0,  // constants and results: no storage
  kOperandChara = 1,     // a character value
  kOperandSystem = 2,
  kOperandCommon = 3,
  kOperandStage = 4,
};

// One word of a flat statement: an operator, or an operand with where it came
// from (a variable can be assigned).
struct Token {
  bool bOperator = false;
  int32_t nOp = 0;
  int32_t nKind = kOperandConstant;
  int32_t nValue = 0;
  int32_t nWidth = 4;
  int32_t nMin = kVarMin;
  int32_t nMax = kVarMax;
  int32_t nWhich = 0;  // status, system value or variable index
  int32_t nIndex = 0;  // the character variable's index
  cChara* pChara = nullptr;
};

int32_t Fail() {
  g_nScriptError = 1;
  return 0;
}

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A decimal number as the C runtime reads one (a sign, digits up to the first
// other character; no digits read 0), saturated to int32.
int32_t ReadDecimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  return Saturate(negative ? -v : v);
}

// Calls `each` with every word of the text (the runs of characters other
// than spaces), in order, as views into the text.
template <class Each>
void ForEachWord(const std::string& text, Each&& each) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start && !each(std::string_view(text).substr(start, i - start))) return;
  }
}

// An object-qualified word ("my.hp", "sys.score", "tg.C3") as an operand.
bool ResolveVariable(const std::string& word, cChara& chara, Token& t) {
  const size_t dot = word.find('.');
  const std::string object = SubStr(word, 0, dot);
  const std::string name = SubStr(word, dot + 1);
  int32_t obj = -1;
  for (int32_t i = 0; i < int32_t(std::size(kObjects)); ++i)
    if (object == kObjects[i]) obj = i;
  if (obj < 0) {
    ErrBoxF("オブジェクト \"%s.\" が認識できません！", object.c_str());
    return Fail();
  }
  cChara* owner = nullptr;
  if (obj == 0) {
    owner = &chara;
  } else if (obj >= 1 && obj <= 5) {
    owner = chara.Target(obj == 1 ? 1 : obj - 1);
  } else if (obj == 6) {
    owner = GetHero();
  }
  if (obj != kObjectSys && !owner) {
    ErrBox("オブジェクトの設定エラー!");
    return Fail();
  }
  if (!name.empty() && (name[0] == 'C' || name[0] == 'S')) {
    const bool common = name[0] == 'C';
    const int32_t index = ReadDecimal(std::string_view(name).substr(1));
    const std::vector<int32_t>* vars =
        common ? &g_PlayState.GetCommonVars() : g_PlayState.GetStageVars();
    if (!vars || index < 0 || size_t(index) >= vars->size()) {
      DebugBoxF("変数の識別エラー（未定義？）");
      return Fail();
    }
    t.nKind = common ? kOperandCommon : kOperandStage;
    t.nWhich = index;
    t.nValue = (*vars)[size_t(index)];
    return true;
  }
  if (obj == kObjectSys) {
    for (int32_t i = 0; i < kSysCount; ++i) {
      if (name != kSystemVars[i]) continue;
      const ValueRange r = SystemValueRange(i);
      t.nKind = kOperandSystem;
      t.nWhich = i;
      t.nValue = GetSystemValue(i);
      t.nMin = r.nMin;
      t.nMax = r.nMax;
      return true;
    }
  } else {
    for (const CharaVarName& v : kCharaVars) {
      if (name != v.name) continue;
      const ValueRange r = CharaStatusRange(*owner, v.status);
      t.nKind = kOperandChara;
      t.pChara = owner;
      t.nWhich = v.status;
      t.nIndex = v.index;
      t.nValue = GetCharaStatus(*owner, v.status, v.index);
      t.nWidth = r.nWidth;
      t.nMin = r.nMin;
      t.nMax = r.nMax;
      // The maxima never fall below 1 through a script.
      if (v.status == kStatusMaxHP || v.status == kStatusMaxSP) t.nMin = 1;
      return true;
    }
  }
  DebugBoxF("ステータスの識別エラー（未定義？）");
  return Fail();
}

bool Tokenise(const std::string& text, cChara& chara, std::vector<Token>& tokens) {
  size_t words = 0;
  ForEachWord(text, [&](std::string_view) {
    ++words;
    return true;
  });
  tokens.reserve(words);
  bool ok = true;
  ForEachWord(text, [&](std::string_view word) {
    Token t;
    int32_t op = -1;
    for (int32_t i = 0; i < kOperatorCount; ++i)
      if (word == kOperators[i]) op = i;
    if (op >= 0) {
      t.bOperator = true;
      t.nOp = op;
    } else if (word.find('.') != std::string_view::npos && word.find('=') == std::string_view::npos) {
      // (An assignment written without spaces, "my.v1=5", is one word that
      // reads as a number: 0.)
      ok = ResolveVariable(std::string(word), chara, t);
      if (!ok) return false;
    } else {
      t.nValue = ReadDecimal(word);
    }
    tokens.push_back(t);
    return true;
  });
  return ok;
}

// Stores an assignment's value (already in the variable's range), with what
// the change brings about, and returns the value as stored.
int32_t Assign(const Token& left, int32_t value, cChara& chara) {
  switch (left.nKind) {
    case kOperandChara: {
      cChara& c = *left.pChara;
      SetCharaStatus(c, left.nWhich, left.nIndex, value);
      if (left.nWhich == kStatusHP && c.m_nHP < 1 && &c != &chara) g_PlayState.m_bDefeatSweep = 1;
      if (left.nWhich == kStatusMaxHP) c.m_nHP = std::min(c.m_nHP, DefMaxHP(c.m_Def));
      if (left.nWhich == kStatusMaxSP) c.m_nSP = std::min(c.m_nSP, DefMaxSP(c.m_Def));
      return GetCharaStatus(c, left.nWhich, left.nIndex);
    }
    case kOperandSystem:
      SetSystemValue(left.nWhich, value);
      return GetSystemValue(left.nWhich);
    case kOperandCommon:
    case kOperandStage: {
      int32_t* v = left.nKind == kOperandCommon ? g_PlayState.CommonVar(left.nWhich)
                                                : g_PlayState.StageVar(left.nWhich);
      if (v) *v = value;
      return v ? *v : 0;
    }
    default: return value;
  }
}

// One operation: false after an error.
bool Apply(const Token& left, int32_t op, const Token& right, const std::string& text,
           cChara& chara, Token& result) {
  const int64_t a = left.nValue, b = right.nValue;
  result = Token{};
  switch (op) {
    case 1: result.nValue = Saturate(a + b); return true;
    case 2: result.nValue = Saturate(a - b); return true;
    case 3: result.nValue = Saturate(a * b); return true;
    case 4:
    case 5:
      if (b == 0) {
        ErrBoxF("0除算が行われました！(%s)", text.c_str());
        return Fail();
      }
      // In 64 bits INT32_MIN / -1 is defined; it saturates, its remainder is 0.
      result.nValue = Saturate(op == 4 ? a / b : a % b);
      return true;
    case kOpAssign: {
      if (left.nKind == kOperandConstant) {
        ErrBox("代入先が不正です！");
        return Fail();
      }
      const int32_t held = left.nMin <= left.nMax
                               ? std::clamp(right.nValue, left.nMin, left.nMax)
                               : right.nValue;
      result.nValue = Assign(left, held, chara);
      return true;
    }
    default:
      DebugBoxF("演算子のエラー（未定義？）");
      return Fail();
  }
}

}  // namespace

int32_t EvalStatement(const std::string& text, cChara& chara) {
  std::vector<Token> tokens;
  if (!Tokenise(text, chara, tokens)) return 0;
  const bool keepRight = g_SystemData.m_bRule752 != 0;
  // Three passes, one per precedence level. Each pass walks the tokens once
  // from the left: the leftmost operator of its level is always the next one
  // the walk meets, because a reduction leaves no operator of that level
  // before it. The list as it stands before the walk's position is kept in
  // place in tokens[0, w), which never grows past the position.
  for (int32_t level = 0; level <= 2; ++level) {
    size_t w = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (!tokens[i].bOperator || kPrecedence[tokens[i].nOp] != level) {
        tokens[w++] = tokens[i];
        continue;
      }
      // An operator needs an operand on each side.
      if (w == 0 || tokens[w - 1].bOperator || i + 1 >= tokens.size() || tokens[i + 1].bOperator) {
        DebugBoxF("演算子のエラー（未定義？）");
        return Fail();
      }
      Token result;
      if (!Apply(tokens[w - 1], tokens[i].nOp, tokens[i + 1], text, chara, result)) return 0;
      // The result takes the left operand's place. The old rule removes only
      // the left operand and the operator, so the right operand stays behind
      // the result.
      tokens[w - 1] = result;
      if (keepRight) tokens[w++] = tokens[i + 1];
      ++i;
    }
    tokens.resize(w);
  }
  if (tokens.empty()) {
    DebugBoxF("演算子のエラー（未定義？）");
    return Fail();
  }
  return tokens.front().nValue;
}

namespace {

// A text being parsed: for every "(" the place of its matching ")" (npos when
// it has none), found once for the whole text, so that no part of the text is
// scanned again for each group it lies in.
struct ScriptText {
  const std::string& text;
  std::vector<size_t> close;
};

ScriptText MatchParentheses(const std::string& text) {
  ScriptText s{text, std::vector<size_t>(text.size(), std::string::npos)};
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') open.push_back(i);
    if (text[i] == ')' && !open.empty()) {
      s.close[open.back()] = i;
      open.pop_back();
    }
  }
  return s;
}

// ParseCode on text[begin, end). The text is read once from the left: the
// words between groups are copied to the flat text, and every group is
// replaced by its value in decimal as soon as it is met (its inside parsed
// the same way, one level deeper). A group right after the word "rand" is
// the call's argument list, and the call with its name is replaced.
int32_t ParseRange(const ScriptText& s, size_t begin, size_t end, cChara& chara, int32_t depth) {
  if (depth > kScriptMaxDepth) {
    ErrBox("\")\"が見つかりません！");
    return Fail();
  }
  const std::string& text = s.text;
  std::string flat;
  size_t wordStart = 0;  // where the flat text's last word starts
  size_t pos = begin;
  for (;;) {
    size_t open = pos;
    while (open < end && text[open] != '(') ++open;
    for (size_t i = pos; i < open; ++i)
      if (text[i] == ' ') wordStart = flat.size() + (i - pos) + 1;
    flat.append(text, pos, open - pos);
    if (open == end) return EvalStatement(flat, chara);
    const size_t close = s.close[open];
    if (close == std::string::npos || close >= end) {
      ErrBox("\")\"が見つかりません！");
      return Fail();
    }
    int32_t value = 0;
    if (flat.compare(wordStart, std::string::npos, kFunctionRand) == 0) {
      // The arguments: split at the commas outside nested parentheses.
      std::vector<std::pair<size_t, size_t>> args{{open + 1, open + 1}};
      for (size_t i = open + 1; i < close; ++i) {
        if (text[i] == '(' && s.close[i] != std::string::npos) i = s.close[i];
        if (text[i] == ',') {
          args.back().second = i;
          args.emplace_back(i + 1, i + 1);
        }
      }
      args.back().second = close;
      if (args.size() != 2) {
        ErrBoxF("関数 %s の引数が不正です！", kFunctionRand);
        return Fail();
      }
      const int32_t a = ParseRange(s, args[0].first, args[0].second, chara, depth + 1);
      if (g_nScriptError) return 0;
      const int32_t b = ParseRange(s, args[1].first, args[1].second, chara, depth + 1);
      if (g_nScriptError) return 0;
      value = RandRange(a, b);
      flat.resize(wordStart);  // the call's name goes with it
    } else {
      value = ParseRange(s, open + 1, close, chara, depth + 1);
      if (g_nScriptError) return 0;
    }
    flat += std::to_string(value);
    pos = close + 1;
  }
}

}  // namespace

int32_t ParseCode(const std::string& text, cChara& chara, int32_t depth) {
  return ParseRange(MatchParentheses(text), 0, text.size(), chara, depth);
}

int32_t RunCode(const std::string& text, cChara& chara) {
  g_nScriptError = 0;
  const int32_t hp = chara.m_nHP, sp = chara.m_nSP;
  ParseCode(text, chara);
  if (g_nScriptError) return 0;
  if (chara.m_nHP != hp) chara.ShowHPGauge(Saturate(int64_t(chara.m_nHP) - hp));
  if (chara.m_nSP != sp) chara.ShowSPGauge(Saturate(int64_t(chara.m_nSP) - sp));
  return 1;
}

void CmdRunCode(cChara& chara, cCmdRun& run) {
  if (run.m_pCmd) RunCode(run.m_pCmd->m_strLabel, chara);
}
