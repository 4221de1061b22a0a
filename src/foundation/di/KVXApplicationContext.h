#pragma once
// The process's one registry of named objects and interfaces, with the program's identity.
// Any thread: every operation takes the context's lock (the user-connection type excepted).

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXEnum.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/text/KVXMisc.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {

enum class TKVXProgramType : uint8_t { ptQuillon, ptCorvelle, ptVarnel };
enum class TKVXEdition : uint8_t { eStandard, eProfessional, eEnterprise, eNone };
enum class TKVXUserConnectionType : uint8_t { UserConnectByClassicAuth, UserConnectByPinCode };

// Two separate name spaces: owned plain objects, found without regard to letter case, and
// counted interfaces, found with letter case. The first registration under a name wins.
class IKVXApplicationContext : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5528FD11-5704-44B3-93CD-CF5E014B04CD}");

  // On true the context owns AObject and frees it in Clear; on false it stays the caller's.
  virtual bool AddContextObject(const std::string& AObjectName, TKVXObject* AObject) = 0;
  virtual bool AddContextObject(const std::string& AObjectName,
                                const TKVXPtr<IKVXInterface>& AObject) = 0;
  virtual TKVXObject* GetContextObject(const std::string& AObjectName) = 0;
  virtual TKVXPtr<IKVXInterface> GetContextObjectIntf(const std::string& AObjectName) = 0;
  // Removes the name from both name spaces. A removed object is not freed: it passes to the
  // caller's care.
  virtual bool RemoveContextObject(const std::string& AObjectName) = 0;

  virtual TKVXProgramKind ProgramKind() = 0;
  virtual void SetProgramKind(TKVXProgramKind AValue) = 0;
  virtual TKVXProgramType ProgramType() = 0;
  virtual void SetProgramType(TKVXProgramType AValue) = 0;
  virtual TKVXEdition Edition() = 0;
  virtual void SetEdition(TKVXEdition AValue) = 0;
  // The session id the meeting gave this client (also its site id); 0 until set.
  virtual int32_t LocalSessionID() = 0;
  virtual void SetLocalSessionID(int32_t AValue) = 0;
  virtual TKVXMeetingKind MeetingKind() = 0;
  virtual void SetMeetingKind(TKVXMeetingKind AValue) = 0;
  virtual TKVXUserConnectionType UserConnectionType() = 0;
  virtual void SetUserConnectionType(TKVXUserConnectionType AValue) = 0;
  virtual TKVXPtr<IKVXInterface> MessageFactory() = 0;
  virtual void SetMessageFactory(const TKVXPtr<IKVXInterface>& AValue) = 0;
  // The session list of the meeting connection.
  virtual TKVXPtr<IKVXInterface> SessionList() = 0;
  virtual void SetSessionList(const TKVXPtr<IKVXInterface>& AValue) = 0;
  virtual TKVXPtr<IKVXInterfaceList> RolesList() = 0;
  virtual void SetRolesList(const TKVXPtr<IKVXInterfaceList>& AValue) = 0;
  virtual std::string DominatingRole() = 0;
  virtual void SetDominatingRole(const std::string& AValue) = 0;

  // Hands a unique_ptr's object over when the name is free; leaves it with the caller otherwise.
  template <class T>
  bool AddContextObject(const std::string& AObjectName, std::unique_ptr<T>& AObject) {
    if (!AddContextObject(AObjectName, static_cast<TKVXObject*>(AObject.get()))) return false;
    AObject.release();
    return true;
  }
  template <class T>
  bool AddContextObject(const std::string& AObjectName, const TKVXPtr<T>& AObject) {
    return AddContextObject(AObjectName, TKVXPtr<IKVXInterface>(AObject));
  }
  // The named object as T, nullptr when absent or of another class.
  template <class T>
  T* GetContextObjectAs(const std::string& AObjectName) {
    return dynamic_cast<T*>(GetContextObject(AObjectName));
  }
};

// A new empty context.
TKVXPtr<IKVXApplicationContext> NewApplicationContext();

}  // namespace kvx
