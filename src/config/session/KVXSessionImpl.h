#pragma once
// Sessions. Lock order: the session's lock first, the data list's second.

#include "config/session/KVXSession.h"

namespace kvx {

// Owner identifiers (case-sensitive, sorted, no duplicates) to owned data objects.
class TKVXSessionDataList {
 public:
  TKVXSessionDataList() : FList(true) {}
  ~TKVXSessionDataList();
  TKVXSessionDataList(const TKVXSessionDataList&) = delete;
  TKVXSessionDataList& operator=(const TKVXSessionDataList&) = delete;

  // Takes AData when it is added.
  void Add(const std::string& AIdentifier, std::unique_ptr<TKVXThreadObject>& AData);
  bool Find(const std::string& AIdentifier, TKVXThreadObject*& AData);
  // Removes the entry without freeing its object, which is handed back.
  std::unique_ptr<TKVXThreadObject> Remove(const std::string& AIdentifier);
  TKVXThreadStringList::TList& LockList() { return FList.LockList(); }
  void UnlockList() { FList.UnlockList(); }

 private:
  TKVXThreadStringList FList;
};

class TKVXSession : public TKVXThreadInterfacedObject, public virtual IKVXSession {
 public:
  TKVXSession();
  ~TKVXSession() override;
  TKVXThreadObject* GetMyData(const std::string& AIdentifier) override;
  void SetMyData(const std::string& AIdentifier, std::unique_ptr<TKVXThreadObject>& AData) override;
  void RemoveMyData(const std::string& AIdentifier) override;
  std::string GetUserNickname() override;
  void SetUserNickname(const std::string& AValue) override;
  std::string GetLogin() override;
  void SetLogin(const std::string& AValue) override;
  int32_t GetID() override;
  void SetID(int32_t AValue) override;
  TKVXSessionDataList& GetDataList() override;

 private:
  int32_t FSessionID = 0;
  std::unique_ptr<TKVXSessionDataList> FDataList;
  std::string FLogin;
  std::string FUserNickname;
};

}  // namespace kvx
