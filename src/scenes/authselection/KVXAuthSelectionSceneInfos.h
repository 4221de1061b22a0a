/*
 * Carries the account's connection details and one automatic action for the auth selection scene.
 * Both are fixed when the object is built, and the interface offers no setter.
 */
#pragma once
// The model of "authSelectionScene": whose account and what to do at once. Main thread only.

#include <cstdint>

#include "config/credentials/KVXConnectInfos.h"

namespace kvx {

// A value-initialised TKVXAuthSelectionAutoAction{} equals saaNone, the first enumerator.
enum class TKVXAuthSelectionAutoAction : uint8_t {
  saaNone,
  saaLoginWithPassword,
  saaLoginOTP,
  saaLoginSSO,
  saaConfirmAccountOtp,
  saaAlreadyLoggedIn,
  saaLoginWithRememberMeToken
};

class IKVXAuthSelectionSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3E7A1D52-94C0-4B6F-8A21-D5C9E0F7B312}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual TKVXAuthSelectionAutoAction GetAutoAction() = 0;
};

class TKVXAuthSelectionSceneInfos : public TKVXInterfacedObject,
                                    public virtual IKVXAuthSelectionSceneInfos {
 public:
  // Takes the pointer by value and moves it into the field.
  TKVXAuthSelectionSceneInfos(TKVXPtr<IKVXConnectInfos> AConnectInfos,
                              TKVXAuthSelectionAutoAction AAutoAction)
      : FConnectInfos(std::move(AConnectInfos)), FAutoAction(AAutoAction) {}
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  TKVXAuthSelectionAutoAction GetAutoAction() override { return FAutoAction; }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  TKVXAuthSelectionAutoAction FAutoAction;
};

}  // namespace kvx
