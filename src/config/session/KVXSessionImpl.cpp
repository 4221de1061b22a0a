/*
 * Implements the session: id, login and nickname behind the session's lock, and a data list that
 * owns objects attached under identifiers. Each session method takes the session lock first and
 * only then the list's. Objects leave the list either by being handed back from Remove or when the
 * list is destroyed.
 */
#include "config/session/KVXSessionImpl.h"

#include <mutex>

#include "foundation/reports/KVXException.h"

namespace kvx {

TKVXSessionDataList::~TKVXSessionDataList() { FList.Clear(true); }

void TKVXSessionDataList::Add(const std::string& AIdentifier,
                              std::unique_ptr<TKVXThreadObject>& AData) {
  // Ownership moves only after Add returned, so if Add raises, the caller still holds AData.
  FList.Add(AIdentifier, AData.get());
  AData.release();  // owned by the list from now on
}

bool TKVXSessionDataList::Find(const std::string& AIdentifier, TKVXThreadObject*& AData) {
  TKVXObject* object = nullptr;
  AData = nullptr;
  if (!FList.Find(AIdentifier, object)) return false;
  // An entry holding an object of another class raises. A null entry is found, with AData set to
  // nullptr.
  if (object && !dynamic_cast<TKVXThreadObject*>(object))
    throw EKVXException("Invalid class typecast");
  AData = static_cast<TKVXThreadObject*>(object);
  return true;
}

std::unique_ptr<TKVXThreadObject> TKVXSessionDataList::Remove(const std::string& AIdentifier) {
  auto& list = FList.LockList();
  std::unique_ptr<TKVXThreadObject> removed;
  // Stops right after erase, so the invalidated iterator is never advanced. A missing identifier
  // gives an empty pointer.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->first == AIdentifier) {
      removed.reset(static_cast<TKVXThreadObject*>(it->second));
      list.erase(it);
      break;
    }
  FList.UnlockList();
  return removed;
}

TKVXSession::TKVXSession() : FDataList(std::make_unique<TKVXSessionDataList>()) {}

TKVXSession::~TKVXSession() {
  std::unique_ptr<TKVXSessionDataList> list;
  {
    std::lock_guard lock(FLock);
    list.swap(FDataList);
    list.reset();  // frees every attached object
  }
}

TKVXThreadObject* TKVXSession::GetMyData(const std::string& AIdentifier) {
  std::lock_guard lock(FLock);
  TKVXThreadObject* data = nullptr;
  FDataList->Find(AIdentifier, data);
  return data;
}

void TKVXSession::SetMyData(const std::string& AIdentifier,
                            std::unique_ptr<TKVXThreadObject>& AData) {
  std::lock_guard lock(FLock);
  FDataList->Add(AIdentifier, AData);
}

void TKVXSession::RemoveMyData(const std::string& AIdentifier) {
  // Declared before the guard, so the removed object is destroyed after the session lock is
  // released.
  std::unique_ptr<TKVXThreadObject> removed;
  std::lock_guard lock(FLock);
  removed = FDataList->Remove(AIdentifier);
}

std::string TKVXSession::GetUserNickname() {
  std::lock_guard lock(FLock);
  return FUserNickname;
}
void TKVXSession::SetUserNickname(const std::string& AValue) {
  std::lock_guard lock(FLock);
  FUserNickname = AValue;
}
std::string TKVXSession::GetLogin() {
  std::lock_guard lock(FLock);
  return FLogin;
}
void TKVXSession::SetLogin(const std::string& AValue) {
  std::lock_guard lock(FLock);
  FLogin = AValue;
}
int32_t TKVXSession::GetID() {
  std::lock_guard lock(FLock);
  return FSessionID;
}
void TKVXSession::SetID(int32_t AValue) {
  std::lock_guard lock(FLock);
  FSessionID = AValue;
}
TKVXSessionDataList& TKVXSession::GetDataList() {
  // The lock covers only fetching the list; the reference is used afterwards without it.
  std::lock_guard lock(FLock);
  return *FDataList;
}

TKVXPtr<IKVXSession> NewSession() { return MakeKVX<TKVXSession>(); }

}  // namespace kvx
