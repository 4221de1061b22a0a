/*
 * Declares how asynchronous services are put together. It covers the no-credentials manager helper
 * and the abstract SOAP factory, whose CreateAsyncService builds the synchronous factory, the
 * helper, the operation factory and the service in that order. It also declares that factory's
 * no-credentials variant and the TKVXAsyncServiceFactoryOf template that fills in the synchronous
 * factory and service types. Finally it declares the REST factory and its template. Each concrete
 * factory is one template instantiation, and the free functions at the end return the three used
 * for SOAP.
 */
#pragma once
// The asynchronous factories (threads: KVXWebServiceFactory.h): each names its synchronous
// factory and its asynchronous service; the no-credentials kind keeps only the server address
// of what it is set up with.

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/async/KVXAsyncWebServiceManagerHelperImpl.h"

namespace kvx {

// Keeps the base constructor and only replaces login and password with empty values in both SetUp
// overloads.
class TKVXAsyncWebServiceManagerHelperNoCredentialsImpl
    : public TKVXAsyncWebServiceManagerHelperImpl {
 public:
  using TKVXAsyncWebServiceManagerHelperImpl::SetUp;
  using TKVXAsyncWebServiceManagerHelperImpl::TKVXAsyncWebServiceManagerHelperImpl;
  void SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
             const std::string& AVMMSAddress) override;
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) override;
};

class TKVXAbstractAsyncServiceFactoryImpl : public TKVXInterfacedObject,
                                            public virtual IKVXAsyncServiceFactory {
 public:
  // Neither argument may be null; the constructor asserts both.
  TKVXAbstractAsyncServiceFactoryImpl(
      TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
      TKVXPtr<IKVXProxySettingsRetrieverFactory> AProxySettingsRetrieverFactory);
  TKVXPtr<IKVXAsyncService> CreateAsyncService() override;

 protected:
  // Called once per CreateAsyncService with a new factory helper, and must return a non-null
  // factory.
  virtual TKVXPtr<IKVXWebServiceFactory> CreateWebServiceFactory(
      const TKVXPtr<IKVXWebServiceFactoryHelper>& AHelper,
      const TKVXPtr<IKVXProxySettingsRetrieverFactory>& ARetrieverFactory) = 0;
  // Called last, with the helper and an operation factory built over that same helper.
  virtual TKVXPtr<IKVXAsyncService> CreateService(
      const TKVXPtr<IKVXAsyncWebServiceManagerHelper>& AHelper,
      const TKVXPtr<IKVXAsyncServiceOperationFactory>& AOperationFactory) = 0;
  // Not pure: the default builds the credentials-carrying helper, and the no-credentials base
  // overrides it.
  virtual TKVXPtr<TKVXAsyncWebServiceManagerHelperImpl> CreateHelper(
      const TKVXPtr<IKVXWebServiceFactory>& AFactory);

  // Passed to every manager helper this factory creates.
  const TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  // Passed to every synchronous factory this factory creates.
  const TKVXPtr<IKVXProxySettingsRetrieverFactory> FProxySettingsRetrieverFactory;
};

class TKVXAbstractAsyncServiceFactoryNoCredentialsImpl
    : public TKVXAbstractAsyncServiceFactoryImpl {
 public:
  using TKVXAbstractAsyncServiceFactoryImpl::TKVXAbstractAsyncServiceFactoryImpl;

 protected:
  TKVXPtr<TKVXAsyncWebServiceManagerHelperImpl> CreateHelper(
      const TKVXPtr<IKVXWebServiceFactory>& AFactory) override;
};

// One row of the factory table: synchronous factory TFactory, asynchronous service TService.
template <class TBase, class TFactory, class TService>
class TKVXAsyncServiceFactoryOf : public TBase {
 public:
  using TBase::TBase;

 protected:
  // TFactory must accept these two constructor arguments, as the synchronous factories do by
  // inheriting the abstract constructor.
  TKVXPtr<IKVXWebServiceFactory> CreateWebServiceFactory(
      const TKVXPtr<IKVXWebServiceFactoryHelper>& AHelper,
      const TKVXPtr<IKVXProxySettingsRetrieverFactory>& ARetrieverFactory) override {
    return MakeKVX<TFactory>(AHelper, ARetrieverFactory);
  }
  // TService must be constructible from a manager helper and an operation factory.
  TKVXPtr<IKVXAsyncService> CreateService(
      const TKVXPtr<IKVXAsyncWebServiceManagerHelper>& AHelper,
      const TKVXPtr<IKVXAsyncServiceOperationFactory>& AOperationFactory) override {
    return MakeKVX<TService>(AHelper, AOperationFactory);
  }
};

// An asynchronous service over a factory of the REST layer; without one, every call of the
// service fails with an error object.
class TKVXAbstractAsyncRestServiceFactoryImpl : public TKVXInterfacedObject,
                                                public virtual IKVXAsyncServiceFactory {
 public:
  // ARestFactory may be null; ACache may not.
  TKVXAbstractAsyncRestServiceFactoryImpl(TKVXPtr<IKVXProxySettingsCache> ACache,
                                          TKVXPtr<IKVXWebServiceFactory> ARestFactory);
  TKVXPtr<IKVXAsyncService> CreateAsyncService() override;

 protected:
  virtual TKVXPtr<IKVXAsyncService> CreateService(
      const TKVXPtr<IKVXAsyncWebServiceManagerHelper>& AHelper,
      const TKVXPtr<IKVXAsyncServiceOperationFactory>& AOperationFactory) = 0;

 private:
  const TKVXPtr<IKVXProxySettingsCache> FCache;
  // Never null after construction.
  const TKVXPtr<IKVXWebServiceFactory> FRestFactory;
};

// REST counterpart of TKVXAsyncServiceFactoryOf: only the service type varies, and the REST
// factory comes from the constructor.
template <class TService>
class TKVXAsyncRestServiceFactoryOf : public TKVXAbstractAsyncRestServiceFactoryImpl {
 public:
  using TKVXAbstractAsyncRestServiceFactoryImpl::TKVXAbstractAsyncRestServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXAsyncService> CreateService(
      const TKVXPtr<IKVXAsyncWebServiceManagerHelper>& AHelper,
      const TKVXPtr<IKVXAsyncServiceOperationFactory>& AOperationFactory) override {
    return MakeKVX<TService>(AHelper, AOperationFactory);
  }
};

// Forward declarations are enough, because the factory functions are only declared here and
// defined where these types are complete.
class TKVXVersionWebServiceFactoryImpl;
class TKVXTokenWebServiceFactoryImpl;
class TKVXDeviceTokenWebServiceFactoryImpl;
class TKVXAsyncVersionServiceImpl;
class TKVXAsyncTokenService;
class TKVXAsyncDeviceTokenService;

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncVersionServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncTokenServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncDeviceTokenServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);

}  // namespace kvx
