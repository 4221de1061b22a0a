#pragma once
// The client's resource-string table: English defaults by "RS..." identifier, replaced by the
// translations of the active language, read from "<folder>/<locale>.lng" files of lines
// "Identifier=Text" (UTF-8, '#' starts a comment line, "\n" stands for a line break). A change
// of the active language is told to GlobalLangChangeNotifier, once. UpdateLanguage on the main
// thread; lookups from any thread.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "foundation/text/KVXLang.h"

namespace kvx {

class TKVXResourceStrings : public TKVXInterfacedObject, public virtual KVXLangUIHook {
 public:
  explicit TKVXResourceStrings(std::filesystem::path ATranslationsDir = {});

  void UpdateLanguage(TKVXLanguages ALanguage) override;
  TKVXLanguages AutoDetectLanguage() override;
  void GetRSText(std::string_view AId, std::string& AText) override;
  bool GetRSTextEx(std::string_view AId, std::string& AText) override;
  TKVXLanguages GetLanguage() override;

  // The English default of an identifier; empty when the table has none.
  static std::string_view DefaultText(std::string_view AId);

  // A larger file is taken for a damaged one.
  static constexpr uintmax_t KMaxTranslationFileSize = 4u << 20;

 private:
  std::map<std::string, std::string, std::less<>> ReadTranslations(TKVXLanguages ALanguage);

  std::filesystem::path FTranslationsDir;
  std::mutex FLock;
  TKVXLanguages FLanguage = TKVXLanguages::wlEn;
  std::map<std::string, std::string, std::less<>> FTranslations;
};

}  // namespace kvx
