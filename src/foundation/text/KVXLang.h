#pragma once
// Languages, translated resource strings and byte-size texts. SetLanguage runs on the main
// thread; the lookups may run anywhere.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/object/KVXObserversNotifier.h"

namespace kvx {

enum class TKVXLanguages : uint8_t {
  wlSystem,
  wlEn,
  wlFr,
  wlAr,
  wlGr,
  wlCh,
  wlDe,
  wlEs,
  wlCs,
  wlHu
};

// The UI's language hook: selects the language and translates resource strings.
class KVXLangUIHook : public virtual IKVXInterface {
 public:
  virtual void UpdateLanguage(TKVXLanguages ALanguage) = 0;
  virtual TKVXLanguages AutoDetectLanguage() = 0;
  virtual void GetRSText(std::string_view AId, std::string& AText) = 0;
  virtual bool GetRSTextEx(std::string_view AId, std::string& AText) = 0;
  virtual TKVXLanguages GetLanguage() = 0;
};

TKVXPtr<KVXLangUIHook> GlobalLangUIHook();
void SetGlobalLangUIHook(TKVXPtr<KVXLangUIHook> AHook);

// Tells its observers, held weakly, that the interface language changed: once per change, with
// no argument, on the thread that changed it (the main thread). Registration from any thread.
class TKVXLangChangeNotifier {
 public:
  TKVXLangChangeNotifier();
  // Observers must be TKVXWeakInterfacedObject; nullptr is ignored.
  void RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver);
  void UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver);
  void NotifyObservers();

 private:
  const TKVXPtr<IKVXObserversNotifier> FNotifier;
};

// The process's notifier; the language hook tells it when its active language changes.
TKVXLangChangeNotifier& GlobalLangChangeNotifier();

// The locale name of a language ("" for wlSystem, "en", "fr", ...).
std::string_view LocaleNameOf(TKVXLanguages ALanguage);
// The stored language number of the configuration is one less than the enumeration value.
TKVXLanguages LanguageIndex(int AStoredNumber);
std::string_view LanguageLocaleName(int AStoredNumber);
// Case-insensitive; an unknown name logs a warning and gives wlSystem.
TKVXLanguages LanguageFromLocaleName(std::string_view AText);

// Remembers the language of the process's formats and tells the hook.
void SetLanguage(TKVXLanguages ALanguage);
TKVXLanguages CurrentFormatLanguage();
TKVXLanguages AutoDetectLanguage();
TKVXLanguages GetLanguage();

// The translated text of a resource-string identifier; the identifier itself without a hook.
std::string GetRSText(std::string_view AId);
bool GetRSTextEx(std::string_view AId, std::string& AText);

// printf-style AFormat with two strings: the number and the unit text ("%s %s" gives "1.5 KB").
std::string FormatByteSize(std::string_view AFormat, uint64_t ABytes);

}  // namespace kvx
