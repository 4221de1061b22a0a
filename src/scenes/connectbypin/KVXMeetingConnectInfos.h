#pragma once
// A guest's or a user's request to join one meeting, carried through the join scenes and kept by
// the anonymous request storage, and that store. Main thread only.

#include <string>

#include "foundation/di/KVXApplicationContext.h"
#include "foundation/object/KVXInterface.h"
#include "webservices/services/token/KVXUserToken.h"

namespace kvx {

class IKVXMeetingConnectInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7B4E2A90-1C5D-4F38-9E06-A2D8C3B7F521}");
  virtual std::string GetVMMSAddress() = 0;
  virtual void SetVMMSAddress(const std::string& AValue) = 0;
  virtual std::string GetMeetingUID() = 0;
  virtual void SetMeetingUID(const std::string& AValue) = 0;
  virtual bool GetIsAnonymous() = 0;
  virtual void SetIsAnonymous(bool AValue) = 0;
  virtual std::string GetFullname() = 0;
  virtual void SetFullname(const std::string& AValue) = 0;
  virtual std::string GetRequestUID() = 0;
  virtual void SetRequestUID(const std::string& AValue) = 0;
  virtual TKVXPtr<IKVXUserToken> GetUserToken() = 0;
  virtual void SetUserToken(const TKVXPtr<IKVXUserToken>& AValue) = 0;
  virtual void Reset() = 0;
  // Copies AValue's values, its token as a new token of the same four values; nullptr: nothing.
  virtual void Assign(const TKVXPtr<IKVXMeetingConnectInfos>& AValue) = 0;
};

// The guests' last requests, most recently used first.
class IKVXAnonymousRequestStorage : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7B4E2A90-1C5D-4F38-9E06-A2D8C3B7F522}");
  // The stored request for that server and meeting (shared, not copied), or nullptr.
  virtual TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos(
      const std::string& AVMMSAddress, const std::string& AMeetingUID) = 0;
  virtual void AddMeetingConnectInfos(const std::string& AVMMSAddress,
                                      const TKVXPtr<IKVXMeetingConnectInfos>& Value) = 0;
};

// The process's store; nullptr without launch parameters, in silent mode (the telephone
// gateway's guests never use it) and while no store is installed.
TKVXPtr<IKVXAnonymousRequestStorage> GetAnonymousRequestStorage(
    const TKVXPtr<IKVXApplicationContext>& AApplicationContext);
// The file-backed store installs itself here on its first use; nullptr removes it.
void SetAnonymousRequestStorage(const TKVXPtr<IKVXAnonymousRequestStorage>& AStorage);

}  // namespace kvx
