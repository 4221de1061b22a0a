/*
 * Holds the values parsed from a version answer in a plain struct and wraps them in an
 * IKVXVersionInfos object whose getters return copies.
 */
#pragma once
// The version infos (threads: KVXVersionInfos.h).

#include "webservices/services/version/KVXVersionInfos.h"

namespace kvx {

// Filled by ParseVersionAnswer. The flags default to false and TOTPLength to 0, which are also the
// values the parser leaves when the answer has no such line.
struct TKVXVersionInfosValues {
  TKVXProtocolVersion ProtocolVersion;
  std::string UpdPath, InstallerUrl, HelpPath;
  bool DelegateAuth = false;
  std::string CustomThemeUrl, CustomThemeSig, SupportPath, ServerName;
  bool PinCodeEnabled = false, FreeRegistrationEnabled = false;
  std::string SsoUrl, SsoCustomText;
  bool OTPEnabled = false;
  int32_t TOTPLength = 0;
};

class TKVXVersionInfosImpl : public TKVXInterfacedObject, public virtual IKVXVersionInfos {
 public:
  explicit TKVXVersionInfosImpl(TKVXVersionInfosValues AValues) : F(std::move(AValues)) {}
  // Builds a new object from a copy of F, so changing the clone through Assign leaves this one as
  // it is.
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TKVXVersionInfosImpl>(F); }
  TKVXProtocolVersion GetProtocolVersion() override { return F.ProtocolVersion; }
  std::string GetUpdPath() override { return F.UpdPath; }
  std::string GetInstallerUrl() override { return F.InstallerUrl; }
  std::string GetHelpPath() override { return F.HelpPath; }
  bool GetDelegateAuth() override { return F.DelegateAuth; }
  std::string GetCustomThemeUrl() override { return F.CustomThemeUrl; }
  std::string GetCustomThemeSig() override { return F.CustomThemeSig; }
  std::string GetSupportPath() override { return F.SupportPath; }
  std::string GetServerName() override { return F.ServerName; }
  bool GetPinCodeEnabled() override { return F.PinCodeEnabled; }
  bool GetFreeRegistrationEnabled() override { return F.FreeRegistrationEnabled; }
  std::string GetSsoUrl() override { return F.SsoUrl; }
  std::string GetSsoCustomText() override { return F.SsoCustomText; }
  bool GetOTPEnabled() override { return F.OTPEnabled; }
  int32_t GetTOTPLength() override { return F.TOTPLength; }
  void Assign(const TKVXPtr<IKVXVersionInfos>& AVersionInfos) override;

 private:
  // The only state: set in the constructor and changed only by Assign.
  TKVXVersionInfosValues F;
};

// The server's answer of "name=value" lines, with the host of the server address for the
// URLs it names. A non-numeric "otp" or "totplength" raises EKVXSoapReplyError.
TKVXVersionInfosValues ParseVersionAnswer(const std::string& AAnswer,
                                          const std::string& AServerHost);

}  // namespace kvx
