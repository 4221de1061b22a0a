/*
 * Implements the help service: each page opener takes a snapshot of the connect infos, builds an
 * address from the server address, the online-help address or a machine-policy value, and passes
 * it to the URL opener chosen at construction. The recording and attachment getters only return
 * addresses. The login script escapes login and password through AppendJavascriptStringContent
 * into a self-wiping string, and the single-sign-on script is fixed text.
 */
#include "meeting/services/KVXHelpServiceImpl.h"

#include "config/credentials/KVXSecureString.h"
#include "foundation/os/KVXMachinePolicy.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUriUtils.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

// A script that carries the password: wiped when its last holder lets go.
class TKVXSecretScript : public TKVXNukeString, public virtual IKVXString {
 public:
  explicit TKVXSecretScript(std::string&& AText) : TKVXNukeString(std::move(AText)) {}
  std::string GetValue() override { return Text(); }
};

std::string HelpServerRoot(const std::string& AServerAddress) {
  const TIdURI uri(AServerAddress);
  std::string root;
  if (!uri.Protocol.empty()) root = uri.Protocol + "://";
  // The user information of the address stays out of the browser's history.
  root += uri.IPVersion == 6 ? "[" + uri.Host + "]" : uri.Host;
  if (!uri.Port.empty()) root += ":" + uri.Port;
  return root;
}

}  // namespace

void AppendJavascriptStringContent(std::string& AOut, std::string_view AText) {
  static constexpr char KHex[] = "0123456789abcdef";
  for (size_t i = 0; i < AText.size(); ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    switch (c) {
      case '\\':
        AOut += "\\\\";
        continue;
      case '"':
        AOut += "\\\"";
        continue;
      case '\n':
        AOut += "\\n";
        continue;
      case '\r':
        AOut += "\\r";
        continue;
      case '\t':
        AOut += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      AOut += "\\u00";
      AOut += KHex[c >> 4];
      AOut += KHex[c & 0x0F];
    } else if (c == 0xE2 && i + 2 < AText.size() && AText[i + 1] == '\x80' &&
               (AText[i + 2] == '\xA8' || AText[i + 2] == '\xA9')) {
      // Line and paragraph separators end a line in older JavaScript.
      AOut += AText[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips the two bytes just escaped; the bounds test above makes sure both exist, so a
      // truncated E2 80 at the end is copied as plain bytes.
      i += 2;
    } else {
      AOut += char(c);
    }
  }
}

// A null AOpener falls back to NewXdgUrlOpener(), and OpenURL calls FOpener with no null check.
TKVXHelpService::TKVXHelpService(TKVXPtr<IKVXUrlOpener> AOpener)
    : FOpener(AOpener ? std::move(AOpener) : NewXdgUrlOpener()) {}

// The pointer is copied under the lock, so a caller builds its whole address from one snapshot
// even if SetConnectInfos runs meanwhile.
TKVXPtr<IKVXConnectInfos> TKVXHelpService::ConnectInfos() {
  std::lock_guard lock(FLock);
  return FConnectInfos;
}

void TKVXHelpService::OpenURL(const std::string& AUrl) { FOpener->OpenURL(AUrl); }

void TKVXHelpService::OpenVmmsURL(const std::string& AUrl) {
  const auto infos = ConnectInfos();
  if (!infos) {
    UtilsLogWarning(this, "%s", "OpenVmmsURL without connect infos: nothing opened");
    return;
  }
  std::string url = HelpServerRoot(infos->GetVMMSAddress());
  if (!AUrl.empty()) url += "/" + AUrl;
  OpenURL(url);
}

void TKVXHelpService::OpenVMMSUrl() {
  if (CanOpenVMMSUrl()) OpenVmmsURL("");
}

void TKVXHelpService::SetConnectInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos) {
  KVX_ASSERT(AConnectInfos, "na");
  std::lock_guard lock(FLock);
  FConnectInfos = AConnectInfos;
}

void TKVXHelpService::ShowHelp() {
  if (const auto infos = ConnectInfos()) OpenURL(infos->GetOnlineHelp());
}

// The page name is appended to the full server address with no separator added; only the e-mail is
// percent-encoded.
void TKVXHelpService::ContactSupport() {
  if (const auto infos = ConnectInfos())
    OpenURL(infos->GetVMMSAddress() +
            "contactSupport.html?email=" + PercentEncode(infos->GetEmail()));
}

void TKVXHelpService::VisitVarnelWebSite() {
  // Needs no connect infos: the address comes only from the machine policy.
  const auto site = ReadMachinePolicyValue(KVXClientPolicyKey, KWebSitePolicyValue);
  if (!site || site->empty()) {
    UtilsLogInfo(this, "No web-site address in the machine policy (%s): nothing opened",
                 KWebSitePolicyValue);
    return;
  }
  OpenURL(*site);
}

void TKVXHelpService::OpenServerPage(const std::string& APage) {
  if (const auto infos = ConnectInfos()) OpenURL(infos->GetVMMSAddress() + APage);
}

void TKVXHelpService::OpenImportContactsPage() {
  OpenServerPage("secure/attendee/addContacts.html");
}

void TKVXHelpService::OpenForgotPasswordPage() { OpenServerPage("forgot-password?vcc=1"); }

void TKVXHelpService::OpenDeleteMyAccount() {
  OpenServerPage("secure/attendee/deleteAccount.html");
}

bool TKVXHelpService::CanOpenVMMSUrl() {
  const auto infos = ConnectInfos();
  return infos && !infos->GetVMMSAddress().empty();
}

// A null ID gives an empty umi value; the ID is percent-encoded so it stays inside the umi
// parameter of the redirect.
std::string TKVXHelpService::GetViewRecordingPage(const TKVXPtr<IKVXString>& AUniqueID) {
  const auto infos = ConnectInfos();
  if (!infos) return {};
  return infos->GetVMMSAddress() +
         "login.html?vcc=1&redirect=/duva/secure/vcc/meetingVideo.html?umi=" +
         PercentEncode(AUniqueID ? AUniqueID->GetValue() : std::string());
}

std::string TKVXHelpService::GetReadTranscriptionPage(const TKVXPtr<IKVXString>& AUniqueID) {
  return GetViewRecordingPage(AUniqueID);
}

// Needs no connect infos: ID "42" gives "duva/meeting/42#attachments".
std::string TKVXHelpService::GetMeetingAttachmentsUri(const std::string& AUniqueID) {
  return "duva/meeting/" + PercentEncode(AUniqueID) + "#attachments";
}

TKVXPtr<IKVXString> TKVXHelpService::GetJavascriptLogin() {
  const auto infos = ConnectInfos();
  if (!infos) return MakeKVX<TKVXString>(std::string());
  const std::string login = infos->GetLogin();
  const TKVXSecureString password = infos->GetPassword();
  static constexpr std::string_view KHead = "enableWebviewMode(\"", KMiddle = "\", \"",
                                    KTail = "\");";
  // Room for the longest escapes up front: the text never moves, so no freed copy of the
  // password is left behind.
  std::string script;
  // A byte becomes at most six bytes and a three-byte separator becomes six, so a 5-byte login and
  // 8-byte password reserve 19 + 30 + 4 + 48 + 3 = 104 bytes.
  script.reserve(KHead.size() + 6 * login.size() + KMiddle.size() + 6 * password.Length() +
                 KTail.size());
  script += KHead;
  AppendJavascriptStringContent(script, login);
  script += KMiddle;
  AppendJavascriptStringContent(script, password.View());
  script += KTail;
  return MakeKVX<TKVXSecretScript>(std::move(script));
}

TKVXPtr<IKVXString> TKVXHelpService::GetJavascriptSso() {
  return MakeKVX<TKVXString>(
      "function getcode() {"
      "  if(document.getElementById(\"code\") != undefined){"
      "    return(document.getElementById(\"code\").value);"
      "  } else {"
      "    return(\"\");"
      "  }"
      "}"
      "getcode();");
}

}  // namespace kvx
