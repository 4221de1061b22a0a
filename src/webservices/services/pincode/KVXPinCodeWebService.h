#pragma once
// The PIN-code service: a guest admitted to a meeting by its identifier and PIN code gets the
// user and meeting to join. No credentials. The synchronous client runs on the worker of one
// call; the asynchronous service is used on the main thread.

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"
#include "webservices/services/user/KVXUserInfos.h"

namespace kvx {

class IKVXPinCodeAuth : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9F1A6C38-E205-4B7D-8C93-4D0E7B2F5A61}");
  virtual TKVXPtr<IKVXUserInfos> GetUserInfos() = 0;
  virtual TKVXPtr<IKVXMeetingListingInfos> GetMeetingInfos() = 0;
};

class TKVXPinCodeAuth : public TKVXInterfacedObject,
                        public virtual IKVXPinCodeAuth,
                        public virtual IKVXCloneable {
 public:
  TKVXPinCodeAuth(TKVXPtr<IKVXUserInfos> AUserInfos,
                  TKVXPtr<IKVXMeetingListingInfos> AMeetingInfos);
  // The clone shares both infos objects.
  TKVXPtr<IKVXCloneable> Clone() override {
    return MakeKVX<TKVXPinCodeAuth>(FGetUserInfos, FGetMeetingInfos);
  }
  TKVXPtr<IKVXUserInfos> GetUserInfos() override { return FGetUserInfos; }
  TKVXPtr<IKVXMeetingListingInfos> GetMeetingInfos() override { return FGetMeetingInfos; }

 private:
  const TKVXPtr<IKVXUserInfos> FGetUserInfos;
  const TKVXPtr<IKVXMeetingListingInfos> FGetMeetingInfos;
};

class IKVXPinCodeWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2C84E0B7-5A19-4F63-B7D2-E9A3C1F0864B}");
  // A refused code comes back as the server's fault; a reply without its record raises.
  virtual TKVXPtr<IKVXPinCodeAuth> RequestAuth(const std::string& AMeetingID,
                                               const std::string& APinCode) = 0;
};

class IKVXAsyncPinCodeService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E5B73D19-02C6-4A8F-9E41-7F6B0D3C2A85}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> RequestAuth(const std::string& AMeetingID,
                                                         const std::string& APinCode) = 0;
};

}  // namespace kvx
