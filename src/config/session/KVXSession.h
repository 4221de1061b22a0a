#pragma once
// The session record of a connected party: id, login, nickname and the data objects other
// components attach under their own identifiers. Every operation may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

class TKVXSessionDataList;

class IKVXSession : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4A0E74E8-4C08-4823-8DC1-FB9F7696A6A6}");
  // The object attached under AIdentifier (owned by the session), or nullptr.
  virtual TKVXThreadObject* GetMyData(const std::string& AIdentifier) = 0;
  // Takes AData on success; an empty identifier ("S = ''") or one already attached raises and
  // leaves AData with the caller.
  virtual void SetMyData(const std::string& AIdentifier,
                         std::unique_ptr<TKVXThreadObject>& AData) = 0;
  // Frees the object attached under AIdentifier, if any.
  virtual void RemoveMyData(const std::string& AIdentifier) = 0;
  virtual std::string GetUserNickname() = 0;
  virtual void SetUserNickname(const std::string& AValue) = 0;
  virtual std::string GetLogin() = 0;
  virtual void SetLogin(const std::string& AValue) = 0;
  virtual int32_t GetID() = 0;
  virtual void SetID(int32_t AValue) = 0;
  // The live list; walk it between its LockList and UnlockList.
  virtual TKVXSessionDataList& GetDataList() = 0;
};

TKVXPtr<IKVXSession> NewSession();

}  // namespace kvx
