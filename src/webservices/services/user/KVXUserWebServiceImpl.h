/*
 * Puts together the user service's synchronous clients, the factory that builds them and the
 * asynchronous services that run their calls as operations. TKVXUserRestSoapWebService joins a
 * SOAP client of IKVXUserWebService and a REST client of IKVXUserWebServiceEx behind one object.
 * Callers configure that object as its own helper, and it passes each user call on to one of the
 * two clients. TKVXUserWebServiceFactoryImpl is given an optional REST factory and produces its
 * client through BuildClient. The asynchronous classes return one IKVXAsyncServiceOperation per
 * call, and TKVXAsyncUserServiceEx adds the REST calls to the base ones.
 */
#pragma once
// The user service's clients and factory (threads: KVXUserWebService.h).

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/user/KVXUserWebService.h"

namespace kvx {

// A user-service client around one helper, which is fixed at construction and handed out unchanged
// by GetWebServiceHelper.
class TKVXUserWebService : public TKVXInterfacedObject, public virtual IKVXUserWebService {
 public:
  explicit TKVXUserWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  TKVXPtr<IKVXUserInfos> GetMyUserInfos() override;
  void AddUser(const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) override;
  TKVXPtr<IKVXUserInfos> GetUserInfosIfExists(const std::string& AEmail) override;
  void UpdateMyOnlineStatus(UserOnlineStatusType AOnlineStatus) override;
  void UpdateUser(const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) override;

 private:
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// The SOAP and the first-generation REST user clients as one client of the user service. It is
// its own helper: the server address goes to the SOAP side, the retriever to both.
class TKVXUserRestSoapWebService : public TKVXInterfacedObject,
                                   public virtual IKVXUserWebService,
                                   public virtual IKVXUserWebServiceEx,
                                   public virtual IKVXWebServiceHelper {
 public:
  // ARest may be nullptr: its calls then fail with EKVXWebServiceNotPrepared.
  TKVXUserRestSoapWebService(TKVXPtr<IKVXUserWebService> ASoap,
                             TKVXPtr<IKVXUserWebServiceEx> ARest);
  // Hands out this object itself, so a caller that sets the address or proxy retriever on the
  // helper reaches SetServicePort and SetProxySettingsRetriever here, not those of either wrapped
  // client.
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override {
    return TKVXPtr<IKVXWebServiceHelper>(this);
  }
  void SetServicePort(const std::string& AWSDL) override;
  void SetProxySettingsRetriever(const TKVXPtr<IKVXProxySettingsRetriever>& ARetriever) override;
  TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() override { return FRetriever; }
  // Answers nullptr for any arguments: this object prepares no port type of its own, since every
  // user call below is passed to FSoap or to the REST client.
  TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid&, TKVXPtr<IKVXInterface>&, bool) override {
    return nullptr;
  }
  // The five IKVXUserWebService calls go straight to FSoap with no check, so ASoap must not be
  // nullptr.
  TKVXPtr<IKVXUserInfos> GetMyUserInfos() override { return FSoap->GetMyUserInfos(); }
  void AddUser(const TKVXPtr<IKVXUserBaseInfos>& A) override { FSoap->AddUser(A); }
  TKVXPtr<IKVXUserInfos> GetUserInfosIfExists(const std::string& A) override {
    return FSoap->GetUserInfosIfExists(A);
  }
  void UpdateMyOnlineStatus(UserOnlineStatusType A) override { FSoap->UpdateMyOnlineStatus(A); }
  void UpdateUser(const TKVXPtr<IKVXUserEditingInfos>& A) override { FSoap->UpdateUser(A); }
  // Every IKVXUserWebServiceEx call goes through Rest() rather than reading FRest directly.
  TKVXPtr<IUserMe> GetMe() override { return Rest()->GetMe(); }
  TKVXPtr<IUserSharingToken> GetFileSharingToken(const std::string& A) override {
    return Rest()->GetFileSharingToken(A);
  }
  TKVXPtr<IUser> GetUser(const std::string& A) override { return Rest()->GetUser(A); }
  TKVXPtr<IPrivacy> GetPrivacy() override { return Rest()->GetPrivacy(); }
  void SetOnlineStatus(UserOnlineStatusType A) override { Rest()->SetOnlineStatus(A); }

 private:
  const TKVXPtr<IKVXUserWebServiceEx>& Rest();
  const TKVXPtr<IKVXUserWebService> FSoap;
  const TKVXPtr<IKVXUserWebServiceEx> FRest;
  // The one non-const field: SetProxySettingsRetriever writes it, and GetProxySettingsRetriever
  // returns it as it is.
  TKVXPtr<IKVXProxySettingsRetriever> FRetriever;
};

class TKVXUserWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  // ARestFactory makes the first-generation REST user client; nullptr leaves it out.
  TKVXUserWebServiceFactoryImpl(TKVXPtr<IKVXWebServiceFactoryHelper> AHelper,
                                TKVXPtr<IKVXProxySettingsRetrieverFactory> ARetrieverFactory,
                                TKVXPtr<IKVXWebServiceFactory> ARestFactory = nullptr);
  TKVXPtr<IKVXWebService> CreateWebService(const std::string& ALogin,
                                           const TKVXSecureString& APassword,
                                           const std::string& ACaptcha,
                                           const std::string& AChallenge,
                                           const std::string& AVMMSAddress) override;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  bool Authenticated() const override { return true; }

 private:
  const TKVXPtr<IKVXWebServiceFactory> FRestFactory;
};

// Each call returns an IKVXAsyncServiceOperation instead of a result; the constructors are those
// of TKVXAsyncService.
class TKVXAsyncUserServiceImpl : public TKVXAsyncService, public virtual IKVXAsyncUserService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> GetMyUserInfos() override;
  TKVXPtr<IKVXAsyncServiceOperation> AddUser(const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetUserInfosIfExists(const std::string& AEmail) override;
  TKVXPtr<IKVXAsyncServiceOperation> UpdateMyOnlineStatus(UserOnlineStatusType AStatus) override;
  TKVXPtr<IKVXAsyncServiceOperation> UpdateUser(
      const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) override;
};

// Adds the IKVXUserWebServiceEx calls, as operations, to the five of TKVXAsyncUserServiceImpl.
class TKVXAsyncUserServiceEx : public TKVXAsyncUserServiceImpl,
                               public virtual IKVXAsyncUserServiceEx {
 public:
  using TKVXAsyncUserServiceImpl::TKVXAsyncUserServiceImpl;
  TKVXPtr<IKVXAsyncServiceOperation> GetMe() override;
  TKVXPtr<IKVXAsyncServiceOperation> GetPrivacy() override;
  TKVXPtr<IKVXAsyncServiceOperation> GetUser(const std::string& AEMail) override;
  TKVXPtr<IKVXAsyncServiceOperation> SetOnlineStatus(UserOnlineStatusType AStatus) override;
  TKVXPtr<IKVXAsyncServiceOperation> GetFileSharingToken(
      const std::string& ARememberMeToken) override;
};

// ARestFactory is optional and defaults to nullptr, like the factory constructor's argument of the
// same name.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncUserServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory,
    TKVXPtr<IKVXWebServiceFactory> ARestFactory = nullptr);

}  // namespace kvx
