/*
 * Declares the synchronous contact and server clients, the asynchronous contact, contact-REST and
 * server services, and the two factories that build the synchronous clients. Each synchronous
 * client only keeps the web-service helper it was built with. The asynchronous contact and server
 * services offer the same calls as their synchronous clients, but each returns an operation object
 * in place of the direct result. The free functions at the end build asynchronous service
 * factories from a proxy-settings cache plus either a proxy retriever factory or a REST
 * web-service factory.
 */
#pragma once
// The contact and server clients (threads: KVXContactServerWebService.h).

#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/contactserver/KVXContactServerWebService.h"

namespace kvx {

// Synchronous contact client; GetWebServiceHelper hands back the helper given to the constructor,
// unchanged.
class TKVXContactWebService : public TKVXInterfacedObject, public virtual IKVXContactWebService {
 public:
  explicit TKVXContactWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  bool RequestContact(const std::string& AEmail) override;
  TKVXPtr<IKVXInterfaceList> GetMyContactList() override;
  TKVXPtr<IKVXInterfaceList> GetMyPendingReceivedContact() override;
  bool RespondToContactRequest(const std::string& AEmail, bool AResponse) override;
  void DeleteContact(const std::string& AContactEmail) override;

 private:
  // Const, so the helper is fixed for the object's lifetime and cannot be replaced after
  // construction.
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// Synchronous server client, built the same way as the contact client, around one fixed helper.
class TKVXServerWebService : public TKVXInterfacedObject, public virtual IKVXServerWebService {
 public:
  explicit TKVXServerWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  std::vector<std::string> GetServers() override;
  void SetPreferredVCS(const std::string& APreferredVCS) override;
  void setListPingableVCS(const TKVXPtr<IKVXInterfaceList>& AListPingableVCS) override;

 private:
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// Constructors are inherited from TKVXAsyncService; each call returns an operation object rather
// than the contact data or a success flag.
class TKVXAsyncContactService : public TKVXAsyncService, public virtual IKVXAsyncContactService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> GetMyContactList() override;
  TKVXPtr<IKVXAsyncServiceOperation> RequestContact(const std::string& AEmail) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetMyPendingReceivedContact() override;
  TKVXPtr<IKVXAsyncServiceOperation> RespondToContactRequest(const std::string& AEmail,
                                                             bool AResponse) override;
  TKVXPtr<IKVXAsyncServiceOperation> DeleteContact(const std::string& AContactEmail) override;
};

// Shares no methods with the other contact service: it searches with a filter and a count, and
// adds a contact by recipient e-mail.
class TKVXAsyncContactRESTService : public TKVXAsyncService,
                                    public virtual IKVXAsyncContactRESTService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> Search(const std::string& AFilter, int32_t ACount) override;
  TKVXPtr<IKVXAsyncServiceOperation> AddContact(const std::string& ARecipientEmail) override;
};

class TKVXAsyncServerService : public TKVXAsyncService, public virtual IKVXAsyncServerService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> GetServers() override;
  TKVXPtr<IKVXAsyncServiceOperation> SetPreferredVCS(const std::string& APreferredVCS) override;
  TKVXPtr<IKVXAsyncServiceOperation> SetListPingableVCS(
      const TKVXPtr<IKVXInterfaceList>& APingableList) override;
};

// Builds the synchronous contact client for the asynchronous contact factory.
class TKVXContactWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  // Answers true in every case; the server factory below does the same.
  bool Authenticated() const override { return true; }
};

class TKVXServerWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  bool Authenticated() const override { return true; }
};

// The contact and server factories take the same pair: a proxy-settings cache and a proxy
// retriever factory.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncContactServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncServerServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);
// ARestFactory makes the first-generation REST contact client; without one every call fails.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncContactRESTServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory);

}  // namespace kvx
