/*
 * Declares the synchronous factory helper and the abstract factory whose CreateWebService fixes
 * the order in which a client is built. It also declares three concrete factories that differ only
 * in BuildClient and Authenticated. TKVXSoapWebServiceFactoryOf expresses the same pattern as a
 * template, with the client type, the port-type getter and the authentication flag as arguments. A
 * concrete factory is constructed with a factory helper and a proxy-settings retriever factory,
 * then asked for one client per call.
 */
#pragma once
// The synchronous factories (threads: KVXWebServiceFactory.h). Each derived factory names its
// client and whether its calls carry the authentication header.

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {

// Holds no fields, so one instance can serve any number of factories.
class TKVXWebServiceFactoryHelperImpl : public TKVXInterfacedObject,
                                        public virtual IKVXWebServiceFactoryHelper {
 public:
  TKVXPtr<IKVXWebServiceAuthentication> CreateWebServiceAuthentication(
      const std::string& ALogin, const TKVXSecureString& APassword, const std::string& ACaptcha,
      const std::string& AChallenge) override;
  bool SetServerAddress(const TKVXPtr<IKVXWebService>& AWS,
                        const std::string& AServerAddress) override;
};

// CreateWebService runs the fixed build steps and asks derived classes only for BuildClient and
// Authenticated.
class TKVXAbstractWebServiceFactoryImpl : public TKVXInterfacedObject,
                                          public virtual IKVXWebServiceFactory {
 public:
  // Neither argument may be null; the constructor asserts both.
  TKVXAbstractWebServiceFactoryImpl(
      TKVXPtr<IKVXWebServiceFactoryHelper> AWebServiceFactoryHelper,
      TKVXPtr<IKVXProxySettingsRetrieverFactory> AProxySettingsRetrieverFactory);
  TKVXPtr<IKVXWebService> CreateWebService(const std::string& ALogin,
                                           const TKVXSecureString& APassword,
                                           const std::string& ACaptcha,
                                           const std::string& AChallenge,
                                           const std::string& AVMMSAddress) override;

 protected:
  // The client over its helper; AAuthentication is the header object or nullptr.
  virtual TKVXPtr<IKVXWebService> BuildClient(
      const TKVXPtr<IKVXWebServiceAuthentication>& AAuthentication) = 0;
  // False for services called without a header.
  virtual bool Authenticated() const = 0;

  // Const after construction, so every client this factory makes goes through the same helper and
  // the same retriever factory.
  const TKVXPtr<IKVXWebServiceFactoryHelper> FWSFactoryHelper;
  const TKVXPtr<IKVXProxySettingsRetrieverFactory> FProxySettingsRetrieverFactory;
};

// A SOAP client TClient over a helper with the port type of AGetter, with or without the header.
template <class TClient, TKVXPtr<IKVXWebServicePortTypeGetter> (*AGetter)(), bool AAuthenticated>
class TKVXSoapWebServiceFactoryOf : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  // When AAuthenticated is false, any header passed in is discarded, so a client of an
  // unauthenticated service never gets one.
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>& A) override {
    // AGetter runs once per client, so each helper receives the getter it returns at that moment.
    return MakeKVX<TClient>(
        MakeKVX<TKVXSoapWebServiceHelper>(AAuthenticated ? A : nullptr, AGetter()));
  }
  // A compile-time constant that CreateWebService reads to decide whether to build the header at
  // all.
  bool Authenticated() const override { return AAuthenticated; }
};

class TKVXVersionWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  // False, so CreateWebService skips building a header for version clients.
  bool Authenticated() const override { return false; }
};

class TKVXTokenWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  // False, so token clients are made without a header.
  bool Authenticated() const override { return false; }
};

class TKVXDeviceTokenWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  // True, so every device-token client gets a header built from login, password, captcha and
  // challenge.
  bool Authenticated() const override { return true; }
};

}  // namespace kvx
