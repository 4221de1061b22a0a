/*
 * Checks that KVXLowerCase lower-cases Latin, Greek and Cyrillic UTF-8 text and copies bytes that
 * are not valid UTF-8 unchanged. It also checks that KVXTruncateCodePoints counts code points, not
 * bytes, and returns the whole text once the limit reaches its length.
 */
#include "foundation/text/KVXLowerCase.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXLowerCase, LowerCasesEveryScriptAndKeepsBadBytes) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"Ada.LOVELACE@Example.COM", "ada.lovelace@example.com"},
      {"ÉLODIE ÇA ÖDE", "élodie ça öde"},
      {"ΣΩΚΡΆΤΗΣ", "σωκράτησ"},  // the C library knows no final sigma
      {"ДМИТРИЙ", "дмитрий"},
      {std::string("A\xFF"
                   "B\xC3",
                   4),
       std::string("a\xFF"
                   "b\xC3",
                   4)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KVXLowerCase(c.In), c.Out) << c.In;
}

TEST(KVXLowerCase, TruncatesByCodePoints) {
  // "é" is two bytes, so a limit of 2 keeps three bytes: "h" and both bytes of "é".
  EXPECT_EQ(KVXTruncateCodePoints("héllo", 2), "hé");
  EXPECT_EQ(KVXTruncateCodePoints("héllo", 5), "héllo");
  EXPECT_EQ(KVXTruncateCodePoints("héllo", 9), "héllo");
  EXPECT_EQ(KVXTruncateCodePoints("日本語", 1), "日");
  EXPECT_EQ(KVXTruncateCodePoints("abc", 0), "");
}

}  // namespace
}  // namespace kvx
