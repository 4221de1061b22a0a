// The SOAP services against a peer that answers in the contracts' own form: arrays as a
// wrapper holding item elements, absent dates, and posts that are never redirected.
#include <gtest/gtest.h>

#include <functional>

#include "KVXSoapPeerFixture.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/contactserver/KVXContactServerBinding.h"
#include "webservices/services/contactserver/KVXContactServerWebService.h"
#include "webservices/services/contactserver/KVXContactServerWebServiceImpl.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"
#include "webservices/services/meeting/KVXMeetingWebServiceImpl.h"
#include "webservices/services/message/KVXConversationInfosImpl.h"
#include "webservices/services/message/KVXMessageWebServiceImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

using nlohmann::json;

// Fixture whose peer answers in the contracts' form; Cache is shared by every service factory in a
// test.
class SoapContractPeerTest : public test::TSoapPeerTest {
 protected:
  TKVXPtr<IKVXProxySettingsCache> Cache = MakeKVX<test::TCountingProxyCache>();
};

// The keys of a delivered list, in order: what each item's conversion kept.
std::vector<std::string> ListKeys(
    const TKVXPtr<IKVXInterface>& AList,
    const std::function<std::string(const TKVXPtr<IKVXInterface>&)>& AKey) {
  std::vector<std::string> keys;
  auto list = Supports<IKVXInterfaceList>(AList);
  // A result that is not a list gives the single key "not a list", so the comparison fails with a
  // readable value instead of dereferencing null.
  if (!list) return {"not a list"};
  for (int i = 0; i < list->GetCount(); ++i) keys.push_back(AKey(list->Get(i)));
  return keys;
}

// Runs six list operations against three fixtures each, holding none, one and three items. Each
// result is checked against the leading keys of the expected three.
TEST_F(SoapContractPeerTest, EveryArrayIsReadAsTheContractsWrapperOfItems) {
  auto meetings = Service<IKVXAsyncMeetingService>(NewAsyncMeetingServiceFactory(Cache, Retriever));
  auto contacts = Service<IKVXAsyncContactService>(NewAsyncContactServiceFactory(Cache, Retriever));
  auto messages = Service<IKVXAsyncMessageService>(NewAsyncMessageServiceFactory(Cache, Retriever));
  auto conversations =
      Service<IKVXAsyncConversationService>(NewAsyncConversationServiceFactory(Cache, Retriever));
  // Each key function picks what identifies an item after conversion: the unique meeting id, the
  // email, or the message id joined to the message text.
  const auto meetingKey = [](const TKVXPtr<IKVXInterface>& A) {
    return Supports<IKVXMeetingListingInfos>(A)->GetUniqueMeetingId();
  };
  const auto contactKey = [](const TKVXPtr<IKVXInterface>& A) {
    return Supports<IKVXContactInfos>(A)->GetEmail();
  };
  const auto messageKey = [](const TKVXPtr<IKVXInterface>& A) {
    auto m = Supports<IKVXConversationMessageInfos>(A);
    return std::to_string(m->GetMessageId()) + " " + m->GetMessage();
  };
  struct TOperation {
    const char* Name;
    std::function<std::vector<std::string>()> Read;
    std::vector<std::string> Three;  // the keys of the three items, the nil one skipped
  };
  const std::vector<std::string> contactKeys = {"contact1@example.com", "contact2@example.com",
                                                "contact3@example.com"};
  const std::vector<std::string> messageKeys = {"11 one", "12 two", "13 three"};
  // The two contact operations expect the same keys, as do the three message operations. What
  // tells them apart is the operation name in the request.
  const TOperation operations[] = {
      {"getMyMeetingsToAttend",
       [&] { return ListKeys(Deliver(meetings->GetMyMeetingsToAttend()), meetingKey); },
       {"U-1", "U-2", "U-3"}},
      {"getMyContactList",
       [&] { return ListKeys(Deliver(contacts->GetMyContactList()), contactKey); }, contactKeys},
      {"getMyPendingReceivedContact",
       [&] { return ListKeys(Deliver(contacts->GetMyPendingReceivedContact()), contactKey); },
       contactKeys},
      {"getLastMessagesByConversation",
       [&] { return ListKeys(Deliver(messages->GetLastMessagesByConversation(9, 3)), messageKey); },
       messageKeys},
      {"getLastMessageForAllConversations",
       [&] { return ListKeys(Deliver(messages->GetLastMessageForAllConversations()), messageKey); },
       messageKeys},
      {"getPrivateConversationAndMessages",
       [&] {
         auto chat = Supports<IKVXConversationMessages>(
             Deliver(conversations->GetPrivateConversationAndMessages({"bob@example.com"})));
         // A missing conversation gives one sentinel key, so the comparison fails with a readable
         // value.
         if (!chat) return std::vector<std::string>{"no conversation"};
         return ListKeys(chat->GetMessages(), messageKey);
       },
       messageKeys},
  };
  for (const TOperation& op : operations) {
    for (const auto& [suffix, count] :
         {std::pair<const char*, size_t>{"none", 0}, {"one", 1}, {"three", 3}}) {
      SCOPED_TRACE(std::string(op.Name) + " " + suffix);
      // The fixture name is built from the operation and the count, for example
      // arrays_getMyContactList_one.
      Script(json{{"fixture", std::string("arrays_") + op.Name + "_" + suffix}}.dump());
      const std::vector<std::string> keys = op.Read();
      EXPECT_EQ(Request()["operation"], op.Name);
      // The expected keys are the first count keys: none gives an empty list, one gives only the
      // first key, and three gives all three.
      EXPECT_EQ(keys, std::vector<std::string>(op.Three.begin(), op.Three.begin() + count));
    }
  }
}

// With the old_form_contacts fixture scripted, the call fails with an ESOAPHTTPException instead
// of giving a list.
TEST_F(SoapContractPeerTest, ThePeerRefusesTheOldArrayForm) {
  auto contacts = Service<IKVXAsyncContactService>(NewAsyncContactServiceFactory(Cache, Retriever));
  Script(R"({"fixture": "old_form_contacts"})");
  auto error = AsWebServiceError(Deliver(contacts->GetMyContactList()));
  Request();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetExceptionClass(), "ESOAPHTTPException");
}

// An absent or nil dateTime is the program's zero date on every path, whatever the zone.
TEST_F(SoapContractPeerTest, AbsentDatesStayTheZeroDateInEveryZone) {
  auto meetings = Service<IKVXAsyncMeetingService>(NewAsyncMeetingServiceFactory(Cache, Retriever));
  auto messages = Service<IKVXAsyncMessageService>(NewAsyncMessageServiceFactory(Cache, Retriever));
  auto conversations =
      Service<IKVXAsyncConversationService>(NewAsyncConversationServiceFactory(Cache, Retriever));
  // Tokyo is ahead of UTC and New York is behind it, so a zero date moved by the zone offset would
  // differ in either direction.
  for (const char* zone : {"Asia/Tokyo", "America/New_York"}) {
    SCOPED_TRACE(zone);
    SetLocalTimeZoneOverride(zone);
    // Six dates are gathered: two meeting listings, one history item, one conversation creation
    // date, and two message dates.
    std::vector<TKVXLocalDateTime> dates;
    Script(R"({"fixture": "dates_absent_meetings"})");
    auto listings = Supports<IKVXInterfaceList>(Deliver(meetings->GetMyMeetingsToAttend()));
    Request();
    ASSERT_TRUE(listings);
    ASSERT_EQ(listings->GetCount(), 2);
    for (int i = 0; i < 2; ++i)
      dates.push_back(Supports<IKVXMeetingListingInfos>(listings->Get(i))->GetStartDate());
    auto page = Supports<IKVXPaginedList>(Deliver(meetings->GetMyMeetingsHistory(0, 10)));
    Request();
    ASSERT_TRUE(page);
    // Only the second item of the history page is collected.
    dates.push_back(
        Supports<IKVXMeetingHistoryInfos>(page->GetItems()->Get(1))->GetStartDateTime());
    Script(R"({"fixture": "dates_absent_conversation"})");
    auto full = Supports<IKVXConversationFullInfos>(Deliver(conversations->GetConversationById(5)));
    Request();
    ASSERT_TRUE(full);
    dates.push_back(full->GetCreationDate());
    Script(R"({"fixture": "dates_absent_messages"})");
    auto list = Supports<IKVXInterfaceList>(Deliver(messages->GetLastMessagesByConversation(9, 2)));
    Request();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 2);
    for (int i = 0; i < 2; ++i)
      dates.push_back(Supports<IKVXConversationMessageInfos>(list->Get(i))->GetDate());
    // Every gathered date must equal a default-made local date.
    EXPECT_EQ(dates, std::vector<TKVXLocalDateTime>(dates.size(), TKVXLocalDateTime{}));
  }
  SetLocalTimeZoneOverride("");
}

// The server's failures mid-reply are network failures: a reply that stops coming (the read
// time-out) and a connection closed inside the body.
TEST_F(SoapContractPeerTest, AStalledOrCutReplyIsANetworkFailure) {
  // The helper is built directly, with no proxy cache, so that its receive time-out can be set low
  // and its port pointed at this peer.
  auto helper = MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewContactServicePortTypeGetter());
  // Kept small so that the scripted delay of 3000 ms runs past it and ends in the "connection
  // timeout" failure.
  helper->FReceiveTimeout = 300;
  helper->SetServicePort(Address());
  // A synchronous client, so failures reach the test as thrown exceptions rather than as delivered
  // errors.
  TKVXContactWebService client{TKVXPtr<IKVXWebServiceHelper>(helper)};
  const struct {
    const char* Script;
    const char* Message;
  } cases[] = {
      {R"({"delay_ms": 3000})", "connection timeout"},
      {R"({"truncate": 200})", "(0) : Can't reach the server."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    Script(c.Script);
    try {
      client.GetMyContactList();
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
      // The caught exception is wrapped in a web-service error so the test can ask whether it
      // counts as a network failure.
      auto error = MakeKVX<TKVXWebServiceErrorImpl>(&e);
      EXPECT_TRUE(error->IsNetworkException()) << error->GetExceptionClass();
      // An rfind at position 0 only tests that the message starts with the expected text.
      EXPECT_EQ(error->GetExceptionMsg(false).rfind(c.Message, 0), 0u)
          << error->GetExceptionMsg(false);
    }
    Request();
  }
}

// Two peers over TLS: the first answers the post with a redirect to the second, on another
// port or over plain http. The post is a failed call with the redirect's status, and the
// second peer receives nothing, the envelope with its security header least of all.
TEST(SoapRedirectPeerTest, APostIsNeverRedirected) {
  test::SetUpWebServiceProcess();
  // The peers present a chain from the test PKI, so its root is set as the trusted roots before
  // any connection is made.
  SetTrustedRootsFile(test::TestPKI().RootCert);
  GetValidatedCertCache()->Clear();
  const std::string script = std::string(KVX_TEST_SOURCE_DIR) + "/peers/soap_server.py";
  const auto& pki = test::TestPKI();
  test::TTestPeer first, second;
  // StartPeer returns the peer's port, so a positive value means the peer is listening.
  ASSERT_GT(first.StartPeer(
                {"/usr/bin/python3", "-B", script, "--tls", pki.Loopback.Chain, pki.Loopback.Key}),
            0);
  // The second peer also listens over plain http, and announces that port on a line starting with
  // "PLAIN ".
  ASSERT_GT(second.StartPeer({"/usr/bin/python3", "-B", script, "--tls", pki.Loopback.Chain,
                              pki.Loopback.Key, "--plain-too"}),
            0);
  const auto plain = second.WaitFor("PLAIN ");
  ASSERT_TRUE(plain);
  // What follows the six characters of "PLAIN " is the plain port. The two targets give the same
  // service path, over https on the second peer's TLS port and over plain http.
  const std::string targets[] = {
      "https://127.0.0.1:" + std::to_string(second.Port()) + "/duva/services/ContactService?wsdl",
      "http://127.0.0.1:" + plain->substr(6) + "/duva/services/ContactService?wsdl",
  };
  auto factory = MakeKVX<TKVXContactWebServiceFactoryImpl>(
      MakeKVX<TKVXWebServiceFactoryHelperImpl>(), MakeKVX<test::TFixedRetriever>("", 0));
  // Five redirect statuses times two targets makes ten posts, and each one must fail with the
  // status it was answered with.
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const std::string& target : targets) {
      SCOPED_TRACE(std::to_string(status) + " " + target);
      // The first peer is scripted for the next request and acknowledges with OK before the call
      // is made.
      first.WriteLine("SCRIPT " + json{{"redirect", status}, {"location", target}}.dump());
      ASSERT_TRUE(first.WaitFor("OK"));
      // The client is made with a JWT password, so any envelope forwarded to the second peer would
      // carry a security header.
      auto client = Supports<IKVXContactWebService>(factory->CreateWebService(
          "alice", TKVXSecureString::FromString("jwt:token-1"), "cap", "chal",
          "https://127.0.0.1:" + std::to_string(first.Port()) + "/duva/"));
      ASSERT_TRUE(client);
      try {
        client->GetMyContactList();
        ADD_FAILURE() << "no failure";
      } catch (const ESOAPHTTPException& e) {
        EXPECT_EQ(e.StatusCode(), status);
      }
      // The first peer writes one REQ line for each post it receives.
      ASSERT_TRUE(first.WaitFor("REQ "));
    }
  }
  // Across all ten attempts, the second peer logs no request within the 500 ms wait.
  EXPECT_FALSE(second.WaitFor("REQ ", std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace kvx
