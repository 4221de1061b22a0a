/*
 * Keeps the process's language state and routes translation through a replaceable UI hook. The
 * hook sits in a function-local slot guarded by GHookLock; each lookup copies it out under the
 * lock and calls it afterwards. Without a hook, GetRSText returns the identifier, and GetLanguage
 * and AutoDetectLanguage give wlEn. The enum value indexes KLocaleNames, while configuration
 * numbers are shifted by one through LanguageIndex. FormatByteSize picks a unit step and
 * translates the unit name through GetRSText.
 */
#include "foundation/text/KVXLang.h"

#include <array>
#include <atomic>
#include <mutex>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

constexpr std::array<std::string_view, 10> KLocaleNames = {"",   "en", "fr", "ar", "el",
                                                           "zh", "de", "es", "cs", "hu"};

std::mutex GHookLock;
TKVXPtr<KVXLangUIHook>& HookSlot() {
  static TKVXPtr<KVXLangUIHook> hook;
  return hook;
}
std::atomic<TKVXLanguages> GFormatLanguage{TKVXLanguages::wlSystem};

}  // namespace

TKVXPtr<KVXLangUIHook> GlobalLangUIHook() {
  std::lock_guard lock(GHookLock);
  return HookSlot();
}

void SetGlobalLangUIHook(TKVXPtr<KVXLangUIHook> AHook) {
  std::lock_guard lock(GHookLock);
  HookSlot().Swap(AHook);
}

TKVXLangChangeNotifier::TKVXLangChangeNotifier() : FNotifier(NewObserversNotifierWeak()) {}

void TKVXLangChangeNotifier::RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  FNotifier->RegisterObserver(AObserver);
}

void TKVXLangChangeNotifier::UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  FNotifier->UnregisterObserver(AObserver);
}

void TKVXLangChangeNotifier::NotifyObservers() { FNotifier->NotifyObservers(nullptr); }

TKVXLangChangeNotifier& GlobalLangChangeNotifier() {
  static TKVXLangChangeNotifier notifier;
  return notifier;
}

std::string_view LocaleNameOf(TKVXLanguages ALanguage) {
  const auto index = static_cast<size_t>(ALanguage);
  return index < KLocaleNames.size() ? KLocaleNames[index] : std::string_view();
}

// The stored number is one less than the enum value: 0 gives 1 (wlEn) and 8 gives 9 (wlHu), while
// -1, 9 or anything further out gives wlSystem.
TKVXLanguages LanguageIndex(int AStoredNumber) {
  const int index = AStoredNumber + 1;
  return index >= 0 && index <= 9 ? static_cast<TKVXLanguages>(index) : TKVXLanguages::wlSystem;
}

std::string_view LanguageLocaleName(int AStoredNumber) {
  return LocaleNameOf(LanguageIndex(AStoredNumber));
}

TKVXLanguages LanguageFromLocaleName(std::string_view AText) {
  for (size_t i = 0; i < KLocaleNames.size(); ++i)
    if (SameTextAscii(KLocaleNames[i], AText)) return static_cast<TKVXLanguages>(i);
  UtilsLogWarning(nullptr, "Unrecognized language %s, take default value %s", std::string(AText),
                  std::string(KLocaleNames[0]));
  return TKVXLanguages::wlSystem;
}

void SetLanguage(TKVXLanguages ALanguage) {
  // The process's number formats stay the C locale's: switching the C library locale would
  // change how every number in files and on the wire is written and read.
  GFormatLanguage = ALanguage;
  // GlobalLangUIHook holds GHookLock only while it returns, so UpdateLanguage runs without the
  // lock held.
  if (auto hook = GlobalLangUIHook()) hook->UpdateLanguage(ALanguage);
}

TKVXLanguages CurrentFormatLanguage() { return GFormatLanguage; }

TKVXLanguages AutoDetectLanguage() {
  auto hook = GlobalLangUIHook();
  return hook ? hook->AutoDetectLanguage() : TKVXLanguages::wlEn;
}

TKVXLanguages GetLanguage() {
  auto hook = GlobalLangUIHook();
  return hook ? hook->GetLanguage() : TKVXLanguages::wlEn;
}

std::string GetRSText(std::string_view AId) {
  std::string text(AId);
  if (auto hook = GlobalLangUIHook()) hook->GetRSText(AId, text);
  return text;
}

bool GetRSTextEx(std::string_view AId, std::string& AText) {
  AText = std::string(AId);
  if (auto hook = GlobalLangUIHook()) return hook->GetRSTextEx(AId, AText);
  // Without a hook the text is the identifier, so the result only tells whether the identifier has
  // a character other than space, tab, CR or LF.
  return AId.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::string FormatByteSize(std::string_view AFormat, uint64_t ABytes) {
  struct TStep {
    uint64_t Below;
    const char* Unit;
    double Divisor;
  };
  static constexpr TStep KSteps[] = {{1024ULL, "RSSizeFormatB", 1.0},
                                     {1048576ULL, "RSSizeFormatKB", 1024.0},
                                     {1073741824ULL, "RSSizeFormatMB", 1048576.0},
                                     {1099511627776ULL, "RSSizeFormatGB", 1073741824.0},
                                     {UINT64_MAX, "RSSizeFormatTB", 1099511627776.0}};
  size_t i = 0;
  while (i + 1 < std::size(KSteps) && ABytes >= KSteps[i].Below) ++i;
  const double value = double(ABytes) / KSteps[i].Divisor;
  const std::string number =
      (i == 0 || value > 10) ? fmt::sprintf("%.0f", value) : fmt::sprintf("%.1f", value);
  return fmt::sprintf(AFormat, number, GetRSText(KSteps[i].Unit));
}

}  // namespace kvx
