#pragma once
// Asking the user for a login and password (proxy log-in). The dialog itself comes with the UI.

#include <string>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXLoginPasswordValidateResult { vrBadLogin, vrBadPassword, vrOk };

class IKVXLoginPasswordValidator : public virtual IKVXInterface {
 public:
  virtual TKVXLoginPasswordValidateResult Validate(const std::string& ALogin,
                                                   const std::string& APassword) = 0;
};

// Shows a dialog pre-filled with the login and password; true when the user confirmed.
class IKVXLoginPasswordRequesterPrompt : public virtual IKVXInterface {
 public:
  virtual bool Request(std::string_view AMessage, std::string& ALogin, std::string& APassword) = 0;
};

// Prompts until the validator accepts or the user cancels; the caller's values change only on
// success.
class IKVXLoginPasswordRequester : public virtual IKVXInterface {
 public:
  virtual bool Request(std::string_view AMessage, std::string& ALogin, std::string& APassword,
                       const TKVXPtr<IKVXLoginPasswordValidator>& ALoginPasswordValidator) = 0;
};

// The login a credential dialog returns, without its "<target>\" prefix when it has one.
std::string StripCredentialTarget(std::string_view AReturnedLogin, std::string_view ATargetName);

// The prompt the UI installs; nullptr until then.
TKVXPtr<IKVXLoginPasswordRequesterPrompt> GlobalLoginPasswordPrompt();
void SetGlobalLoginPasswordPrompt(TKVXPtr<IKVXLoginPasswordRequesterPrompt> APrompt);

// A requester over the installed prompt (asserts "p" when there is none).
TKVXPtr<IKVXLoginPasswordRequester> NewLoginPasswordRequester();

}  // namespace kvx
