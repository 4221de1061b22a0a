#pragma once
// The web pages the client shows outside itself (online help, support, account pages of the
// meeting server, the maker's web site), the addresses of recording and attachment pages, and
// the scripts the embedded web view runs to sign in or read a single-sign-on code. The context
// object "helpService". Any thread.

#include <string>

#include "config/credentials/KVXConnectInfos.h"
#include "foundation/object/KVXBoxedValues.h"

namespace kvx {

// The machine-policy value (under KVXClientPolicyKey) holding the maker's web-site address.
constexpr const char* KWebSitePolicyValue = "WebSiteURL";

class IKVXHelpService : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3E9D2A71-6B0C-4F85-8D14-A7C3E5F1B260}");
  // Hands the address to the desktop's browser (http and https only); the outcome is not
  // reported.
  virtual void OpenURL(const std::string& AUrl) = 0;
  // The server's root (scheme, host and port of the server address; its path, user and password
  // dropped), then "/" and AUrl when given.
  virtual void OpenVmmsURL(const std::string& AUrl) = 0;
  virtual void OpenVMMSUrl() = 0;
  // nullptr is an assertion ("na").
  virtual void SetConnectInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos) = 0;
  // These open their page; all but VisitVarnelWebSite do nothing before SetConnectInfos.
  virtual void ShowHelp() = 0;
  virtual void ContactSupport() = 0;
  virtual void VisitVarnelWebSite() = 0;
  virtual void OpenImportContactsPage() = 0;
  virtual void OpenForgotPasswordPage() = 0;
  virtual void OpenDeleteMyAccount() = 0;
  // Connect infos are set and their server address is not empty.
  virtual bool CanOpenVMMSUrl() = 0;
  // Empty before SetConnectInfos; values put into the addresses are percent-encoded.
  virtual std::string GetViewRecordingPage(const TKVXPtr<IKVXString>& AUniqueID) = 0;
  virtual std::string GetReadTranscriptionPage(const TKVXPtr<IKVXString>& AUniqueID) = 0;
  // Relative to the server address.
  virtual std::string GetMeetingAttachmentsUri(const std::string& AUniqueID) = 0;
  // enableWebviewMode("<login>", "<password>"); with both as JavaScript string literals; empty
  // before SetConnectInfos. The result holds the only clear copy of the password and wipes it
  // when released.
  virtual TKVXPtr<IKVXString> GetJavascriptLogin() = 0;
  // One line that evaluates to the value of the page's element "code", or "".
  virtual TKVXPtr<IKVXString> GetJavascriptSso() = 0;
};

}  // namespace kvx
