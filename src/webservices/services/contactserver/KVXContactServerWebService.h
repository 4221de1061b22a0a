#pragma once
// The contact services (SOAP list, requests and answers; first-generation REST directory
// search and request, declared here and made by the REST layer) and the server service (the
// media servers this client reaches and prefers). Synchronous clients run on the worker of one
// call; asynchronous services are used on the main thread.

#include <string>
#include <vector>

#include "foundation/containers/KVXInterfaceList.h"
#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/user/KVXUserInfos.h"

namespace kvx {

class IKVXContactWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0F4C9B27-E613-4D8A-B7C5-3A9E2D6F1B80}");
  virtual bool RequestContact(const std::string& AEmail) = 0;
  // Lists of IKVXContactInfos whose clones clone their items.
  virtual TKVXPtr<IKVXInterfaceList> GetMyContactList() = 0;
  virtual TKVXPtr<IKVXInterfaceList> GetMyPendingReceivedContact() = 0;
  virtual bool RespondToContactRequest(const std::string& AEmail, bool AResponse) = 0;
  virtual void DeleteContact(const std::string& AContactEmail) = 0;
};

class IKVXAsyncContactService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A7E31C05-4D96-4B28-8F0A-C52B1E9D7360}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetMyContactList() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> RequestContact(const std::string& AEmail) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetMyPendingReceivedContact() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> RespondToContactRequest(const std::string& AEmail,
                                                                     bool AResponse) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> DeleteContact(const std::string& AContactEmail) = 0;
};

// The directory entries of a search (first-generation REST record).
class IContactList : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B20E8D4-97A1-4F63-A0C7-E8D1F4B2A695}");
};

class IKVXContactRESTWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C83D5A19-0E72-4B46-9D3F-1B7A6E0C8F52}");
  virtual TKVXPtr<IContactList> Search(const std::string& AFilter, int32_t ACount) = 0;
  // A TKVXBoolean true once the request was posted.
  virtual TKVXPtr<IKVXInterface> AddContact(const std::string& ARecipientEmail) = 0;
};

class IKVXAsyncContactRESTService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E49F07B3-6C21-4A85-B1D8-0F3E5C9A2D76}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> Search(const std::string& AFilter, int32_t ACount) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> AddContact(const std::string& ARecipientEmail) = 0;
};

// One reachable media server: its name and its ping time in milliseconds.
class IKVXPingableVCS : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{27A8C6E0-F351-4D9B-8E2C-B4D0A7F1E963}");
  virtual std::string GetName() = 0;
  virtual int32_t GetPingTime() = 0;
  virtual void SetName(const std::string& AValue) = 0;
  virtual void SetPingTime(int32_t AValue) = 0;
};

class TKVXPingableVCS : public TKVXInterfacedObject, public virtual IKVXPingableVCS {
 public:
  TKVXPingableVCS(std::string AName, int32_t APingTime_ms)
      : FName(std::move(AName)), FPingTime(APingTime_ms) {}
  std::string GetName() override { return FName; }
  int32_t GetPingTime() override { return FPingTime; }
  void SetName(const std::string& AValue) override { FName = AValue; }
  void SetPingTime(int32_t AValue) override { FPingTime = AValue; }

 private:
  std::string FName;
  int32_t FPingTime;
};

class IKVXServerWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9E6B2D40-A815-4C73-B9F0-2E4C8D1A6B35}");
  virtual std::vector<std::string> GetServers() = 0;
  virtual void SetPreferredVCS(const std::string& APreferredVCS) = 0;
  // AListPingableVCS holds IKVXPingableVCS items; another item fails the call.
  virtual void setListPingableVCS(const TKVXPtr<IKVXInterfaceList>& AListPingableVCS) = 0;
};

class IKVXAsyncServerService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F1C07A58-3B92-4E6D-A4B1-7D5E0C3F9A28}");
  // Delivers a TKVXStringDynArray of the server names.
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetServers() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> SetPreferredVCS(const std::string& APreferredVCS) = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> SetListPingableVCS(
      const TKVXPtr<IKVXInterfaceList>& APingableList) = 0;
};

}  // namespace kvx
