/*
 * Declares the concrete application context, holding its registries and settings behind one
 * recursive mutex. Owned objects live in a vector of name and raw pointer pairs, interfaces in a
 * thread-safe dictionary that has its own lock, and the connection type in an atomic read without
 * the mutex. Clear deletes the owned objects and is also run by the destructor.
 */
#pragma once
// The application context. Any thread; lock order: the context's lock, then the interface map's.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/di/KVXApplicationContext.h"

namespace kvx {

// The using declaration inside re-exports the interface's template AddContextObject overloads,
// which the two overrides declared here would otherwise hide.
class TKVXApplicationContext : public TKVXInterfacedObject, public virtual IKVXApplicationContext {
 public:
  using IKVXApplicationContext::AddContextObject;

  TKVXApplicationContext();
  // Runs Clear, so every object still owned is deleted with the context.
  ~TKVXApplicationContext() override;

  bool AddContextObject(const std::string& AObjectName, TKVXObject* AObject) override;
  bool AddContextObject(const std::string& AObjectName,
                        const TKVXPtr<IKVXInterface>& AObject) override;
  TKVXObject* GetContextObject(const std::string& AObjectName) override;
  TKVXPtr<IKVXInterface> GetContextObjectIntf(const std::string& AObjectName) override;
  bool RemoveContextObject(const std::string& AObjectName) override;

  TKVXProgramKind ProgramKind() override;
  void SetProgramKind(TKVXProgramKind AValue) override;
  TKVXProgramType ProgramType() override;
  void SetProgramType(TKVXProgramType AValue) override;
  TKVXEdition Edition() override;
  void SetEdition(TKVXEdition AValue) override;
  int32_t LocalSessionID() override;
  void SetLocalSessionID(int32_t AValue) override;
  TKVXMeetingKind MeetingKind() override;
  void SetMeetingKind(TKVXMeetingKind AValue) override;
  TKVXUserConnectionType UserConnectionType() override;
  void SetUserConnectionType(TKVXUserConnectionType AValue) override;
  TKVXPtr<IKVXInterface> MessageFactory() override;
  void SetMessageFactory(const TKVXPtr<IKVXInterface>& AValue) override;
  TKVXPtr<IKVXInterface> SessionList() override;
  void SetSessionList(const TKVXPtr<IKVXInterface>& AValue) override;
  TKVXPtr<IKVXInterfaceList> RolesList() override;
  void SetRolesList(const TKVXPtr<IKVXInterfaceList>& AValue) override;
  std::string DominatingRole() override;
  void SetDominatingRole(const std::string& AValue) override;

  // Frees the owned objects from the first, then releases the interfaces.
  void Clear();
  // The text form of the interface map.
  std::string ToString();

 private:
  using TInterfaceMap = TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXInterface>>;

  // Index of the object name, compared without regard to letter case; -1 when absent.
  int IndexOfObject(const std::string& AObjectName) const;

  // Recursive, so a thread already holding it may lock it again.
  std::recursive_mutex FLock;
  // Settings start as server, Quillon, standard edition, session 0 and standard meeting kind until
  // a setter runs.
  TKVXProgramKind FProgramKind = TKVXProgramKind::pkServer;
  TKVXProgramType FProgramType = TKVXProgramType::ptQuillon;
  TKVXEdition FEdition = TKVXEdition::eStandard;
  int32_t FLocalSessionID = 0;
  TKVXPtr<IKVXInterface> FMessageFactory;
  TKVXPtr<IKVXInterface> FSessionList;
  // Insertion order is kept; names are unique without regard to letter case.
  std::vector<std::pair<std::string, TKVXObject*>> FContextObjectList;  // owned objects
  // Keys are compared with letter case; the map carries its own lock, taken after FLock.
  TKVXPtr<TInterfaceMap> FContextInterfaceList;
  TKVXPtr<IKVXInterfaceList> FRolesList;
  std::string FDominatingRole;
  TKVXMeetingKind FMeetingKind = TKVXMeetingKind::cMkStandard;
  // Atomic because its getter and setter skip FLock.
  std::atomic<TKVXUserConnectionType> FUserConnectionKind{
      TKVXUserConnectionType::UserConnectByClassicAuth};
};

}  // namespace kvx
