#include "foundation/text/KVXLang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/text/KVXEmailUtils.h"
#include "foundation/text/KVXResourceStrings.h"

namespace kvx {
namespace {

struct HookScope {
  explicit HookScope(TKVXPtr<KVXLangUIHook> h) { SetGlobalLangUIHook(std::move(h)); }
  ~HookScope() { SetGlobalLangUIHook(nullptr); }
};

TEST(KVXLang, LanguageNumbers) {
  EXPECT_EQ(LanguageIndex(-1), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageIndex(0), TKVXLanguages::wlEn);
  EXPECT_EQ(LanguageIndex(8), TKVXLanguages::wlHu);
  EXPECT_EQ(LanguageIndex(9), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageIndex(-2), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageLocaleName(3), "el");
  EXPECT_EQ(LanguageFromLocaleName("DE"), TKVXLanguages::wlDe);
  EXPECT_EQ(LanguageFromLocaleName("xx"), TKVXLanguages::wlSystem);
}

TEST(KVXLang, FormatByteSize) {
  struct TCase {
    uint64_t Bytes;
    const char* Text;
  };
  const TCase cases[] = {{0, "0 RSSizeFormatB"},
                         {1023, "1023 RSSizeFormatB"},
                         {1536, "1.5 RSSizeFormatKB"},
                         {15000, "15 RSSizeFormatKB"},
                         {10240, "10.0 RSSizeFormatKB"},
                         {1048576, "1.0 RSSizeFormatMB"},
                         {5ULL << 40, "5.0 RSSizeFormatTB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize("%s %s", c.Bytes), c.Text) << c.Bytes;
  HookScope hook(MakeKVX<TKVXResourceStrings>());
  EXPECT_EQ(FormatByteSize("%s %s", 1536), "1.5 KB");
}

TEST(KVXLang, ResourceStringsDefaultsAndTranslations) {
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "RSSizeFormatKB");  // no hook: the identifier
  std::string text;
  EXPECT_FALSE(GetRSTextEx("  ", text));

  const auto dir = std::filesystem::temp_directory_path() / "kvx_lang_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "fr.lng") << "# French\r\nRSSizeFormatKB=Ko\r\nRSHello=Bonjour\\nà tous\r\n";
  auto strings = MakeKVX<TKVXResourceStrings>(dir);
  HookScope hook(strings);
  SetLanguage(TKVXLanguages::wlFr);
  EXPECT_EQ(GetLanguage(), TKVXLanguages::wlFr);
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "Ko");
  EXPECT_EQ(GetRSText("RSSizeFormatMB"), "MB");  // English default where no translation
  EXPECT_EQ(GetRSText("RSHello"), "Bonjour\r\nà tous");
  EXPECT_EQ(GetRSText("RSUnknown"), "No translation found for: RSUnknown");
  EXPECT_FALSE(GetRSTextEx("RSUnknown", text));
  SetLanguage(TKVXLanguages::wlEn);
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "KB");
  std::filesystem::remove_all(dir);
}

TEST(KVXEmailUtils, Addresses) {
  struct TCase {
    const char* Text;
    bool Valid;
  };
  const TCase cases[] = {{"John.Doe@Example.COM", true}, {"a@localhost", true},
                         {"a@-bad.org", false},          {"a@b..c", false},
                         {"no-at-sign", false},          {"", false},
                         {"a@b.org\n", false},           {"x+y/z@sub.domain.org", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.Text), c.Valid) << c.Text;
  EXPECT_EQ(GetEmailLocalPart("John.Doe@Example.COM"), "John.Doe");
  EXPECT_EQ(GetEmailDomainPart("John.Doe@Example.COM"), "@Example.COM");
  EXPECT_EQ(GetEmailLocalPart("bad"), "");
}

}  // namespace
}  // namespace kvx
