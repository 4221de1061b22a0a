/*
 * Checks the named config functions. FindConfigFunction and FindConfigRecordFunction look
 * converters up by a dotted name, RegisterConfigFunction adds one at run time, and each function
 * takes and returns a TKVXIniValue variant. The max-bitrate converter and the proxy password
 * encode/decode pair are run both directly and through lookup.
 */
#include "config/ini/KVXIniConfigFunctions.h"

#include <gtest/gtest.h>

#include "config/ini/KVXIniPasswordBridge.h"

namespace kvx {
namespace {

TEST(KVXIniConfigFunctions, MaxBitrateConversion) {
  // Positive inputs are scaled by 100/128 and truncated: 1000 → 781.25 → 781, 128 → 100, 1 → 0.
  // Zero and negatives map to -1, and INT32_MAX gives 1677721599.
  for (auto [in, out] : std::vector<std::pair<int32_t, int32_t>>{
           {1000, 781}, {128, 100}, {1, 0}, {0, -1}, {-5, -1}, {INT32_MAX, 1677721599}})
    EXPECT_EQ(ConvertConfigMaxBitrateToInternal(in), out) << in;
  // The function found by name performs the same conversion on the int32_t alternative of the
  // variant.
  auto fn = FindConfigFunction("KVXIniConfig.ScreenSharing._.ConvertConfigMaxBitrateToInternal");
  ASSERT_TRUE(fn);
  EXPECT_EQ(std::get<int32_t>(fn(TKVXIniValue(int32_t(1000)))), 781);
}

TEST(KVXIniConfigFunctions, LookupByQualifiedName) {
  EXPECT_FALSE(FindConfigFunction("KVXIniConfig.MediaPipe._.Default"));
  EXPECT_FALSE(FindConfigRecordFunction("KVXIniConfig.MediaPipe._.Default"));
  EXPECT_FALSE(FindConfigFunction("KVXIniConfig.Proxy._.NoSuchFunction"));
  // A name with no dots, or with an unknown last part, yields an empty function that tests false.
  EXPECT_FALSE(FindConfigFunction("NoDots"));
  // Registration is process-wide; the Test.Unit prefix keeps this name apart from the built-in
  // ones.
  RegisterConfigFunction("Test.Unit._.Twice", [](const TKVXIniValue& v) {
    return TKVXIniValue(std::get<int32_t>(v) * 2);
  });
  auto fn = FindConfigFunction("Test.Unit._.Twice");
  ASSERT_TRUE(fn);
  EXPECT_EQ(std::get<int32_t>(fn(TKVXIniValue(int32_t(4)))), 8);
}

TEST(KVXIniConfigFunctions, ProxyPasswordProtection) {
  auto encode = FindConfigFunction("KVXIniConfig.Proxy._.EncodePassword");
  auto decode = FindConfigFunction("KVXIniConfig.Proxy._.DecodePassword");
  ASSERT_TRUE(encode && decode);
  // Stored forms are written unchanged.
  for (const char* stored : {"wc:AAAA", "jwt:token", "sha1:abc"}) {
    auto out = encode(TKVXIniValue(TKVXIniSecureText::FromString(stored)));
    EXPECT_EQ(std::get<TKVXIniSecureText>(out).ToString(), stored);
  }
  // The stored-form prefix match is case-sensitive, so "WC:" counts as clear text.
  EXPECT_FALSE(IniIsStoredPasswordForm(TKVXIniSecureText::FromString("WC:upper")));
  // A clear one is never returned as it is.
  auto written =
      std::get<TKVXIniSecureText>(encode(TKVXIniValue(TKVXIniSecureText::FromString("clear"))));
  // This holds even when no password store is linked, since it is checked before the skip below.
  EXPECT_NE(written.ToString(), "clear");
  if (!IniPasswordProtectionAvailable()) GTEST_SKIP() << "no password store linked in";
  // A clear one is protected and reads back.
  auto prot = std::get<TKVXIniSecureText>(
      encode(TKVXIniValue(TKVXIniSecureText::FromString("s3cr\xC3\xA9t"))));
  EXPECT_EQ(prot.ToString().substr(0, 3), "wc:");
  EXPECT_EQ(std::get<TKVXIniSecureText>(decode(TKVXIniValue(prot))).ToString(), "s3cr\xC3\xA9t");
  // A clear value from an older file reads unchanged; an empty one stays empty.
  EXPECT_EQ(
      std::get<TKVXIniSecureText>(decode(TKVXIniValue(TKVXIniSecureText::FromString("plain"))))
          .ToString(),
      "plain");
  // An empty password stays empty after encoding rather than being protected.
  EXPECT_TRUE(std::get<TKVXIniSecureText>(encode(TKVXIniValue(TKVXIniSecureText()))).IsEmpty());
}

}  // namespace
}  // namespace kvx
