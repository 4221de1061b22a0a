/*
 * Implements the synchronous contact and server clients, their asynchronous wrappers and the
 * factories that assemble them. A synchronous method prepares the SOAP port through the helper,
 * calls one operation and converts the reply to the client's types. Each asynchronous method wraps
 * the matching synchronous call in a closure that boxes its result, then hands that closure to
 * CreateOperation to be run later. The factories pair a SOAP helper with the service's port getter
 * or, for the REST contact service, take the REST factory that builds the client.
 */
#include "webservices/services/contactserver/KVXContactServerWebServiceImpl.h"

#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadPool.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXCallWSCommand.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"
#include "webservices/services/contactserver/KVXContactServerBinding.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

// Prepares a port of type Port through the helper and throws EKVXWebServiceNotPrepared when none
// comes back, so callers never call through a null port. With "contact service" the message reads
// "The contact service cannot be called". PreparePortType fills AGuard, which must outlive the
// call on the port.
template <class Port>
TKVXPtr<Port> ContactServerPort(const TKVXPtr<IKVXWebServiceHelper>& AHelper,
                                TKVXPtr<IKVXInterface>& AGuard, const char* AService) {
  auto port = PreparePortType<Port>(AHelper, true, AGuard);
  if (!port)
    throw EKVXWebServiceNotPrepared(EKVXException::CreateFmt("The %s cannot be called", AService));
  return port;
}

// Converts SOAP contact records into IKVXContactInfos objects, held in a list that clones its
// items when it is cloned. An empty or all-nil reply gives an empty list, not null.
TKVXPtr<IKVXInterfaceList> ContactList(const std::vector<std::unique_ptr<ContactInfos>>& ARecords) {
  TKVXPtr<IKVXInterfaceList> list = NewCloneItemsList();
  for (const auto& r : ARecords)
    if (r) list->Add(ContactInfosFromSOAP(*r));  // nil items of the reply are skipped
  return list;
}

}  // namespace

// The helper is required, because every call prepares its port through it.
TKVXContactWebService::TKVXContactWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  KVX_ASSERT(FWebServiceHelper, "web service helper");
}

bool TKVXContactWebService::RequestContact(const std::string& AEmail) {
  // The guard lives until the method returns, so it covers the whole operation on the port.
  TKVXPtr<IKVXInterface> guard;
  return ContactServerPort<ContactServicePortType>(FWebServiceHelper, guard, "contact service")
      ->requestContact(AEmail);
}

TKVXPtr<IKVXInterfaceList> TKVXContactWebService::GetMyContactList() {
  TKVXPtr<IKVXInterface> guard;
  return ContactList(
      ContactServerPort<ContactServicePortType>(FWebServiceHelper, guard, "contact service")
          ->getMyContactList());
}

TKVXPtr<IKVXInterfaceList> TKVXContactWebService::GetMyPendingReceivedContact() {
  TKVXPtr<IKVXInterface> guard;
  return ContactList(
      ContactServerPort<ContactServicePortType>(FWebServiceHelper, guard, "contact service")
          ->getMyPendingReceivedContact());
}

bool TKVXContactWebService::RespondToContactRequest(const std::string& AEmail, bool AResponse) {
  TKVXPtr<IKVXInterface> guard;
  return ContactServerPort<ContactServicePortType>(FWebServiceHelper, guard, "contact service")
      ->respondToContactRequest(AEmail, AResponse);
}

void TKVXContactWebService::DeleteContact(const std::string& AContactEmail) {
  TKVXPtr<IKVXInterface> guard;
  ContactServerPort<ContactServicePortType>(FWebServiceHelper, guard, "contact service")
      ->deleteContact(AContactEmail);
}

TKVXServerWebService::TKVXServerWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  KVX_ASSERT(FWebServiceHelper, "web service helper");
}

std::vector<std::string> TKVXServerWebService::GetServers() {
  TKVXPtr<IKVXInterface> guard;
  // A null reply yields an empty vector rather than an error; otherwise the names are taken from
  // the record's items.
  auto reply = ContactServerPort<ServerServicePortType>(FWebServiceHelper, guard, "server service")
                   ->getServers();
  return reply ? reply->items.Get() : std::vector<std::string>();
}

void TKVXServerWebService::SetPreferredVCS(const std::string& APreferredVCS) {
  TKVXPtr<IKVXInterface> guard;
  ContactServerPort<ServerServicePortType>(FWebServiceHelper, guard, "server service")
      ->setPreferredVCS(APreferredVCS);
}

void TKVXServerWebService::setListPingableVCS(const TKVXPtr<IKVXInterfaceList>& AListPingableVCS) {
  TKVXPtr<IKVXInterface> guard;
  // The port is prepared before the list is checked, so a port that cannot be prepared fails
  // first, even when the list is also bad.
  auto port = ContactServerPort<ServerServicePortType>(FWebServiceHelper, guard, "server service");
  ArrayOfPingableServer servers;
  servers.items.Mutable();
  // A null list counts as empty, and the call is then sent with no servers.
  const int count = AListPingableVCS ? AListPingableVCS->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    auto vcs = Supports<IKVXPingableVCS>(AListPingableVCS->Get(i));
    // An item without IKVXPingableVCS stops the conversion before any call is made; for the third
    // item the message reads "Item 2 is no pingable server".
    if (!vcs) throw EKVXException(EKVXException::CreateFmt("Item %d is no pingable server", i));
    auto record = std::make_unique<PingableServer>();
    record->name_.Set(vcs->GetName());
    record->pingValue.Set(vcs->GetPingTime());
    servers.items.Mutable().push_back(std::move(record));
  }
  // The two log lines bracket the remote call, so a missing second line means the call raised or
  // did not return.
  UtilsLogInfo(this, "%s", "TKVXServerWebService.setListPingableVCS start WS call");
  port->setListPingableVCS(servers);
  UtilsLogInfo(this, "%s", "TKVXServerWebService.setListPingableVCS WS called");
}

namespace {

KVX_CALL_WS(GetMyContactList, IKVXContactWebService, "ws")
KVX_CALL_WS(RequestContact, IKVXContactWebService, "ws")
KVX_CALL_WS(GetMyPendingReceivedContact, IKVXContactWebService, "ws")
KVX_CALL_WS(RespondToContactRequest, IKVXContactWebService, "ws")
KVX_CALL_WS(DeleteContact, IKVXContactWebService, "ws")
KVX_CALL_WS(GetServers, IKVXServerWebService, "ws")
KVX_CALL_WS(SetPreferredVCS, IKVXServerWebService, "s")
KVX_CALL_WS(SetListPingableVCS, IKVXServerWebService, "Assertion failure")

}  // namespace

// The closures run later, on the worker of the call, so they capture their arguments by value.
// Each result is handed back as an IKVXInterface; here that is the contact list itself.
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactService::GetMyContactList() {
  return CreateOperation(Make_GetMyContactList([](const TKVXPtr<IKVXContactWebService>& S) {
    return TKVXPtr<IKVXInterface>(S->GetMyContactList());
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactService::RequestContact(
    const std::string& AEmail) {
  // The bool reply is boxed in a TKVXBoolean so it can travel as an interface.
  return CreateOperation(Make_RequestContact([AEmail](const TKVXPtr<IKVXContactWebService>& S) {
    return TKVXPtr<IKVXInterface>(MakeKVX<TKVXBoolean>(S->RequestContact(AEmail)));
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactService::GetMyPendingReceivedContact() {
  return CreateOperation(
      Make_GetMyPendingReceivedContact([](const TKVXPtr<IKVXContactWebService>& S) {
        return TKVXPtr<IKVXInterface>(S->GetMyPendingReceivedContact());
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactService::RespondToContactRequest(
    const std::string& AEmail, bool AResponse) {
  return CreateOperation(
      Make_RespondToContactRequest([AEmail, AResponse](const TKVXPtr<IKVXContactWebService>& S) {
        return TKVXPtr<IKVXInterface>(
            MakeKVX<TKVXBoolean>(S->RespondToContactRequest(AEmail, AResponse)));
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactService::DeleteContact(
    const std::string& AContactEmail) {
  // Operations without a reply return a fresh success object, which IsWebServiceSuccess can tell
  // apart from an error.
  return CreateOperation(
      Make_DeleteContact([AContactEmail](const TKVXPtr<IKVXContactWebService>& S) {
        S->DeleteContact(AContactEmail);
        return WebServiceSuccess();
      }));
}

// The REST operations receive the generic service and check it for the REST contact interface. Any
// other service fails the operation with EKVXWebServiceNotPrepared instead of being dereferenced
// as null.
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactRESTService::Search(const std::string& AFilter,
                                                                       int32_t ACount) {
  return CreateOperation(MakeAsyncWSCall(
      [AFilter, ACount](const TKVXPtr<IKVXWebService>& AService, TKVXPtr<IKVXInterface>& AResult) {
        auto rest = Supports<IKVXContactRESTWebService>(AService);
        if (!rest) throw EKVXWebServiceNotPrepared("No REST contact service");
        // The result is written through AResult instead of being returned.
        AResult = rest->Search(AFilter, ACount);
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncContactRESTService::AddContact(
    const std::string& ARecipientEmail) {
  return CreateOperation(MakeAsyncWSCall(
      [ARecipientEmail](const TKVXPtr<IKVXWebService>& AService, TKVXPtr<IKVXInterface>& AResult) {
        auto rest = Supports<IKVXContactRESTWebService>(AService);
        if (!rest) throw EKVXWebServiceNotPrepared("No REST contact service");
        AResult = rest->AddContact(ARecipientEmail);
      }));
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncServerService::GetServers() {
  // The server names are boxed in a TKVXStringDynArray, the type the async interface promises.
  return CreateOperation(Make_GetServers([](const TKVXPtr<IKVXServerWebService>& S) {
    return TKVXPtr<IKVXInterface>(MakeKVX<TKVXStringDynArray>(S->GetServers()));
  }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncServerService::SetPreferredVCS(
    const std::string& APreferredVCS) {
  return CreateOperation(
      Make_SetPreferredVCS([APreferredVCS](const TKVXPtr<IKVXServerWebService>& S) {
        S->SetPreferredVCS(APreferredVCS);
        return WebServiceSuccess();
      }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncServerService::SetListPingableVCS(
    const TKVXPtr<IKVXInterfaceList>& APingableList) {
  // The list is converted and checked only when the operation runs, so a bad item surfaces as the
  // operation's error, not here.
  return CreateOperation(
      Make_SetListPingableVCS([APingableList](const TKVXPtr<IKVXServerWebService>& S) {
        S->setListPingableVCS(APingableList);
        return WebServiceSuccess();
      }));
}

// Each client gets its own SOAP helper, built from the authentication and the contact port getter.
TKVXPtr<IKVXWebService> TKVXContactWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>& AAuthentication) {
  return MakeKVX<TKVXContactWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(AAuthentication, NewContactServicePortTypeGetter()));
}

TKVXPtr<IKVXWebService> TKVXServerWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>& AAuthentication) {
  return MakeKVX<TKVXServerWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(AAuthentication, NewServerServicePortTypeGetter()));
}

// Combines the abstract async factory, the SOAP client factory and the async service type, and
// passes the proxy cache and the retriever factory on to the result.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncContactServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXContactWebServiceFactoryImpl, TKVXAsyncContactService>>(
      std::move(ACache), std::move(AFactory));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncServerServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXServerWebServiceFactoryImpl, TKVXAsyncServerService>>(
      std::move(ACache), std::move(AFactory));
}

// The REST variant takes a ready REST web-service factory instead of a proxy retriever factory.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncContactRESTServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory) {
  return MakeKVX<TKVXAsyncRestServiceFactoryOf<TKVXAsyncContactRESTService>>(
      std::move(ACache), std::move(ARestFactory));
}

}  // namespace kvx
