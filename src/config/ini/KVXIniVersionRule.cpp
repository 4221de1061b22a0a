/*
 * Evaluates a version rule in one left-to-right pass with a single running Boolean and no operator
 * precedence. Each comparison overwrites the Boolean, "&" and "|" combine it with the next term,
 * and "(" evaluates the enclosed terms into it. FPos and FAborted are shared by all the recursive
 * calls; once FAborted is set every loop stops and the result reached so far is returned. Example,
 * version 17.0.5 against ">= 17.0.3 & < 17.1.0": the first term gives true, "&" reads "< 17.1.0"
 * as true, and true && true gives true.
 */
#include "config/ini/KVXIniVersionRule.h"

namespace kvx {

namespace {

class TRuleEvaluator {
 public:
  TRuleEvaluator(std::string_view ARule, const TKVXProtocolVersion& AVersion)
      : FRule(ARule), FVersion(AVersion) {}

  bool Run() {
    bool result = false;
    while (FPos < FRule.size() && !FAborted) Term(result, 0);
    return result;
  }

 private:
  // Bounds the recursion caused by nested "(" and by operators that follow each other; a deeper
  // rule aborts the evaluation.
  static constexpr int MaxDepth = 32;

  void SkipSpaces() {
    while (FPos < FRule.size() && FRule[FPos] == ' ') ++FPos;
  }
  bool Next(char c) {
    if (FPos < FRule.size() && FRule[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  // False when the literal does not read back as written: the evaluation stops.
  bool Literal(TKVXProtocolVersion& out) {
    SkipSpaces();
    const size_t start = FPos;
    while (FPos < FRule.size() &&
           ((FRule[FPos] >= '0' && FRule[FPos] <= '9') || FRule[FPos] == '.'))
      ++FPos;
    const std::string_view text = FRule.substr(start, FPos - start);
    out = TKVXProtocolVersion::FromString(text);
    // The round trip rejects any literal whose text differs from the version's printed form,
    // rather than comparing against a different version.
    if (out.ToString() != text) {
      FAborted = true;  // "bad version number: <text>"
      return false;
    }
    return true;
  }

  void Compare(bool& result, auto op) {
    TKVXProtocolVersion lit;
    // A literal that fails leaves result as it was, and FAborted then ends the run.
    if (Literal(lit)) result = op(FVersion, lit);
  }

  void Term(bool& result, int depth) {
    if (depth > MaxDepth) {
      FAborted = true;
      return;
    }
    SkipSpaces();
    if (FPos >= FRule.size()) return;
    const char c = FRule[FPos++];
    using V = const TKVXProtocolVersion&;
    switch (c) {
      case '<':
        if (Next('='))
          Compare(result, [](V a, V b) { return a <= b; });
        else if (Next('>'))
          Compare(result, [](V a, V b) { return a != b; });
        else
          Compare(result, [](V a, V b) { return a < b; });
        break;
      case '=':
        Compare(result, [](V a, V b) { return a == b; });
        break;
      case '>':
        if (Next('='))
          Compare(result, [](V a, V b) { return a >= b; });
        else
          Compare(result, [](V a, V b) { return a > b; });
        break;
      case '&':
      case '|': {
        bool temp = false;
        Term(temp, depth + 1);
        if (FAborted) return;
        result = c == '&' ? (result && temp) : (result || temp);
        break;
      }
      case '(':
        for (;;) {
          SkipSpaces();
          // The loop stops at ")" without consuming it; the enclosing loop then reads it as an
          // unknown character.
          if (FPos >= FRule.size() || FRule[FPos] == ')' || FAborted) break;
          Term(result, depth + 1);
        }
        break;
      // Any other character, ")" and letters included, is consumed and ignored.
      default:
        break;
    }
  }

  std::string_view FRule;
  TKVXProtocolVersion FVersion;
  size_t FPos = 0;
  bool FAborted = false;
};

}  // namespace

bool MatchVersionRule(std::string_view ARule, const TKVXProtocolVersion& AVersion) {
  return TRuleEvaluator(ARule, AVersion).Run();
}

}  // namespace kvx
