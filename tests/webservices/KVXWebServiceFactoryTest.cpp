/*
 * Checks the web-service factory helper. A server address that the client's helper refuses makes
 * SetServerAddress return false and log a debug line naming the exception. The credentials reach
 * the SOAP header authentication unchanged. The SOAP helper's WSDL location is the service port
 * followed by the token-service path, even when the port is empty.
 */
#include "webservices/KVXWebServiceFactoryImpl.h"

#include <gtest/gtest.h>

#include "KVXWebServicesTestSupport.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/soap/KVXSOAPHeaderWebServiceAuthentication.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

// A helper whose SetServicePort always throws, to drive the failure path of SetServerAddress.
class TRefusingHelper : public TKVXInterfacedObject, public virtual IKVXWebServiceHelper {
 public:
  void SetServicePort(const std::string&) override { throw EKVXException("bad address"); }
  void SetProxySettingsRetriever(const TKVXPtr<IKVXProxySettingsRetriever>&) override {}
  TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() override { return nullptr; }
  TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid&, TKVXPtr<IKVXInterface>&, bool) override {
    return nullptr;
  }
};

class TRefusedClient : public TKVXInterfacedObject, public virtual IKVXWebService {
 public:
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return Helper; }
  TKVXPtr<IKVXWebServiceHelper> Helper = MakeKVX<TRefusingHelper>();
};

TEST(KVXWebServiceFactory, AnAddressTheHelperRefusesGivesNoClient) {
  testing::TLogCapture log;
  TKVXWebServiceFactoryHelperImpl helper;
  // The exception from SetServicePort is caught, logged at level D with its class and message, and
  // turned into false.
  EXPECT_FALSE(helper.SetServerAddress(MakeKVX<TRefusedClient>(), "::"));
  EXPECT_TRUE(log.Log->Contains("D EKVXException: bad address"));
}

TEST(KVXWebServiceFactory, TheHeaderGetsTheCredentialsInOrder) {
  TKVXWebServiceFactoryHelperImpl helper;
  auto auth =
      helper.CreateWebServiceAuthentication("ada", TKVXSecureString::FromString("jwt:t"), "c", "h");
  EXPECT_EQ(auth->GetUsername(), "ada");
  EXPECT_EQ(auth->GetPassword().ToString(), "jwt:t");
  EXPECT_EQ(auth->GetCaptcha(), "c");
  EXPECT_EQ(auth->GetChallenge(), "h");
}

TEST(KVXWebServiceFactory, AnEmptyServerAddressStillGivesAnEndpoint) {
  auto helper = MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewTokenServicePortTypeGetter());
  helper->SetServicePort("");
  // An empty port leaves only the relative service path.
  EXPECT_EQ(helper->GetWSDLLocation(), "services/TokenService?wsdl");
  helper->SetServicePort("https://vmms.example/duva/");
  // The address is used as given, with nothing inserted between it and the path.
  EXPECT_EQ(helper->GetWSDLLocation(), "https://vmms.example/duva/services/TokenService?wsdl");
}

}  // namespace
}  // namespace kvx
