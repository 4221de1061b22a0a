#pragma once
// The program's user objects: base infos, user infos, meeting user infos and contact infos.
// Built on a worker and handed to the main thread as clones; they hold no lock (the features
// map is thread-safe itself, and it and the token are shared by a clone and its source).

#include <cstdint>
#include <string>

#include "foundation/containers/KVXGenericCollectionsIntf.h"
#include "foundation/object/KVXCloneable.h"
#include "webservices/services/token/KVXUserToken.h"
#include "webservices/soap/KVXUserSoapTypes.h"

namespace kvx {

using IKVXFeatures = IKVXDictionary<std::string, std::string>;

class IKVXUserBaseInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0E7B94C2-5A31-4D86-B2F9-6C1D8E3A7045}");
  virtual void Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) = 0;
  virtual EKVXUserType GetUserType() = 0;
  virtual void SetUserType(EKVXUserType AValue) = 0;
  virtual std::string GetEmail() = 0;
  virtual void SetEmail(const std::string& AValue) = 0;  // stored unchanged
  virtual std::string GetFirstName() = 0;
  virtual std::string GetLastName() = 0;
  virtual std::string GetLanguage() = 0;
  virtual std::string GetTimeZoneID() = 0;
  // "First Last"; the one that is set when the other is empty.
  virtual std::string GetFullName() = 0;
};

class IKVXUserInfos : public virtual IKVXUserBaseInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A52F1C08-7E64-4B93-8D0A-E31B6F2C9D57}");
  // The server's 64-bit id, whole.
  virtual int64_t GetUserId() = 0;
  virtual void SetUserId(int64_t AValue) = 0;
  virtual UserOnlineStatusType GetOnlineStatus() = 0;
  virtual TKVXPtr<IKVXFeatures> GetFeatures() = 0;
  virtual TKVXPtr<IKVXUserToken> GetUserToken() = 0;
  virtual void SetUserToken(const TKVXPtr<IKVXUserToken>& AValue) = 0;
  virtual bool GetCanAddAsContact() = 0;
  virtual void SetCanAddAsContact(bool AValue) = 0;
};

class IKVXMeetingUserInfos : public virtual IKVXUserInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6D19E5B3-0C78-4F24-A96E-2B84D7C1F036}");
  virtual MeetingUserCallState GetCallState() = 0;
  virtual void SetCallState(MeetingUserCallState AValue) = 0;
};

class IKVXContactInfos : public virtual IKVXUserInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F3840A6E-B129-4C57-8E3D-95A0C6B7E214}");
  virtual bool GetSourceSubscriptionLdap() = 0;
  virtual bool GetSourceSubscription() = 0;
  virtual bool GetSourcePersonal() = 0;
  virtual ContactInfosSource GetSource() = 0;
};

// Implemented by callers that update a user.
class IKVXUserEditingInfos : public virtual IKVXUserBaseInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{29C6B7D1-84E0-4A3F-B5C2-D07E1F9A6B38}");
  virtual std::string GetPassword() = 0;
};

}  // namespace kvx
