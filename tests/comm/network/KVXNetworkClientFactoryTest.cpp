/*
 * Exercises the network-layer registry and its helper functions. Creator functions sit in a global
 * table indexed by layer. The factory calls the registered creator for each request and raises
 * internal errors when a slot is empty or the creator gives no client. The auto layer needs both
 * the QUIC and the HTTP1 creators. The remaining tests pin each layer's text forms, the connection
 * query's order and encoding, the parsing of command-line tokens into a property bag, and the
 * reading of the port parameter.
 */
#include "comm/network/KVXNetworkClient.h"

#include <gtest/gtest.h>

#include "CommTestDoubles.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

// Replaces the slots the tests use and puts them back.
class TCreatorSlot {
 public:
  // Saves the slot's current creator before installing the test one; the destructor puts it back,
  // so nested slots are undone in reverse order and no registration leaks into later tests.
  TCreatorSlot(TKVXNetworkLayer ALayer, TNetworkClientCreator ACreator)
      : FLayer(ALayer), FSaved(GetNetworkClientCreator(ALayer)) {
    SetNetworkClientCreator(ALayer, ACreator);
  }
  ~TCreatorSlot() { SetNetworkClientCreator(FLayer, FSaved); }

 private:
  TKVXNetworkLayer FLayer;
  TNetworkClientCreator FSaved;
};

// Gives a fresh fake client on every call.
void FakeCreator(TKVXPtr<IKVXNetworkClient>& AClient) {
  AClient = MakeKVX<test::TFakeNetworkClient>();
}
// Leaves the client empty, which the factory must report as an error.
void EmptyCreator(TKVXPtr<IKVXNetworkClient>&) {}

// Returns the factory's error text for a layer, or "(no error)" when a client is created.
std::string ErrorOf(TKVXNetworkLayer ALayer) {
  try {
    NewNetworkClientFactory()->CreateNetworkClientFactory(ALayer);
  } catch (const EKVXException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(KVXNetworkClientFactoryTest, EachCallGivesANewClientOfTheRegisteredCreator) {
  TCreatorSlot slot(TKVXNetworkLayer::nlTCP, &FakeCreator);
  auto factory = NewNetworkClientFactory();
  auto first = factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlTCP);
  auto second = factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlTCP);
  ASSERT_TRUE(first && second);
  // Two calls give two distinct client objects, not a shared one.
  EXPECT_NE(Identity(first), Identity(second));
  EXPECT_EQ(first->GetNetworkLayerName(), "Fake");
}

TEST(KVXNetworkClientFactoryTest, MissingCreatorOrMissingResultRaisesTheInternalErrors) {
  RegisterNetworkClientCreators();
  // nlMux has no creator after registration, so the factory names it in the error.
  EXPECT_EQ(ErrorOf(TKVXNetworkLayer::nlMux), "Internal error: no support for network layer nlMux");
  TCreatorSlot slot(TKVXNetworkLayer::nlWebSocket, &EmptyCreator);
  EXPECT_EQ(ErrorOf(TKVXNetworkLayer::nlWebSocket),
            "Internal error: Creator for network layer nlWebSocket did not return a result !");
}

// Today's bytes of every use: logs and errors, config.ini, the query's transportlayer, the
// clients' names.
TEST(KVXNetworkClientFactoryTest, EachLayerHasItsTextsAndConfigTextReadsBack) {
  const struct {
    TKVXNetworkLayer Layer;
    const char *Enum, *Config, *Query, *Display;
  } cases[] = {
      {TKVXNetworkLayer::nlAuto, "nlAuto", "AUTO", "", ""},
      {TKVXNetworkLayer::nlHTTP1, "nlHTTP1", "HTTP1", "HTTPS", "Https"},
      {TKVXNetworkLayer::nlWebSocket, "nlWebSocket", "WEBSOCKET", "", "WebSocket"},
      {TKVXNetworkLayer::nlQuic, "nlQuic", "QUIC", "QUIC", "Quic"},
      {TKVXNetworkLayer::nlTCP, "nlTCP", "TCP", "TCP", "TCP"},
      {TKVXNetworkLayer::nlMux, "nlMux", "", "", ""},
      {TKVXNetworkLayer(77), "77", "", "", ""},
  };
  // nlHTTP1 shows how the forms can differ: HTTP1 in config, HTTPS in the query and Https for
  // display. An unknown ordinal prints as its number and has no other form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Enum);
    EXPECT_EQ(NetworkLayerToString(c.Layer), c.Enum);
    EXPECT_EQ(NetworkLayerToConfigText(c.Layer), c.Config);
    EXPECT_EQ(NetworkLayerQueryText(c.Layer), c.Query);
    EXPECT_EQ(NetworkLayerDisplayName(c.Layer), c.Display);
    // Only layers with a config text are checked for reading it back.
    if (*c.Config) {
      EXPECT_EQ(NetworkLayerFromConfigText(c.Config), c.Layer);
    }
  }
  // Reading config text ignores case but nothing else: a prefix, a trailing space, the enum name,
  // the display name and "MUX" all give nullopt.
  EXPECT_EQ(NetworkLayerFromConfigText("quic"), TKVXNetworkLayer::nlQuic);
  for (const char* other : {"", "QUI", "QUIC ", "nlQuic", "Https", "MUX"})
    EXPECT_EQ(NetworkLayerFromConfigText(other), std::nullopt) << other;
}

TEST(KVXNetworkClientFactoryTest, TableUsesTheLowSevenBitsOfTheOrdinal) {
  TCreatorSlot slot(TKVXNetworkLayer::nlMux, &FakeCreator);
  // nlMux + 128 lands on nlMux's slot because only the low seven bits pick the entry.
  EXPECT_EQ(
      GetNetworkClientCreator(TKVXNetworkLayer(static_cast<int>(TKVXNetworkLayer::nlMux) + 128)),
      &FakeCreator);
  // Slot 127 has no creator, so the lookup gives nullptr.
  EXPECT_EQ(GetNetworkClientCreator(TKVXNetworkLayer(127)), nullptr);
}

TEST(KVXNetworkClientFactoryTest, RegistrationGivesTheLayersOfThisTree) {
  RegisterNetworkClientCreators();
  RegisterNetworkClientCreators();  // a second run changes nothing
  auto factory = NewNetworkClientFactory();
  // TCP and WebSocket clients are both built into this tree.
  EXPECT_EQ(factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlTCP)->GetNetworkLayerName(),
            "TCP");
  EXPECT_EQ(
      factory->CreateNetworkClientFactory(TKVXNetworkLayer::nlWebSocket)->GetNetworkLayerName(),
      "WebSocket");
}

TEST(KVXNetworkClientFactoryTest, AutoLayerBuildsQuicAndHttp1ClientsAndFailsWithoutThem) {
  RegisterNetworkClientCreators();
  // When this build lacks the QUIC creator, the auto layer fails naming nlQuic, not nlAuto.
  if (!GetNetworkClientCreator(TKVXNetworkLayer::nlQuic)) {
    EXPECT_EQ(ErrorOf(TKVXNetworkLayer::nlAuto),
              "Internal error: no support for network layer nlQuic");
  }
  TCreatorSlot quic(TKVXNetworkLayer::nlQuic, &FakeCreator);
  TCreatorSlot http1(TKVXNetworkLayer::nlHTTP1, &FakeCreator);
  // With fakes in both slots the auto client is created.
  auto client = NewNetworkClientFactory()->CreateNetworkClientFactory(TKVXNetworkLayer::nlAuto);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->GetNetworkLayerName(), "");  // nothing selected yet
}

struct TQueryCase {
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Layer;
  std::string Expected;
};

TEST(KVXNetworkClientFactoryTest, ConnectionQueryKeepsItsOrderAndEncodesValues) {
  const std::vector<TQueryCase> cases = {
      {{}, "QUIC", "?transportlayer=QUIC"},
      {{{"transportlayer", "X"}}, "QUIC", "?transportlayer=X%20%3D%3E%20QUIC"},
      {{{"login", "a&b=c"}}, "TCP", "?login=a%26b%3Dc&transportlayer=TCP"},
      {{{"login", "%41"}}, "TCP", "?login=%2541&transportlayer=TCP"},
      {{{"nickname", "Zo\xC3\xAB Smith"}},
       "QUIC",
       "?nickname=Zo%C3%AB%20Smith&transportlayer=QUIC"},
      // The bag's order does not matter; the query's does.
      {{{"osversion", "Linux 6"},
        {"login", "l"},
        {"contentlength", "1024"},
        {"nickname", "n"},
        {"meetingid", "42"},
        {"username", "u"}},
       "HTTPS",
       "?username=u&meetingid=42&nickname=n&contentlength=1024&login=l&osversion=Linux%206"
       "&transportlayer=HTTPS"},
      {{{"login", "\"#'+<>!~\t\x7F"}},
       "TCP",
       "?login=%22%23%27%2B%3C%3E!~%09%7F&transportlayer=TCP"},
      {{{"port", "80"}, {"other", "x"}}, "TCP", "?transportlayer=TCP"},
  };
  // The query always ends with transportlayer, and a caller's own transportlayer value becomes "X
  // => QUIC". Values are percent-encoded, including '%' itself, while '!' and '~' pass as they
  // are. The six known keys follow a fixed order whatever the bag's order, and other keys such as
  // port are left out.
  for (const auto& c : cases) {
    auto bag = NewProperties().Properties();
    for (const auto& [name, value] : c.Params) bag->SetParam(name, value);
    EXPECT_EQ(BuildConnectionQuery(bag, c.Layer), c.Expected) << c.Expected;
  }
}

TEST(KVXNetworkClientFactoryTest, CommandLineBecomesABagOfKeysAndValues) {
  // Expected: a token without '=' is its own value, "=x" keeps the whole token as key with value
  // x, "a=b=c" splits at the first '=', empty and blank tokens are dropped, a repeated key keeps
  // its last value, and "e=" gives an empty value.
  auto bag = CommandLineToProperties(
      {"quicloglevel=Debug", "-showquicstats", "=x", "a=b=c", "", "  ", "k=1", "k=2", "e="});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"quicloglevel", "Debug"},
      {"-showquicstats", "-showquicstats"},
      {"=x", "x"},
      {"a", "b=c"},
      {"k", "2"},
      {"e", ""}};
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(bag->ContainsParam(key)) << key;
    EXPECT_EQ(VariantToText(bag->GetParam(key)), value) << key;
  }
  // Six entries in all, so nothing else was added.
  EXPECT_EQ(bag->GetParams().size(), expected.size());
}

TEST(KVXNetworkClientFactoryTest, PortParameterIsReadAsTextOrNumber) {
  auto bag = NewProperties().Properties();
  // With no port parameter the default is returned.
  EXPECT_EQ(ConnectionPortParam(bag, 80), 80);
  bag->SetParam("port", "8080");
  EXPECT_EQ(ConnectionPortParam(bag, 80), 8080);
  bag->SetParam("port", KVXVariant(int64_t(9000)));
  EXPECT_EQ(ConnectionPortParam(bag, 80), 9000);
  bag->SetParam("port", "80x");
  // Text that is not wholly a number gives 0, not the default.
  EXPECT_EQ(ConnectionPortParam(bag, 80), 0);
}

}  // namespace
}  // namespace kvx
