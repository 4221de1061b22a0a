/*
 * Keeps one process-wide prompt behind a mutex and builds requesters over it. Each requester takes
 * the prompt once, then loops prompting and validating on local copies of the login and password.
 */
#include "foundation/os/KVXLoginPasswordRequestImpl.h"

#include <mutex>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

std::mutex GPromptLock;
TKVXPtr<IKVXLoginPasswordRequesterPrompt>& PromptSlot() {
  static TKVXPtr<IKVXLoginPasswordRequesterPrompt> prompt;
  return prompt;
}

}  // namespace

std::string StripCredentialTarget(std::string_view AReturnedLogin, std::string_view ATargetName) {
  const std::string prefix = std::string(ATargetName) + "\\";
  if (AReturnedLogin.substr(0, prefix.size()) == prefix)
    return std::string(AReturnedLogin.substr(prefix.size()));
  return std::string(AReturnedLogin);
}

TKVXPtr<IKVXLoginPasswordRequesterPrompt> GlobalLoginPasswordPrompt() {
  std::lock_guard lock(GPromptLock);
  return PromptSlot();
}

void SetGlobalLoginPasswordPrompt(TKVXPtr<IKVXLoginPasswordRequesterPrompt> APrompt) {
  std::lock_guard lock(GPromptLock);
  // The old prompt moves into APrompt and is released only after the lock is gone.
  PromptSlot().Swap(APrompt);
}

TKVXPtr<IKVXLoginPasswordRequester> NewLoginPasswordRequester() {
  return MakeKVX<TKVXLoginPasswordRequester>(GlobalLoginPasswordPrompt());
}

TKVXLoginPasswordRequester::TKVXLoginPasswordRequester(
    TKVXPtr<IKVXLoginPasswordRequesterPrompt> APrompt)
    : FPrompt(std::move(APrompt)) {
  KVX_ASSERT(FPrompt, "p");
}

bool TKVXLoginPasswordRequester::Request(
    std::string_view AMessage, std::string& ALogin, std::string& APassword,
    const TKVXPtr<IKVXLoginPasswordValidator>& ALoginPasswordValidator) {
  KVX_ASSERT(ALoginPasswordValidator, "ALoginPasswordValidator");
  std::string login = ALogin;
  std::string password = APassword;
  for (;;) {
    bool confirmed = false;
    // A prompt that throws is logged and treated as a cancel.
    try {
      confirmed = FPrompt->Request(AMessage, login, password);
    } catch (const std::exception& e) {
      GlobalUtilsLog()->LogError(this, e, AMessage);
    }
    if (!confirmed) return false;
    // A rejected pair, bad login or bad password alike, prompts again with what the user last
    // entered; a throwing validator leaves the caller's values unchanged.
    if (ALoginPasswordValidator->Validate(login, password) ==
        TKVXLoginPasswordValidateResult::vrOk) {
      ALogin = std::move(login);
      APassword = std::move(password);
      return true;
    }
  }
}

}  // namespace kvx
