#pragma once
// The client's resource-string table: English defaults by "RS..." identifier, replaced by the
// translations of the active language, read from "<folder>/<locale>.lng" files of lines
// "Identifier=Text" (UTF-8, '#' starts a comment line, "\n" stands for a line break).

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

 private:
  std::filesystem::path FTranslationsDir;
  std::mutex FLock;
  TKVXLanguages FLanguage = TKVXLanguages::wlEn;
  std::map<std::string, std::string, std::less<>> FTranslations;
};

}  // namespace kvx
