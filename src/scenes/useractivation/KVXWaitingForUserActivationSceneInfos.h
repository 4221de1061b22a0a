/*
 * Declares one interface and one implementation for each of the two waiting scenes' models. The
 * code scene keeps connect infos, a mode, the protected password and the e-mail. The link scene
 * keeps the same values but has a proc in place of the mode. Each implementation's constructor
 * hands its arguments to its own Setup, so building an object and calling Setup later leave it in
 * the same state, and each getter returns its stored field. Setup can be called again at any time
 * to replace all four values at once.
 */
#pragma once
// The models of the two scenes that wait for an account's activation: by a code sent by e-mail,
// and, for older servers, by a link in an e-mail. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "config/credentials/KVXConnectInfos.h"
#include "config/credentials/KVXSecureString.h"

namespace kvx {

// Stored as one byte; smSignup is what an implementation holds before its Setup runs.
enum class TKVXWaitingForUserActivationSceneMode : uint8_t { smSignup, smLogin };
// Run by the link scene once the account is activated.
using TKVXWaitingForUserActivationRetroProc = std::function<void()>;

// Model of the code scene.
class IKVXWaitingForUserActivationSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{978A227D-EDCD-4AC8-A5CB-46190F930B69}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual std::string GetSignupEmail() = 0;
  // The protected form of the new account's password.
  virtual TKVXSecureString GetSignupPassword() = 0;
  virtual TKVXWaitingForUserActivationSceneMode GetMode() = 0;
  // Replaces all four values without checking them, so a null connect infos or an empty e-mail is
  // stored as given.
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                     TKVXWaitingForUserActivationSceneMode AMode,
                     const TKVXSecureString& ASignupPassword, const std::string& ASignupEmail) = 0;
};

// Model of the link scene; it has a proc where the code scene's model has a mode.
class IKVXWaitingForUserActivationRetroSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1F34F53B-784D-4090-B8D3-5A46256D6EA4}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual std::string GetSignupEmail() = 0;
  virtual TKVXSecureString GetSignupPassword() = 0;
  // Gives the stored std::function; if Setup received an empty one, calling the result throws
  // std::bad_function_call.
  virtual TKVXWaitingForUserActivationRetroProc GetProc() = 0;
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                     TKVXWaitingForUserActivationRetroProc AProc,
                     const TKVXSecureString& ASignupPassword, const std::string& ASignupEmail) = 0;
};

class TKVXWaitingForUserActivationSceneInfos
    : public TKVXInterfacedObject,
      public virtual IKVXWaitingForUserActivationSceneInfos {
 public:
  TKVXWaitingForUserActivationSceneInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                         TKVXWaitingForUserActivationSceneMode AMode,
                                         const TKVXSecureString& ASignupPassword,
                                         const std::string& ASignupEmail) {
    // The qualified call binds to this class's Setup without virtual dispatch, the same function a
    // virtual call in a constructor would reach.
    TKVXWaitingForUserActivationSceneInfos::Setup(AConnectInfos, AMode, ASignupPassword,
                                                  ASignupEmail);
  }
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  std::string GetSignupEmail() override { return FSignupEmail; }
  TKVXSecureString GetSignupPassword() override { return FSignupPassword; }
  TKVXWaitingForUserActivationSceneMode GetMode() override { return FMode; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
             TKVXWaitingForUserActivationSceneMode AMode, const TKVXSecureString& ASignupPassword,
             const std::string& ASignupEmail) override {
    FConnectInfos = AConnectInfos;
    FMode = AMode;
    FSignupPassword = ASignupPassword;
    FSignupEmail = ASignupEmail;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  std::string FSignupEmail;
  TKVXSecureString FSignupPassword;
  // Seen only before the constructor's Setup overwrites it.
  TKVXWaitingForUserActivationSceneMode FMode = TKVXWaitingForUserActivationSceneMode::smSignup;
};

class TKVXWaitingForUserActivationRetroSceneInfos
    : public TKVXInterfacedObject,
      public virtual IKVXWaitingForUserActivationRetroSceneInfos {
 public:
  TKVXWaitingForUserActivationRetroSceneInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                              TKVXWaitingForUserActivationRetroProc AProc,
                                              const TKVXSecureString& ASignupPassword,
                                              const std::string& ASignupEmail) {
    // AProc comes by value and is moved on, so the constructor itself makes no extra copy of the
    // callable.
    TKVXWaitingForUserActivationRetroSceneInfos::Setup(AConnectInfos, std::move(AProc),
                                                       ASignupPassword, ASignupEmail);
  }
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  std::string GetSignupEmail() override { return FSignupEmail; }
  TKVXSecureString GetSignupPassword() override { return FSignupPassword; }
  TKVXWaitingForUserActivationRetroProc GetProc() override { return FProc; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
             TKVXWaitingForUserActivationRetroProc AProc, const TKVXSecureString& ASignupPassword,
             const std::string& ASignupEmail) override {
    FConnectInfos = AConnectInfos;
    // Moved in, so the by-value parameter is left empty after Setup.
    FProc = std::move(AProc);
    FSignupPassword = ASignupPassword;
    FSignupEmail = ASignupEmail;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  std::string FSignupEmail;
  TKVXSecureString FSignupPassword;
  TKVXWaitingForUserActivationRetroProc FProc;
};

}  // namespace kvx
