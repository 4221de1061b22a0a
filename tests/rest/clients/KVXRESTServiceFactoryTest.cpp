// The REST API clients' factory and the callers' version rule.
#include "rest/clients/KVXRESTServiceFactoryImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "rest/clients/KVXLoginServiceRESTImpl.h"

namespace kvx {
namespace {

// Every retriever it makes is new and remembered.
class TCountingRetrieverFactory : public TKVXInterfacedObject,
                                  public virtual IKVXProxySettingsRetrieverFactory {
 public:
  // Answers null for every URL, so a client built with it gets no proxy; only the retriever's
  // identity matters to the tests.
  class TRetriever : public TKVXInterfacedObject, public virtual IKVXProxySettingsRetriever {
   public:
    TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string&) override { return nullptr; }
  };
  // Records each new retriever in Made before handing it out, so a test can match the Nth client's
  // helper to the Nth creation by pointer.
  TKVXPtr<IKVXProxySettingsRetriever> CreateProxySettingsRetriever() override {
    Made.push_back(TKVXPtr<IKVXProxySettingsRetriever>(MakeKVX<TRetriever>()));
    return Made.back();
  }
  // Kept in creation order: Made[0] is the first retriever the factory asked for.
  std::vector<TKVXPtr<IKVXProxySettingsRetriever>> Made;
};

// SetServerAddress always reports failure and no authentication is built, so a client can never be
// fully set up through this helper.
class TRefusingFactoryHelper : public TKVXInterfacedObject,
                               public virtual IKVXWebServiceFactoryHelper {
 public:
  TKVXPtr<IKVXWebServiceAuthentication> CreateWebServiceAuthentication(
      const std::string&, const TKVXSecureString&, const std::string&,
      const std::string&) override {
    return nullptr;
  }
  bool SetServerAddress(const TKVXPtr<IKVXWebService>&, const std::string&) override {
    return false;
  }
};

// Both tests pass identical arguments, so any difference between two clients comes from the
// factory and not from the input; the fourth argument is the challenge and the fifth the server
// address.
TKVXPtr<IKVXWebService> NewLoginClient(IKVXWebServiceFactory& AFactory) {
  return AFactory.CreateWebService("alice", TKVXSecureString::FromString("s3cret"), "cap",
                                   "jwt:challenge", "https://vcs.example.test/");
}

// Two calls with the same arguments must give two distinct clients, each with its own helper and
// its own retriever.
TEST(KVXRESTServiceFactoryTest, EachCallMakesAClientWithItsOwnHelperAndRetriever) {
  auto retrievers = MakeKVX<TCountingRetrieverFactory>();
  auto factory = MakeKVX<TKVXLoginServiceRESTFactoryImpl>(
      MakeKVX<TKVXWebServiceFactoryHelperImpl>(), retrievers);
  auto first = NewLoginClient(*factory);
  auto second = NewLoginClient(*factory);
  ASSERT_TRUE(Supports<IKVXLoginServiceREST>(first));
  ASSERT_TRUE(Supports<IKVXLoginServiceREST>(second));
  EXPECT_NE(first, second);
  // Exactly one retriever per client: two calls, two creations, none shared or made ahead.
  ASSERT_EQ(retrievers->Made.size(), 2u);
  auto helper = Supports<IKVXRESTWebServiceHelper>(first->GetWebServiceHelper());
  ASSERT_TRUE(helper);
  EXPECT_NE(first->GetWebServiceHelper(), second->GetWebServiceHelper());
  // Pairing follows creation order: the first client holds Made[0] and the second holds Made[1].
  EXPECT_EQ(helper->GetProxySettingsRetriever(), retrievers->Made[0]);
  EXPECT_EQ(second->GetWebServiceHelper()->GetProxySettingsRetriever(), retrievers->Made[1]);

  // The helper is over the server address, with no login and the challenge as password.
  auto impl = dynamic_cast<TKVXRESTWebServiceHelper*>(helper.get());
  // The address and authenticator are read through the concrete helper class; a null cast means
  // the factory built a helper of another class.
  ASSERT_TRUE(impl);
  EXPECT_EQ(impl->GetVMMSAddress(), "https://vcs.example.test/");
  ASSERT_TRUE(impl->GetAuthenticator());
  EXPECT_EQ(impl->GetAuthenticator()->GetUsername(), "");
  EXPECT_TRUE(impl->GetAuthenticator()->GetPassword().Equal("jwt:challenge"));
}

// When the helper refuses the server address, CreateWebService returns null rather than a client
// without an address.
TEST(KVXRESTServiceFactoryTest, ARefusedServerAddressGivesNoClient) {
  auto retrievers = MakeKVX<TCountingRetrieverFactory>();
  auto factory =
      MakeKVX<TKVXLoginServiceRESTFactoryImpl>(MakeKVX<TRefusingFactoryHelper>(), retrievers);
  EXPECT_FALSE(NewLoginClient(*factory));
}

// The cases straddle 17.1.7, which already counts as new; 17.1.11 is above it because the parts
// compare as numbers (11 > 7), not as text.
TEST(KVXRESTServiceFactoryTest, ServersBelow1717UseTheV1Twins) {
  const struct {
    const char* Version;
    bool Twin;
  } cases[] = {
      {"17.1.6", true},  {"17.1.7", false}, {"17.1.11", false}, {"17.0.9", true},
      {"16.2.40", true}, {"18.0.0", false}, {"17.2.0", false},  {"0.0.0", true},
  };
  // Streaming the version names the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(RestUsesV1Twin(TKVXProtocolVersion::FromString(c.Version)), c.Twin) << c.Version;
  // The build stamp takes no part.
  EXPECT_TRUE(RestUsesV1Twin(TKVXProtocolVersion(0, 171, 6, "9999")));
  // Paired with the case above, only the third part differs; the result flips from true to false
  // even though the stamp drops from 9999 to 0.
  EXPECT_FALSE(RestUsesV1Twin(TKVXProtocolVersion(0, 171, 7, "0")));
}

}  // namespace
}  // namespace kvx
