/*
 * Carries an account's connect infos and one automatic action into "connectSwitchScene". The
 * routing picks the action, and the scene reads both values through the interface. Both values are
 * fixed at construction and have no setters.
 */
#pragma once
// The model of "connectSwitchScene": whose account and what to do at once. Main thread only.

#include <cstdint>

#include "config/credentials/KVXConnectInfos.h"

namespace kvx {

enum class TKVXConnectSwitchAutoAction : uint8_t {
  // Kept by the routing when neither a launch action nor a stored entry matches.
  caaNone,
  caaCreateAccount,
  caaLoginWithPassword,
  caaLoginOTP,
  caaLoginSSO,
  caaConnectByPin,
  caaConfirmAccountOtp,
  caaLoginWithRememberMeToken
};

class IKVXConnectSwitchSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3E7A1D52-94C0-4B6F-8A21-D5C9E0F7B311}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual TKVXConnectSwitchAutoAction GetAutoAction() = 0;
};

class TKVXConnectSwitchSceneInfos : public TKVXInterfacedObject,
                                    public virtual IKVXConnectSwitchSceneInfos {
 public:
  // The connect infos pointer is taken by value and moved into the field.
  TKVXConnectSwitchSceneInfos(TKVXPtr<IKVXConnectInfos> AConnectInfos,
                              TKVXConnectSwitchAutoAction AAutoAction)
      : FConnectInfos(std::move(AConnectInfos)), FAutoAction(AAutoAction) {}
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  TKVXConnectSwitchAutoAction GetAutoAction() override { return FAutoAction; }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  TKVXConnectSwitchAutoAction FAutoAction;
};

}  // namespace kvx
