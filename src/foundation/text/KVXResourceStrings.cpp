/*
 * Serves resource strings from a per-language translation file, with built-in English defaults
 * behind it. UpdateLanguage resolves the language and reads "<locale>.lng" from the translations
 * directory outside FLock. It then swaps the map and the language in under FLock and tells
 * GlobalLangChangeNotifier when the language changed. GetRSText and GetRSTextEx look in the loaded
 * map first, then in KDefaults, so an untranslated identifier still gets its English text. FLock
 * guards FLanguage and FTranslations while lookups run on any thread.
 */
#include "foundation/text/KVXResourceStrings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Sorted by identifier for the binary search below.
constexpr auto KDefaults = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"RSCertificateCheckFailed", "The server's certificate could not be verified."},
    {"RSCertificateCheckFailedAdvise",
     "Check your computer's date and time, or ask your administrator about the certificates in "
     "use."},
    {"RSConnectToVarnel", "Connect to Varnel"},
    {"RSCreateAnAccount", "Create an account"},
    {"RSLoginPasswordPromptCaption", "Proxy authentication"},
    {"RSNeedAuthProxy", "The proxy server needs a user name and a password."},
    {"RSRightsChangedMsg", "Your rights in the meeting have changed"},
    {"RSRightsRequestTitle", "Rights request"},
    {"RSSelectAServer", "Select a server"},
    {"RSServer", "Server"},
    {"RSSettings", "Settings"},
    {"RSShareRightRequest", "%s wants the right to share"},
    {"RSSizeFormatB", "B"},
    {"RSSizeFormatGB", "GB"},
    {"RSSizeFormatKB", "KB"},
    {"RSSizeFormatMB", "MB"},
    {"RSSizeFormatTB", "TB"},
    {"RSTalkRightRequest", "%s wants the right to talk"},
    {"RSTimeout", "connection timeout"},
    {"RSURINoHost", "No host found in URI"},
    {"RSURINoProto", "No protocol found in URI"},
    {"RSVMMS_EMPTY_KEY", "Your authentication information has changed: you must re-authenticate."},
    {"RSWelcomeToVarnel", "Welcome to Varnel"},
    {"RS_ALREADY_CONNECTED_TO_A_MEETING",
     "Your account is already connected to this meeting, maybe from another device."},
    {"RS_CONFCALL_CODE_FORMAT", "Code: %s"},
    {"RS_DURATION_HH", "h"},
    {"RS_ERR_CON_ACTIVE", "This meeting is not active."},
    {"RS_ERR_CON_AUTHENTICATE", "You could not be authenticated for this meeting."},
    {"RS_ERR_CON_AUTH_SERV_UNREACH", "The authentication server cannot be reached."},
    {"RS_ERR_CON_DUPLICATE_NICKNAME", "This name is already used in the meeting."},
    {"RS_ERR_ERRONEOUS_LOGIN_INFOS", "Invalid email or password."},
    {"RS_ERR_NOT_SPECIFIED", "The connection to the meeting was refused."},
    {"RS_ERR_SOAP", "A SOAP error has occurred with the following message : %s"},
    {"RS_ERR_SOAP_AUTH_REQUIRED", "(%s) : An authentication is required by your proxy."},
    {"RS_ERR_SOAP_DNS_NOT_SOLVED",
     "(%s) : It seems that the domain name of the server to which you try to connect can not be "
     "solved by your proxy."},
    {"RS_ERR_SOAP_FORBIDDEN", "(%s) : The access to the server is forbidden by your proxy."},
    {"RS_ERR_SOAP_SERVER_NOT_RESPOND",
     "(%s) : Can't reach the server. If you use a proxy, check your proxy settings."},
    {"RS_ERR_UNEXCEPTED", "An unexpected error (%s) has occurred with the following message : %s"},
    {"RS_ERR_URL_NOT_GOOD",
     "Can't connect to the server. Check that the URL you entered is correct.\r\n"
     "If you use a proxy, check also your proxy settings."},
    {"RS_EmailNotValid", "Not a valid email address"},
    {"RS_MessageButtonTextAbort", "Abort"},
    {"RS_MessageButtonTextAll", "All"},
    {"RS_MessageButtonTextCancel", "Cancel"},
    {"RS_MessageButtonTextHelp", "Help"},
    {"RS_MessageButtonTextIgnore", "Ignore"},
    {"RS_MessageButtonTextNo", "No"},
    {"RS_MessageButtonTextNoToAll", "No to All"},
    {"RS_MessageButtonTextOK", "OK"},
    {"RS_MessageButtonTextRetry", "Retry"},
    {"RS_MessageButtonTextYes", "Yes"},
    {"RS_MessageButtonTextYesToAll", "Yes to All"},
    {"RS_MessageCaptionChat", "Chat"},
    {"RS_MessageCaptionConfirmation", "Confirmation"},
    {"RS_MessageCaptionError", "Error"},
    {"RS_MessageCaptionFileTransfer", "File transfer"},
    {"RS_MessageCaptionInformation", "Information"},
    {"RS_MessageCaptionWarning", "Warning"},
});
// Looked up by binary search.
static_assert(std::is_sorted(KDefaults.begin(), KDefaults.end()));

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n changes, into CR LF: "a\nb" in the file becomes a, CR, LF, b.
    // Any other backslash is kept.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TKVXResourceStrings::TKVXResourceStrings(std::filesystem::path ATranslationsDir)
    : FTranslationsDir(std::move(ATranslationsDir)) {}

// The order is by byte value, so "RSW..." comes before "RS_..." ('_' sorts after upper-case
// letters), and "RS_ERR_..." comes before "RS_EmailNotValid".
std::string_view TKVXResourceStrings::DefaultText(std::string_view AId) {
  auto it =
      std::lower_bound(KDefaults.begin(), KDefaults.end(), AId,
                       [](const auto& entry, std::string_view id) { return entry.first < id; });
  return it != KDefaults.end() && it->first == AId ? it->second : std::string_view();
}

void TKVXResourceStrings::UpdateLanguage(TKVXLanguages ALanguage) {
  // After this step FLanguage can only receive a concrete language from wlEn to wlHu.
  if (ALanguage == TKVXLanguages::wlSystem)
    ALanguage = AutoDetectLanguage();
  else if (static_cast<int>(ALanguage) > static_cast<int>(TKVXLanguages::wlHu))
    ALanguage = TKVXLanguages::wlEn;
  std::map<std::string, std::string, std::less<>> translations;
  // English, or an empty directory, loads nothing, and every text then comes from KDefaults. The
  // file is read before FLock is taken, so lookups on other threads wait only for the swap.
  if (ALanguage != TKVXLanguages::wlEn && !FTranslationsDir.empty())
    translations = ReadTranslations(ALanguage);
  bool changed = false;
  {
    std::lock_guard lock(FLock);
    // The map is replaced even when the language is the same, so reloading refreshes the texts
    // without notifying observers.
    changed = FLanguage != ALanguage;
    FLanguage = ALanguage;
    FTranslations = std::move(translations);
  }
  // Outside the lock: observers read texts again.
  if (changed) GlobalLangChangeNotifier().NotifyObservers();
}

std::map<std::string, std::string, std::less<>> TKVXResourceStrings::ReadTranslations(
    TKVXLanguages ALanguage) {
  std::map<std::string, std::string, std::less<>> translations;
  // wlFr, for one, reads fr.lng in FTranslationsDir.
  const auto file = FTranslationsDir / (std::string(LocaleNameOf(ALanguage)) + ".lng");
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // A missing or unreadable file gives an empty map, so the English defaults serve every text.
  if (ec) {
    UtilsLogWarning(this, "No translation file %s, English texts are used", file.string());
    return translations;
  }
  if (size > KMaxTranslationFileSize) {
    UtilsLogWarning(this, "Translation file %s is too large (%d bytes), English texts are used",
                    file.string(), size);
    return translations;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // A file that fails to open after the size check yields no lines and an empty map, with no
  // warning.
  while (std::getline(in, line)) {
    // Accepts CRLF files by dropping the CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    // The key runs to the first "=" and is not trimmed, so values may hold "=", but "RSServer = X"
    // gives the key "RSServer ". A repeated key keeps its last value.
    translations[line.substr(0, eq)] = Unescape(std::string_view(line).substr(eq + 1));
  }
  return translations;
}

TKVXLanguages TKVXResourceStrings::AutoDetectLanguage() {
  // The user's locale, as the environment gives it: "fr_FR.UTF-8" -> "fr".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first variable with a non-empty value decides, and the break below skips the others:
    // LC_ALL=C gives wlEn even with LANG=fr_FR.
    if (!value || !*value) continue;
    std::string_view locale(value);
    // Cuts at the territory, codeset or modifier: "de_DE.UTF-8" gives "de", which matches wlDe.
    locale = locale.substr(0, locale.find_first_of("_.@"));
    // Starts at 1 to skip wlSystem.
    for (int i = 1; i <= 9; ++i) {
      const auto lang = static_cast<TKVXLanguages>(i);
      if (LocaleNameOf(lang) == locale) return lang;
    }
    break;
  }
  return TKVXLanguages::wlEn;
}

void TKVXResourceStrings::GetRSText(std::string_view AId, std::string& AText) {
  {
    std::lock_guard lock(FLock);
    if (auto it = FTranslations.find(AId); it != FTranslations.end()) {
      AText = it->second;
      return;
    }
  }
  // KDefaults is constant, so it is read after FLock is released.
  const std::string_view text = DefaultText(AId);
  AText = text.empty() ? "No translation found for: " + std::string(AId) : std::string(text);
}

bool TKVXResourceStrings::GetRSTextEx(std::string_view AId, std::string& AText) {
  GetRSText(AId, AText);
  // Only an identifier with no default can be unknown. Its placeholder text from GetRSText is
  // cleared when the map lacks it too, so the result is false.
  if (DefaultText(AId).empty()) {
    std::lock_guard lock(FLock);
    if (FTranslations.find(AId) == FTranslations.end()) AText.clear();
  }
  // True when some character other than space or tab remains.
  return AText.find_first_not_of(" \t") != std::string::npos;
}

TKVXLanguages TKVXResourceStrings::GetLanguage() {
  std::lock_guard lock(FLock);
  return FLanguage;
}

}  // namespace kvx
