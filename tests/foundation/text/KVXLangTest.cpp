/*
 * Tests language numbers and locale names, byte-size formatting, and resource strings read through
 * the global language UI hook. It also covers TKVXResourceStrings loaded from .lng files, language
 * selection from LC_ALL with English as the fallback, the language-change notifier, percent
 * encoding and e-mail address checks.
 */
#include "foundation/text/KVXLang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "KVXTestTempDir.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/text/KVXEmailUtils.h"
#include "foundation/text/KVXResourceStrings.h"
#include "foundation/text/KVXUriUtils.h"

namespace kvx {
namespace {

// Installs a language UI hook for the scope and resets it to null on exit.
struct HookScope {
  explicit HookScope(TKVXPtr<KVXLangUIHook> h) { SetGlobalLangUIHook(std::move(h)); }
  ~HookScope() { SetGlobalLangUIHook(nullptr); }
};

TEST(KVXLang, LanguageNumbers) {
  // Numbers from 0 to 8 are languages; -1 and anything out of range give wlSystem.
  EXPECT_EQ(LanguageIndex(-1), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageIndex(0), TKVXLanguages::wlEn);
  EXPECT_EQ(LanguageIndex(8), TKVXLanguages::wlHu);
  EXPECT_EQ(LanguageIndex(9), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageIndex(-2), TKVXLanguages::wlSystem);
  EXPECT_EQ(LanguageLocaleName(3), "el");
  // Locale names match regardless of case; an unknown name gives wlSystem.
  EXPECT_EQ(LanguageFromLocaleName("DE"), TKVXLanguages::wlDe);
  EXPECT_EQ(LanguageFromLocaleName("xx"), TKVXLanguages::wlSystem);
}

TEST(KVXLang, FormatByteSize) {
  struct TCase {
    uint64_t Bytes;
    const char* Text;
  };
  // With no hook set, the unit words come back as their resource identifiers.
  const TCase cases[] = {{0, "0 RSSizeFormatB"},
                         {1023, "1023 RSSizeFormatB"},
                         {1536, "1.5 RSSizeFormatKB"},
                         {15000, "15 RSSizeFormatKB"},
                         {10240, "10.0 RSSizeFormatKB"},
                         {1048576, "1.0 RSSizeFormatMB"},
                         {5ULL << 40, "5.0 RSSizeFormatTB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize("%s %s", c.Bytes), c.Text) << c.Bytes;
  // With default resource strings installed, the English unit word replaces the identifier.
  HookScope hook(MakeKVX<TKVXResourceStrings>());
  EXPECT_EQ(FormatByteSize("%s %s", 1536), "1.5 KB");
}

TEST(KVXLang, ResourceStringsDefaultsAndTranslations) {
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "RSSizeFormatKB");  // no hook: the identifier
  std::string text;
  // A blank identifier finds no text.
  EXPECT_FALSE(GetRSTextEx("  ", text));

  const auto dir = std::filesystem::temp_directory_path() / "kvx_lang_test";
  std::filesystem::create_directories(dir);
  // Lines starting with '#' are skipped, CR LF line ends are accepted, and a "\n" escape in a
  // value becomes CR LF.
  std::ofstream(dir / "fr.lng") << "# French\r\nRSSizeFormatKB=Ko\r\nRSHello=Bonjour\\nà tous\r\n";
  auto strings = MakeKVX<TKVXResourceStrings>(dir);
  HookScope hook(strings);
  SetLanguage(TKVXLanguages::wlFr);
  EXPECT_EQ(GetLanguage(), TKVXLanguages::wlFr);
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "Ko");
  EXPECT_EQ(GetRSText("RSSizeFormatMB"), "MB");  // English default where no translation
  EXPECT_EQ(GetRSText("RSHello"), "Bonjour\r\nà tous");
  // An unknown identifier gives a message that names it, while GetRSTextEx reports false.
  EXPECT_EQ(GetRSText("RSUnknown"), "No translation found for: RSUnknown");
  EXPECT_FALSE(GetRSTextEx("RSUnknown", text));
  SetLanguage(TKVXLanguages::wlEn);
  EXPECT_EQ(GetRSText("RSSizeFormatKB"), "KB");
  std::filesystem::remove_all(dir);
}

// Sets one environment variable for the life of the scope.
class TEnvScope {
 public:
  // Saves any previous value so the destructor can restore it, or unset the variable if it had
  // none. FName keeps the caller's pointer, so that string must outlive the scope.
  TEnvScope(const char* AName, const char* AValue) : FName(AName) {
    if (const char* old = std::getenv(AName)) FOld = old;
    ::setenv(AName, AValue, 1);
  }
  ~TEnvScope() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// Counts language-change notices; each one comes with a null observable.
class TLangNoticeCounter : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override {
    ++Count;
    EXPECT_EQ(AObservable, nullptr);
  }
  int Count = 0;
};

TEST(KVXLang, UpdateLanguageFollowsTheLocaleAndFallsBackToEnglish) {
  test::TTempDir dir;
  std::ofstream(dir / "de.lng") << "RSSizeFormatKB=KByte\n";
  auto strings = MakeKVX<TKVXResourceStrings>(dir.Path);
  struct TCase {
    const char* Locale;
    TKVXLanguages Asked;
    TKVXLanguages Selected;
  };
  // wlSystem follows LC_ALL: de_DE finds de.lng, while pt_BR and C fall back to English. An
  // explicit language is kept whatever the locale, and the out-of-range values 10 and 12 give
  // English.
  const TCase cases[] = {
      {"de_DE.UTF-8", TKVXLanguages::wlSystem, TKVXLanguages::wlDe},
      {"pt_BR.UTF-8", TKVXLanguages::wlSystem, TKVXLanguages::wlEn},
      {"C", TKVXLanguages::wlSystem, TKVXLanguages::wlEn},
      {"fr_FR", TKVXLanguages::wlCs, TKVXLanguages::wlCs},
      {"de_DE", static_cast<TKVXLanguages>(12), TKVXLanguages::wlEn},
      {"de_DE", static_cast<TKVXLanguages>(10), TKVXLanguages::wlEn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Locale);
    TEnvScope locale("LC_ALL", c.Locale);
    strings->UpdateLanguage(c.Asked);
    EXPECT_EQ(strings->GetLanguage(), c.Selected);
    std::string text;
    strings->GetRSText("RSSizeFormatKB", text);
    // Only German has a file here, so every other selection gets the English default "KB".
    EXPECT_EQ(text, c.Selected == TKVXLanguages::wlDe ? "KByte" : "KB");
  }
  // An out-of-range language has no locale name.
  EXPECT_EQ(LocaleNameOf(static_cast<TKVXLanguages>(12)), "");
}

TEST(KVXLang, BlankTranslationsAreNoText) {
  test::TTempDir dir;
  std::ofstream(dir / "fr.lng") << "RSBlank=   \nRSSizeFormatKB=Ko\n";
  auto strings = MakeKVX<TKVXResourceStrings>(dir.Path);
  strings->UpdateLanguage(TKVXLanguages::wlFr);
  std::string text;
  EXPECT_FALSE(strings->GetRSTextEx("RSBlank", text));
  // A blank translation reports false but still sets the blank text. An unknown identifier clears
  // text to "".
  EXPECT_EQ(text, "   ");
  EXPECT_TRUE(strings->GetRSTextEx("RSSizeFormatKB", text));
  EXPECT_EQ(text, "Ko");
  EXPECT_FALSE(strings->GetRSTextEx("RSNoSuchText", text));
  EXPECT_EQ(text, "");
}

TEST(KVXLang, OneNoticePerLanguageChange) {
  auto counter = MakeKVX<TLangNoticeCounter>();
  GlobalLangChangeNotifier().RegisterObserver(counter);
  auto strings = MakeKVX<TKVXResourceStrings>();
  TEnvScope locale("LC_ALL", "en_US.UTF-8");
  strings->UpdateLanguage(TKVXLanguages::wlEn);  // English from the start: no change
  EXPECT_EQ(counter->Count, 0);
  strings->UpdateLanguage(TKVXLanguages::wlFr);
  // Asking again for the current language sends no notice.
  strings->UpdateLanguage(TKVXLanguages::wlFr);
  EXPECT_EQ(counter->Count, 1);
  strings->UpdateLanguage(TKVXLanguages::wlSystem);  // back to English through the locale
  EXPECT_EQ(counter->Count, 2);
  GlobalLangChangeNotifier().UnregisterObserver(counter);
  // Once unregistered, the counter gets no more notices.
  strings->UpdateLanguage(TKVXLanguages::wlDe);
  EXPECT_EQ(counter->Count, 2);
}

TEST(KVXUriUtils, PercentEncodeKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("a-Z_0.9~"), "a-Z_0.9~");
  // Reserved characters become %XX in upper-case hex.
  EXPECT_EQ(PercentEncode("x&y=1#z/w?v"), "x%26y%3D1%23z%2Fw%3Fv");
  // A space becomes %20, not '+', and each UTF-8 byte is encoded on its own.
  EXPECT_EQ(PercentEncode("a b+\xC3\xA9"), "a%20b%2B%C3%A9");
  EXPECT_EQ(PercentDecode(PercentEncode("r\xC3\xA9sum\xC3\xA9 & co")), "r\xC3\xA9sum\xC3\xA9 & co");
}

TEST(KVXEmailUtils, Addresses) {
  struct TCase {
    const char* Text;
    bool Valid;
  };
  // A trailing newline, a label starting with '-' or an empty label make the address invalid. The
  // local part may hold '+' and '/'.
  const TCase cases[] = {{"John.Doe@Example.COM", true}, {"a@localhost", true},
                         {"a@-bad.org", false},          {"a@b..c", false},
                         {"no-at-sign", false},          {"", false},
                         {"a@b.org\n", false},           {"x+y/z@sub.domain.org", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.Text), c.Valid) << c.Text;
  EXPECT_EQ(GetEmailLocalPart("John.Doe@Example.COM"), "John.Doe");
  // The domain part keeps the '@'. Text without '@' gives an empty local part.
  EXPECT_EQ(GetEmailDomainPart("John.Doe@Example.COM"), "@Example.COM");
  EXPECT_EQ(GetEmailLocalPart("bad"), "");
}

}  // namespace
}  // namespace kvx
