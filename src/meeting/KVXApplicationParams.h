#pragma once
// The launch parameters of the invitation link the client was started or called with: one
// instance for the process, written by the launch-parameter receiver and the server-selection
// scene, read by the sign-in and join scenes. Main thread only.

#include <string>
#include <string_view>

#include "config/credentials/KVXSecureString.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

class TKVXApplicationParams {
 public:
  // Every field; the link, login, both meeting ids, PIN id, nickname and action trimmed, the
  // server address and the password as given.
  void FillIn(std::string_view AKVXUrl, std::string_view AVMMSAddress, TKVXLanguages ALanguage,
              std::string_view ANickname, std::string_view AAction, std::string_view APinCodeId,
              std::string_view AShortMeetingId, std::string_view AMeetingId,
              const TKVXSecureString& APassword, std::string_view ALogin);
  // Empties the text fields, the password and the link (which may carry it) wiped; the
  // initialized flag and the language stay.
  void Empty();

  bool Initialized() const { return FInitialized; }
  const std::string& KVXUrl() const { return FKVXUrl; }
  const std::string& VMMSAddress() const { return FVMMSAddress; }
  const std::string& Login() const { return FLogin; }
  const TKVXSecureString& Password() const { return FPassword; }
  const std::string& UniqueMeetingId() const { return FUniqueMeetingId; }
  const std::string& ShortMeetingId() const { return FShortMeetingId; }
  const std::string& PinCodeId() const { return FPinCodeId; }
  // "createAccount", "otpLogin", "otpSignup" or anything the link said.
  const std::string& Action() const { return FAction; }
  const std::string& Nickname() const { return FNickname; }
  TKVXLanguages Language() const { return FLanguage; }

 private:
  bool FInitialized = false;
  std::string FKVXUrl, FVMMSAddress, FLogin;
  TKVXSecureString FPassword;
  std::string FUniqueMeetingId, FShortMeetingId, FPinCodeId, FAction, FNickname;
  TKVXLanguages FLanguage = TKVXLanguages::wlSystem;
};

// The process's one instance.
TKVXApplicationParams& GetApplicationParams();

}  // namespace kvx
