/*
 * Tests how TKVXProtocolVersion parses, prints, orders and checks compatibility against the
 * current version, plus a few KVXMisc helpers. FromString packs the first two dotted parts into
 * Major, so "17.1.11" gives Major 171 and Minor 11. Any text that does not fit that shape gives an
 * all-zero version, which prints as "0.0.0".
 */
#include "foundation/text/KVXProgramVersion.h"

#include <gtest/gtest.h>

#include "foundation/text/KVXMisc.h"

namespace kvx {
namespace {

// The first part takes at most three digits, the second exactly one and the third at most four. So
// "1000.1.1", "17.10.1" and "17.1.10000" all fail, as do signs, trailing spaces and missing or
// extra parts.
TEST(ProtocolVersionTest, TextsConvertOrGiveZero) {
  const struct {
    const char* Text;
    uint16_t Major, Minor;
  } cases[] = {
      {"17.1.11", 171, 11}, {"0.0.0", 0, 0},    {"999.9.9999", 9999, 9999},
      {"17.10.1", 0, 0},    {"1000.1.1", 0, 0}, {"17.1.10000", 0, 0},
      {"17.1", 0, 0},       {"17.1.1.1", 0, 0}, {"17.1.x", 0, 0},
      {"17..1", 0, 0},      {"-1.1.1", 0, 0},   {"17.1.11 ", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const auto v = TKVXProtocolVersion::FromString(c.Text);
    EXPECT_EQ(v.Major, c.Major) << c.Text;
    EXPECT_EQ(v.Minor, c.Minor) << c.Text;
    EXPECT_EQ(v.ProgramType, 0) << c.Text;
    EXPECT_EQ(v.Build, "") << c.Text;
  }
  EXPECT_EQ(TKVXProtocolVersion::FromString("17.1.11").ToString(), "17.1.11");
  EXPECT_EQ(TKVXProtocolVersion::FromString("nonsense").ToString(), "0.0.0");
}

// Ordering and equality look only at Major and Minor, so a differing program type and build still
// compare equal.
TEST(ProtocolVersionTest, PrintingComparisonAndCompatibility) {
  const auto& current = CurrentProtocolVersion();
  EXPECT_EQ(current.ToString(), "17.1.11");
  EXPECT_EQ(current.ToString(true), "17.1.11.20251204_171414");
  EXPECT_EQ(TKVXProtocolVersion(0, 171, 11).ToString(true), "17.1.11");

  const auto v = [](const char* t) { return TKVXProtocolVersion::FromString(t); };
  EXPECT_GT(v("17.1.11"), v("17.1.9"));
  EXPECT_LT(v("17.0.999"), v("17.1.0"));
  EXPECT_EQ(current, v("17.1.11"));  // the build takes no part
  EXPECT_EQ(TKVXProtocolVersion(3, 171, 11, "x"), current);
  // Compatibility needs the same Major and the same program type; Minor may be lower or higher.
  EXPECT_TRUE(current.IsCompatible(v("17.1.0")));
  EXPECT_TRUE(current.IsCompatible(v("17.1.99")));
  EXPECT_FALSE(current.IsCompatible(v("17.2.0")));
  EXPECT_FALSE(current.IsCompatible(TKVXProtocolVersion(1, 171, 11)));
}

// RoundAwayFromZero keeps whole values and otherwise moves to the next integer away from zero, so
// 1.0001 gives 2 and -2.1 gives -3. BytesToHex stops at the shorter of the count and the data.
TEST(MiscTest, QuotingRoundingAndHex) {
  EXPECT_EQ(EnsureQuoted("/opt/a b/x"), "\"/opt/a b/x\"");
  EXPECT_EQ(EnsureQuoted("\"/opt/a b/x\""), "\"/opt/a b/x\"");
  EXPECT_EQ(EnsureQuoted("\"ab"), "\"ab\"");
  EXPECT_EQ(EnsureQuoted("x"), "x");
  EXPECT_EQ(RoundAwayFromZero(1.0), 1);
  EXPECT_EQ(RoundAwayFromZero(1.0001), 2);
  EXPECT_EQ(RoundAwayFromZero(2.1), 3);
  EXPECT_EQ(RoundAwayFromZero(-2.1), -3);
  EXPECT_EQ(BytesToHex({0x00, 0xAB, 0x0F}, 1), "00AB");
  EXPECT_EQ(BytesToHex({0x01}, 5), "01");  // never past the data
  EXPECT_TRUE(IsNotLowerCaseChar('A'));
  EXPECT_FALSE(IsNotLowerCaseChar('z'));
}

}  // namespace
}  // namespace kvx
