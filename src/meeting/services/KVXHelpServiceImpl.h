#pragma once
// The help service. Any thread: the connect infos are guarded by the service's lock.

#include <mutex>

#include "meeting/services/KVXHelpService.h"
#include "platform/KVXUrlOpener.h"

namespace kvx {

class TKVXHelpService : public TKVXInterfacedObject, public virtual IKVXHelpService {
 public:
  // AOpener nullptr: the desktop's opener (xdg-open).
  explicit TKVXHelpService(TKVXPtr<IKVXUrlOpener> AOpener = nullptr);

  void OpenURL(const std::string& AUrl) override;
  void OpenVmmsURL(const std::string& AUrl) override;
  void OpenVMMSUrl() override;
  void SetConnectInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos) override;
  void ShowHelp() override;
  void ContactSupport() override;
  void VisitVarnelWebSite() override;
  void OpenImportContactsPage() override;
  void OpenForgotPasswordPage() override;
  void OpenDeleteMyAccount() override;
  bool CanOpenVMMSUrl() override;
  std::string GetViewRecordingPage(const TKVXPtr<IKVXString>& AUniqueID) override;
  std::string GetReadTranscriptionPage(const TKVXPtr<IKVXString>& AUniqueID) override;
  std::string GetMeetingAttachmentsUri(const std::string& AUniqueID) override;
  TKVXPtr<IKVXString> GetJavascriptLogin() override;
  TKVXPtr<IKVXString> GetJavascriptSso() override;

 private:
  TKVXPtr<IKVXConnectInfos> ConnectInfos();
  // Opens the server address followed by APage; nothing without connect infos.
  void OpenServerPage(const std::string& APage);

  const TKVXPtr<IKVXUrlOpener> FOpener;
  std::mutex FLock;
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
};

// AText as the inside of a JavaScript (and JSON) string literal: backslash, double quote, control
// characters, U+2028 and U+2029 escaped, so that the text cannot end the literal or the line.
void AppendJavascriptStringContent(std::string& AOut, std::string_view AText);

}  // namespace kvx
