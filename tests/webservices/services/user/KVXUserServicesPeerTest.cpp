// The user, contact and server services against the SOAP test peer: what the peer got, and
// what its hand-written replies become.
#include <gtest/gtest.h>

#include "KVXSoapPeerFixture.h"
#include "foundation/object/KVXBoxedValues.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/contactserver/KVXContactServerWebServiceImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/services/user/KVXUserWebServiceImpl.h"

namespace kvx {
namespace {

using nlohmann::json;

// Fixture for the user, contact and server services; unlike the message tests, it leaves the local
// zone alone.
class UserServicesPeerTest : public test::TSoapPeerTest {
 protected:
  TKVXPtr<IKVXProxySettingsCache> Cache = MakeKVX<test::TCountingProxyCache>();
};

TEST_F(UserServicesPeerTest, MyUserInfosTravelWithTheDeviceInfos) {
  auto users = Service<IKVXAsyncUserServiceEx>(NewAsyncUserServiceFactory(Cache, Retriever));
  auto me = Supports<IKVXUserInfos>(Deliver(users->GetMyUserInfos()));
  const json r = Request();
  EXPECT_EQ(r["path"], "/duva/services/UserService?wsdl");
  EXPECT_EQ(r["header"]["Username"], "alice");
  // The first argument is a JSON text. Reading it as ordered_json keeps its keys in the order they
  // were sent, and the next check compares that order.
  const auto device = nlohmann::ordered_json::parse(r["args"]["arg0"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [k, v] : device.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"installUid", "type", "protocolVersion", "metadata"}));
  EXPECT_EQ(device["type"], "Windows32");
  EXPECT_EQ(device["metadata"]["language"], "en");

  ASSERT_TRUE(me);
  // The reply's multi-byte email comes through with its bytes unchanged.
  EXPECT_EQ(me->GetEmail(), "\xC3\xA9lodie.dupont@example.com");
  EXPECT_EQ(me->GetFullName(), "\xC3\x89lodie Dupont");
  // (1 << 32) + 1 checks that the 64-bit user id survives conversion.
  EXPECT_EQ(me->GetUserId(), (int64_t(1) << 32) + 1);
  EXPECT_EQ(me->GetOnlineStatus(), UserOnlineStatusType::ONLINE);
  std::string x;
  ASSERT_TRUE(me->GetFeatures()->TryGetValue("x", x));
  EXPECT_EQ(x, "2");
  ASSERT_TRUE(me->GetUserToken());
  EXPECT_EQ(me->GetUserToken()->GetSessionToken(), "jwt:s");
  EXPECT_EQ(me->GetUserToken()->GetRefreshTokenExpiryDelay(), 0);
}

TEST_F(UserServicesPeerTest, UnknownUsersAndUpdatesGiveSuccess) {
  auto users = Service<IKVXAsyncUserServiceEx>(NewAsyncUserServiceFactory(Cache, Retriever));
  // An unknown address is not an error: the call is delivered as a success.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(users->GetUserInfosIfExists(" Nobody@Example.com"))));
  EXPECT_EQ(Request()["args"]["arg0"], " Nobody@Example.com");  // sent as given

  auto base = MakeKVX<TKVXUserBaseInfos>(EKVXUserType::DIRECTORY, "New@Example.com", "N", "", "de",
                                         "Europe/Berlin");
  // AddUser sends the email lower-cased by the constructor, sends the empty last name as an empty
  // value, and sends no user type.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(users->AddUser(base))));
  EXPECT_EQ(Request()["args"]["arg0"], (json{{"email", "new@example.com"},
                                             {"firstName", "N"},
                                             {"lastName", ""},
                                             {"language", "de"},
                                             {"timeZoneID", "Europe/Berlin"}}));
  EXPECT_TRUE(
      IsWebServiceSuccess(Deliver(users->UpdateMyOnlineStatus(UserOnlineStatusType::AWAY))));
  // The status enum goes out by its name.
  EXPECT_EQ(Request()["args"]["arg0"], "AWAY");
  // No REST user client was given: its calls fail, they do not hang.
  EXPECT_TRUE(IsWebServiceError(Deliver(users->GetMe())));
}

TEST_F(UserServicesPeerTest, ContactListsAreConvertedItemByItem) {
  auto contacts = Service<IKVXAsyncContactService>(NewAsyncContactServiceFactory(Cache, Retriever));
  auto list = Supports<IKVXInterfaceList>(Deliver(contacts->GetMyContactList()));
  EXPECT_EQ(Request()["path"], "/duva/services/ContactService?wsdl");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetCount(), 2);  // the nil item is skipped
  auto bob = Supports<IKVXContactInfos>(list->Get(0));
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->GetEmail(), "bob@example.com");
  EXPECT_EQ(bob->GetUserId(), (int64_t(1) << 32) + 5);
  // Contacts read from this reply carry no token.
  EXPECT_FALSE(bob->GetUserToken());
  // The source can be read both as the enum and as its matching flag, and the clone below keeps
  // both.
  EXPECT_EQ(bob->GetSource(), ContactInfosSource::PERSONAL);
  EXPECT_TRUE(bob->GetSourcePersonal());
  auto clone = Supports<IKVXContactInfos>(Supports<IKVXCloneable>(bob)->Clone());
  EXPECT_EQ(clone->GetSource(), ContactInfosSource::PERSONAL);
  EXPECT_TRUE(clone->GetSourcePersonal());
  // The second contact is marked as coming from the LDAP subscription.
  EXPECT_EQ(Supports<IKVXContactInfos>(list->Get(1))->GetSourceSubscriptionLdap(), true);

  auto pending = Supports<IKVXInterfaceList>(Deliver(contacts->GetMyPendingReceivedContact()));
  Request();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->GetCount(), 0);
  // The address goes out exactly as given, unlike the AddUser email above, which the constructor
  // lower-cased.
  auto asked = Supports<IKVXBoolean>(Deliver(contacts->RequestContact("Dan@Example.com")));
  EXPECT_EQ(Request()["args"]["arg0"], "Dan@Example.com");
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->GetValue());
  // The boolean argument is sent as the text "true", and the peer's answer here is false.
  auto answered = Supports<IKVXBoolean>(Deliver(contacts->RespondToContactRequest("e@x", true)));
  EXPECT_EQ(Request()["args"], (json{{"arg0", "e@x"}, {"arg1", "true"}}));
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->GetValue());
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(contacts->DeleteContact("e@x"))));
  Request();
}

TEST_F(UserServicesPeerTest, ServersAndPingTimes) {
  // Captures the log so that the start and end lines of the ping-list call can be checked below.
  testing::TLogCapture log;
  auto servers = Service<IKVXAsyncServerService>(NewAsyncServerServiceFactory(Cache, Retriever));
  auto names = Supports<IKVXStringDynArray>(Deliver(servers->GetServers()));
  EXPECT_EQ(Request()["path"], "/duva/services/ServerService?wsdl");
  ASSERT_TRUE(names);
  // The literal is split after the escape because a following "a" is a hex digit and would
  // otherwise be read as part of the \x escape.
  EXPECT_EQ(names->GetValue(), (std::vector<std::string>{"vcs-paris",
                                                         "vcs-montr\xC3\xA9"
                                                         "al"}));

  auto list = NewInterfaceList();
  list->Add(MakeKVX<TKVXPingableVCS>("a", 12));
  list->Add(MakeKVX<TKVXPingableVCS>("b", 340));
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(servers->SetListPingableVCS(list))));
  // Each pingable server becomes one PingableServer element holding its name and its ping time as
  // a decimal string.
  EXPECT_EQ(
      Request()["args"]["arg0"],
      (json{{"PingableServer",
             {{{"name", "a"}, {"pingValue", "12"}}, {{"name", "b"}, {"pingValue", "340"}}}}}));
  // An empty list still makes the call, with arg0 sent as an empty string.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(servers->SetListPingableVCS(NewInterfaceList()))));
  EXPECT_EQ(Request()["args"], (json{{"arg0", ""}}));
  EXPECT_TRUE(log.Log->Contains("I TKVXServerWebService.setListPingableVCS start WS call"));
  EXPECT_TRUE(log.Log->Contains("I TKVXServerWebService.setListPingableVCS WS called"));

  // A list holding something other than a pingable server fails with EKVXException. No Request()
  // follows, and the next request taken is the one from SetPreferredVCS, so this call sent
  // nothing.
  auto bad = NewInterfaceList();
  bad->Add(MakeKVX<TKVXBoolean>(true));
  auto error = AsWebServiceError(Deliver(servers->SetListPingableVCS(bad)));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetExceptionClass(), "EKVXException");
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(servers->SetPreferredVCS("vcs-paris"))));
  EXPECT_EQ(Request()["args"]["arg0"], "vcs-paris");
}

}  // namespace
}  // namespace kvx
