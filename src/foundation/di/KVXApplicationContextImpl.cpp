/*
 * Implements the application context: owned plain objects sit in a vector searched without regard
 * to letter case, counted interfaces in a thread-safe dictionary keyed with letter case, and
 * settings in plain fields. Each public method but the connection-type pair takes the recursive
 * context lock and touches the dictionary only while holding it, keeping the lock order the header
 * gives. Destruction runs Clear, so owned objects are deleted with the context.
 */
#include "foundation/di/KVXApplicationContextImpl.h"

#include <strings.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// Creating the map here means no method has to check it for null.
TKVXApplicationContext::TKVXApplicationContext()
    : FContextInterfaceList(MakeKVX<TInterfaceMap>()) {}

TKVXApplicationContext::~TKVXApplicationContext() { Clear(); }

// Linear scan with strcasecmp, so "Roles" finds an entry stored as "ROLES".
int TKVXApplicationContext::IndexOfObject(const std::string& AObjectName) const {
  for (size_t i = 0; i < FContextObjectList.size(); ++i)
    if (strcasecmp(FContextObjectList[i].first.c_str(), AObjectName.c_str()) == 0) return int(i);
  return -1;
}

bool TKVXApplicationContext::AddContextObject(const std::string& AObjectName, TKVXObject* AObject) {
  KVX_ASSERT(!AObjectName.empty(), "on");
  KVX_ASSERT(AObject, "o");
  std::lock_guard lock(FLock);
  // A name already present in any letter case refuses the add; the object then stays the caller's
  // to free.
  if (IndexOfObject(AObjectName) >= 0) return false;
  FContextObjectList.emplace_back(AObjectName, AObject);
  return true;
}

bool TKVXApplicationContext::AddContextObject(const std::string& AObjectName,
                                              const TKVXPtr<IKVXInterface>& AObject) {
  KVX_ASSERT(!AObjectName.empty(), "in");
  KVX_ASSERT(AObject, "i");
  std::lock_guard lock(FLock);
  // The map's write lock is taken after the context lock, in the order the header requires, so the
  // emplace cannot interleave with other writers.
  TKVXWriteGuard guard(FContextInterfaceList->GetLock());
  // emplace never overwrites: second is false when the name is taken, leaving the first interface
  // registered.
  return FContextInterfaceList->GetDictionnary().emplace(AObjectName, AObject).second;
}

TKVXObject* TKVXApplicationContext::GetContextObject(const std::string& AObjectName) {
  std::lock_guard lock(FLock);
  const int index = IndexOfObject(AObjectName);
  return index < 0 ? nullptr : FContextObjectList[size_t(index)].second;
}

TKVXPtr<IKVXInterface> TKVXApplicationContext::GetContextObjectIntf(
    const std::string& AObjectName) {
  std::lock_guard lock(FLock);
  TKVXPtr<IKVXInterface> result;
  FContextInterfaceList->TryGetValue(AObjectName, result);
  return result;
}

bool TKVXApplicationContext::RemoveContextObject(const std::string& AObjectName) {
  TKVXPtr<IKVXInterface> dropped;  // released after the locks
  std::lock_guard lock(FLock);
  bool removed = false;
  if (const int index = IndexOfObject(AObjectName); index >= 0) {
    // The pointer is dropped without delete, so only a caller that already holds it can still free
    // the object.
    FContextObjectList.erase(FContextObjectList.begin() + index);
    removed = true;
  }
  // True only when either name space held the name, so a caller learns of a miss.
  dropped = FContextInterfaceList->ExtractPair(AObjectName).second;
  return removed || bool(dropped);
}

void TKVXApplicationContext::Clear() {
  std::vector<std::pair<std::string, TKVXObject*>> objects;
  {
    std::lock_guard lock(FLock);
    // Swapping the list out under the lock and deleting afterwards keeps the lock free while
    // destructors run; objects added meanwhile land in the fresh list and are not freed here.
    objects.swap(FContextObjectList);
  }
  for (auto& [name, object] : objects) delete object;
  std::lock_guard lock(FLock);
  // Interfaces are released only after every owned object is gone.
  FContextInterfaceList->Clear();
}

std::string TKVXApplicationContext::ToString() {
  std::lock_guard lock(FLock);
  return FContextInterfaceList->ToString();
}

// Each generated getter and setter holds the context lock for a single read or write of the field.
#define KVX_CTX_PAIR(Type, Getter, Setter, Field)    \
  Type TKVXApplicationContext::Getter() {            \
    std::lock_guard lock(FLock);                     \
    return Field;                                    \
  }                                                  \
  void TKVXApplicationContext::Setter(Type AValue) { \
    std::lock_guard lock(FLock);                     \
    Field = AValue;                                  \
  }

KVX_CTX_PAIR(TKVXProgramKind, ProgramKind, SetProgramKind, FProgramKind)
KVX_CTX_PAIR(TKVXProgramType, ProgramType, SetProgramType, FProgramType)
KVX_CTX_PAIR(TKVXEdition, Edition, SetEdition, FEdition)
KVX_CTX_PAIR(int32_t, LocalSessionID, SetLocalSessionID, FLocalSessionID)
KVX_CTX_PAIR(TKVXMeetingKind, MeetingKind, SetMeetingKind, FMeetingKind)
#undef KVX_CTX_PAIR

TKVXUserConnectionType TKVXApplicationContext::UserConnectionType() { return FUserConnectionKind; }
// No lock: the field is atomic, so reads and writes stay whole without the context lock.
void TKVXApplicationContext::SetUserConnectionType(TKVXUserConnectionType AValue) {
  FUserConnectionKind = AValue;
}

TKVXPtr<IKVXInterface> TKVXApplicationContext::MessageFactory() {
  std::lock_guard lock(FLock);
  return FMessageFactory;
}
void TKVXApplicationContext::SetMessageFactory(const TKVXPtr<IKVXInterface>& AValue) {
  std::lock_guard lock(FLock);
  FMessageFactory = AValue;
}
TKVXPtr<IKVXInterface> TKVXApplicationContext::SessionList() {
  std::lock_guard lock(FLock);
  return FSessionList;
}
void TKVXApplicationContext::SetSessionList(const TKVXPtr<IKVXInterface>& AValue) {
  std::lock_guard lock(FLock);
  FSessionList = AValue;
}
TKVXPtr<IKVXInterfaceList> TKVXApplicationContext::RolesList() {
  std::lock_guard lock(FLock);
  return FRolesList;
}
void TKVXApplicationContext::SetRolesList(const TKVXPtr<IKVXInterfaceList>& AValue) {
  std::lock_guard lock(FLock);
  FRolesList = AValue;
}
std::string TKVXApplicationContext::DominatingRole() {
  std::lock_guard lock(FLock);
  return FDominatingRole;
}
void TKVXApplicationContext::SetDominatingRole(const std::string& AValue) {
  std::lock_guard lock(FLock);
  FDominatingRole = AValue;
}

TKVXPtr<IKVXApplicationContext> NewApplicationContext() {
  return MakeKVX<TKVXApplicationContext>();
}

}  // namespace kvx
