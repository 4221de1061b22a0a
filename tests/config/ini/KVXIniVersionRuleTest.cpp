/*
 * Runs a table of rule strings through MatchVersionRule, each against a version parsed by
 * TKVXProtocolVersion::FromString. The rules join comparisons with & and | and group them with
 * parentheses. Malformed rules must give a defined false or partial result rather than fail.
 */
#include "config/ini/KVXIniVersionRule.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Version parts compare as numbers, not text, so 17.1.11 is above 17.1.9 and 16.9.9999 is below
// 17.1.0.
TEST(KVXIniVersionRule, Table) {
  struct TCase {
    const char* Rule;
    const char* Version;
    bool Expected;
  };
  const TCase cases[] = {
      {"< 17.1.0", "17.0.9", true},
      {"< 17.1.0", "17.1.0", false},
      {"< 17.1.0", "16.9.9999", true},
      {"= 17.1.0", "17.1.0", true},
      {"= 17.1.0", "17.1.1", false},
      {">= 17.0.3 & < 17.1.0", "17.0.2", false},
      {">= 17.0.3 & < 17.1.0", "17.0.3", true},
      {">= 17.0.3 & < 17.1.0", "17.0.9", true},
      {">= 17.0.3 & < 17.1.0", "17.1.0", false},
      {"< 17.1.9", "17.1.8", true},
      {"< 17.1.9", "17.1.11", false},
      {">= 17.1.6", "17.1.6", true},
      {">= 17.1.6", "17.1.5", false},
      {"<= 17.1.0", "17.1.0", true},
      {"<> 17.1.0", "17.1.0", false},
      {"<> 17.1.0", "17.1.1", true},
      {"> 17.1.0", "17.1.1", true},
      {"= 17.0.0 | = 17.1.0", "17.1.0", true},
      {"(< 17.0.0 | > 17.1.0) & < 18.0.0", "17.1.5", true},
      {"(< 17.0.0 | > 17.1.0) & < 18.0.0", "17.0.5", false},
      // Malformed literals end the evaluation with the result so far.
      {"< 17.01.0", "17.0.0", false},  // leading zero does not read back
      {"< 17.10.0", "17.0.0", false},  // the minor is one digit
      {"< 17.1", "17.0.0", false},
      {"= 17.1.0 & < 17.01.0", "17.1.0", true},
      {"", "17.1.0", false},
      {"garbage", "17.1.0", false},
      {"&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&", "17.1.0", false},
  };
  // In the "= 17.1.0 & < 17.01.0" row the result is true because evaluation stops at the bad
  // literal, after the valid first comparison already held.
  for (const auto& c : cases)
    EXPECT_EQ(MatchVersionRule(c.Rule, TKVXProtocolVersion::FromString(c.Version)), c.Expected)
        << '"' << c.Rule << "\" against " << c.Version;
}

}  // namespace
}  // namespace kvx
