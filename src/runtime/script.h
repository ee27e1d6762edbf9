// The script language of the command "コードの実行": a short text written by
// the game's author that reads and assigns character, system, common and stage
// values with integer arithmetic, for example
//
//   my.v1 = my.v1 + 1
//   tg.hp = ( my.power - tg.def ) * 2
//   sys.score = sys.score + rand(10,20)
//
// Words are separated by spaces (empty words are dropped); a word is an
// operator ("=", "+", "-", "*", "/", "%"), an object-qualified variable
// ("my", "tg", "tg1".."tg4", "pl" or "sys", a dot and a variable name, or "C"
// / "S" and a number for common and stage variables, matched with case), or a
// decimal constant (a word that is no number reads 0, as does a word holding
// "=" such as "my.v1=5"; constants beyond int32 saturate). Parentheses group; rand(a,b) gives a random number between a and
// b, either order. "*", "/" and "%" apply first, then "+" and "-", then "="
// (leftmost first in each); intermediate results are int32 (sums and
// products saturate) and are held in a variable's range only when assigned.
//
// A text is read from the left once and every group is replaced by its value
// as it is met, so a text's cost grows in proportion to its length.
//
// A bad text (an unknown object or variable, a missing ")", a division by 0,
// an operator without operands, nesting deeper than kScriptMaxDepth levels)
// shows its error box, sets the script error flag and ends the script; what
// was already assigned stays, and the game goes on.
#pragma once
#include <cstdint>
#include <string>

class cChara;
class cCmdRun;

// Parentheses and function calls nested deeper than this are an error
// (reported as a missing ")").
constexpr int32_t kScriptMaxDepth = 128;

// Set by every script error, cleared by RunCode.
extern int32_t g_nScriptError;

// Runs the text for a character: 1 when it ran without error, 0 after one.
// A change of the character's HP or SP shows its gauge.
int32_t RunCode(const std::string& text, cChara& chara);
// Resolves parentheses and function calls, then evaluates the flat text.
int32_t ParseCode(const std::string& text, cChara& chara, int32_t depth = 0);
// Evaluates one flat expression (no parentheses): the value of its first
// remaining word.
int32_t EvalStatement(const std::string& text, cChara& chara);

// The executor of "コードの実行": runs the command's text.
void CmdRunCode(cChara& chara, cCmdRun& run);
