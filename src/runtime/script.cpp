#include "runtime/script.h"

#include <algorithm>
#include <cstring>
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
int32_t ReadDecimal(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  return Saturate(negative ? -v : v);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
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
    const int32_t index = ReadDecimal(name.c_str() + 1);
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
  for (const std::string& word : SplitWords(text)) {
    Token t;
    int32_t op = -1;
    for (int32_t i = 0; i < kOperatorCount; ++i)
      if (word == kOperators[i]) op = i;
    if (op >= 0) {
      t.bOperator = true;
      t.nOp = op;
    } else if (word.find('.') != std::string::npos && word.find('=') == std::string::npos) {
      // (An assignment written without spaces, "my.v1=5", is one word that
      // reads as a number: 0.)
      if (!ResolveVariable(word, chara, t)) return false;
    } else {
      t.nValue = ReadDecimal(word.c_str());
    }
    tokens.push_back(t);
  }
  return true;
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
  for (int32_t level = 0; level <= 2; ++level) {
    for (;;) {
      size_t at = tokens.size();
      for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].bOperator && kPrecedence[tokens[i].nOp] == level) {
          at = i;
          break;
        }
      }
      if (at == tokens.size()) break;
      // An operator needs an operand on each side.
      if (at == 0 || at + 1 >= tokens.size() || tokens[at - 1].bOperator || tokens[at + 1].bOperator) {
        DebugBoxF("演算子のエラー（未定義？）");
        return Fail();
      }
      Token result;
      if (!Apply(tokens[at - 1], tokens[at].nOp, tokens[at + 1], text, chara, result)) return 0;
      const auto first = tokens.begin() + int64_t(at) - 1;
      // The old rule removes only the left operand and the operator, so the
      // right operand stays behind the result.
      tokens.erase(first, first + (keepRight ? 2 : 3));
      tokens.insert(tokens.begin() + int64_t(at) - 1, result);
    }
  }
  if (tokens.empty()) {
    DebugBoxF("演算子のエラー（未定義？）");
    return Fail();
  }
  return tokens.front().nValue;
}

int32_t ParseCode(const std::string& input, cChara& chara, int32_t depth) {
  if (depth > kScriptMaxDepth) {
    ErrBox("\")\"が見つかりません！");
    return Fail();
  }
  std::string text = input;
  for (;;) {
    const size_t open = text.find('(');
    if (open == std::string::npos) return EvalStatement(text, chara);
    size_t close = std::string::npos;
    int32_t nest = 0;
    for (size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') ++nest;
      if (text[i] == ')' && --nest == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos) {
      ErrBox("\")\"が見つかりません！");
      return Fail();
    }
    const size_t wordStart = text.rfind(' ', open) == std::string::npos ? 0 : text.rfind(' ', open) + 1;
    const std::string word = SubStr(text, wordStart, open - wordStart);
    const std::string inner = SubStr(text, open + 1, close - open - 1);
    std::string prefix;
    int32_t value = 0;
    if (word == kFunctionRand) {
      // The arguments: split at the commas outside nested parentheses.
      std::vector<std::string> args(1);
      int32_t level = 0;
      for (char c : inner) {
        if (c == '(') ++level;
        if (c == ')') --level;
        if (c == ',' && level == 0)
          args.emplace_back();
        else
          args.back() += c;
      }
      if (level != 0) {
        ErrBoxF("関数 %s で\")\"が見つかりません！", kFunctionRand);
        return Fail();
      }
      if (args.size() != 2) {
        ErrBoxF("関数 %s の引数が不正です！", kFunctionRand);
        return Fail();
      }
      const int32_t a = ParseCode(args[0], chara, depth + 1);
      if (g_nScriptError) return 0;
      const int32_t b = ParseCode(args[1], chara, depth + 1);
      if (g_nScriptError) return 0;
      value = RandRange(a, b);
      prefix = SubStr(text, 0, wordStart);
    } else {
      value = ParseCode(inner, chara, depth + 1);
      if (g_nScriptError) return 0;
      prefix = SubStr(text, 0, open);
    }
    text = prefix + std::to_string(value) + SubStr(text, close + 1);
  }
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
