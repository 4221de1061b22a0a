// The message and conversation services against the SOAP test peer.
#include <gtest/gtest.h>

#include "KVXSoapPeerFixture.h"
#include "foundation/object/KVXBoxedValues.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/message/KVXConversationInfosImpl.h"
#include "webservices/services/message/KVXMessageWebServiceImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"

namespace kvx {
namespace {

using nlohmann::json;

// Fixture for the message and conversation services: every test runs with the local zone
// overridden to a fixed UTC+2 offset, so dates read from replies and dates sent in UTC can be
// checked against fixed clock times.
class ConversationServicesPeerTest : public test::TSoapPeerTest {
 protected:
  void SetUp() override {
    test::TSoapPeerTest::SetUp();
    SetLocalTimeZoneOverride("Africa/Johannesburg");  // UTC+2 all year
  }
  void TearDown() override {
    // The override is cleared before the base teardown, which is the reverse of the order used in
    // SetUp.
    SetLocalTimeZoneOverride("");
    test::TSoapPeerTest::TearDown();
  }
  // Builds an expected local date from a clock time: the parsed string's millisecond count is
  // stored as the local date's value, so Local("2024-03-01T12:00:00") stands for noon on the local
  // clock.
  static TKVXLocalDateTime Local(const char* AWall) { return {ParseSoapDateTime(AWall).UnixMs}; }
  TKVXPtr<IKVXProxySettingsCache> Cache = MakeKVX<test::TCountingProxyCache>();
};

TEST_F(ConversationServicesPeerTest, MessagesTravelAsMimeBase64) {
  auto messages = Service<IKVXAsyncMessageService>(NewAsyncMessageServiceFactory(Cache, Retriever));
  // The text is 111 bytes long: 60 'a', then 11 bytes of spaces and multi-byte characters, then 40
  // 'z'. That is long enough for its base64 form to need two MIME lines.
  const std::string text =
      std::string(60, 'a') + " \xC3\xA9t\xC3\xA9 \xE2\x9C\x93 " + std::string(40, 'z');
  // The conversation id (1 << 32) + 5 needs more than 32 bits, and the checks below show that it
  // goes out as the decimal string 4294967301.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(messages->SendMessage((int64_t(1) << 32) + 5, text))));
  const json sent = Request();
  EXPECT_EQ(sent["path"], "/duva/services/MessageService?wsdl");
  EXPECT_EQ(sent["args"]["arg0"], "4294967301");
  EXPECT_EQ(sent["decoded"], text);
  // 111 bytes make 37 three-byte groups, which gives 148 base64 characters. Broken into MIME lines
  // of at most 76, that is one line of 76 and one of 72.
  EXPECT_EQ(sent["base64_lines"], (json{76, 72}));

  auto list = Supports<IKVXInterfaceList>(
      Deliver(messages->GetLastMessagesByConversation((int64_t(1) << 32) + 5, 20)));
  EXPECT_EQ(Request()["args"], (json{{"arg0", "4294967301"}, {"arg1", "20"}}));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetCount(), 1);  // the nil item is skipped
  auto m = Supports<IKVXConversationMessageInfos>(list->Get(0));
  EXPECT_EQ(m->GetConversationId(), (int64_t(1) << 32) + 5);
  EXPECT_EQ(m->GetMessageId(), (int64_t(1) << 32) + 6);
  EXPECT_EQ(m->GetSenderEmail(), "bob@example.com");
  EXPECT_EQ(m->GetDate(), Local("2024-03-01T12:00:00"));
  // An rfind at position 0 only tests for a prefix. The size check below counts bytes, not
  // characters.
  EXPECT_EQ(m->GetMessage().rfind("R\xC3\xA9union demain \xC3\xA0 10 h", 0), 0u);
  EXPECT_EQ(m->GetMessage().size(), 153u);

  // Script makes the peer answer the next call with the named fixture.
  Script(R"({"fixture": "messages_bad_text"})");
  auto bad = AsWebServiceError(Deliver(messages->GetLastMessageForAllConversations()));
  // The request is taken even though it is not checked, so every call in the test is paired with
  // one Request().
  Request();
  ASSERT_TRUE(bad);
  // The bad-text fixture is delivered as an error of class EKVXSoapReplyError rather than as a
  // list.
  EXPECT_EQ(bad->GetExceptionClass(), "EKVXSoapReplyError");
}

TEST_F(ConversationServicesPeerTest, CreatingCutsNameAndTopicAndSendsUTC) {
  auto conversations =
      Service<IKVXAsyncConversationService>(NewAsyncConversationServiceFactory(Cache, Retriever));
  // Each case gives the lengths to build and the lengths expected on the wire. At the limits of
  // 100 name characters and 500 topic characters nothing is cut; one past them, the text is cut
  // back to the limit.
  struct {
    size_t NameLength, TopicLength, SentName, SentTopic;
  } cases[] = {{100, 500, 100, 500}, {101, 501, 100, 500}};
  for (const auto& c : cases) {
    // Two-byte characters: the limits count characters.
    std::string name, topic;
    for (size_t i = 0; i < c.NameLength; ++i) name += "\xC3\xA9";
    for (size_t i = 0; i < c.TopicLength; ++i) topic += "t";
    auto infos =
        MakeKVX<TKVXConversationInfos>(-1, name, Local("2024-03-01T12:00:00"), "ada@example.com",
                                       std::vector<std::string>{"ada@example.com"}, topic);
    // The members set here are the ones that get sent, while the moderators come from the list
    // given to the constructor.
    infos->SetConversationMembersEmail({"bob@example.com", "carol@example.com"});
    auto id = Deliver(conversations->CreateConversation(TKVXPtr<IKVXConversationInfos>(infos)));
    const json arg = Request()["args"]["arg0"];
    // A new conversation carries the id -1, sent as a decimal string.
    EXPECT_EQ(arg["conversationId"], "-1");
    // Noon on the UTC+2 local clock goes out as 10:00 UTC, with milliseconds and a Z suffix.
    EXPECT_EQ(arg["creationDate"], "2024-03-01T10:00:00.000Z");
    // Sizes are in bytes. In the second case the 101-character name is cut to 100 characters (200
    // bytes), and the one-byte topic is cut from 501 to 500.
    EXPECT_EQ(arg["conversationName"].get<std::string>().size(), 2 * c.SentName);
    EXPECT_EQ(arg["topic"].get<std::string>().size(), c.SentTopic);
    // A list of emails travels as repeated string elements, and the single moderator shows up as
    // one string rather than an array.
    EXPECT_EQ(arg["membersEmails"], (json{{"string", {"bob@example.com", "carol@example.com"}}}));
    EXPECT_EQ(arg["moderatorsEmails"], (json{{"string", "ada@example.com"}}));
    // The cut is also made on the caller's own infos object, not only on what is sent.
    EXPECT_EQ(infos->GetConversationName().size(), 2 * c.SentName);
    ASSERT_TRUE(Supports<IKVXInt64>(id));
    EXPECT_EQ(Supports<IKVXInt64>(id)->GetValue(), (int64_t(1) << 32) + 5);
    // The same reply object also answers as IKVXInteger, which gives 5, the low 32 bits of (1 <<
    // 32) + 5.
    EXPECT_EQ(Supports<IKVXInteger>(id)->GetValue(), 5);
  }
}

TEST_F(ConversationServicesPeerTest, FullInfosAndUpdates) {
  auto conversations =
      Service<IKVXAsyncConversationService>(NewAsyncConversationServiceFactory(Cache, Retriever));
  auto full = Supports<IKVXConversationFullInfos>(
      Deliver(conversations->GetConversationById((int64_t(1) << 32) + 5)));
  EXPECT_EQ(Request()["args"]["arg0"], "4294967301");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->GetConversationId(), (int64_t(1) << 32) + 5);
  EXPECT_EQ(full->GetCreationDate(), Local("2024-03-01T12:00:00"));
  ASSERT_EQ(full->GetConversationMembers()->GetCount(), 2);  // without the nil member
  EXPECT_EQ(Supports<IKVXUserInfos>(full->GetConversationMembers()->Get(0))->GetEmail(),
            "ada@example.com");
  // Infos read from a reply carry their members as user objects, and the separate email list stays
  // empty.
  EXPECT_TRUE(full->GetConversationMembersEmail().empty());
  // The clone gets the same member list object, so the blank user added through the clone also
  // appears in the original's list.
  auto clone = Supports<IKVXConversationFullInfos>(Supports<IKVXCloneable>(full)->Clone());
  clone->GetConversationMembers()->Add(MakeKVX<TKVXUserInfos>());
  EXPECT_EQ(full->GetConversationMembers()->GetCount(), 3);  // the list is shared

  // Updating does not cut the topic: all 600 characters go out, unlike the 500-character cut made
  // on creation.
  full->SetTopic(std::string(600, 'x'));
  // The email list set here is not what is sent. The emails are taken from the member list
  // instead: the two reply members, plus an empty string for the blank user added through the
  // clone.
  full->SetConversationMembersEmail({"ignored@example.com"});
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(conversations->UpdateConversation(full))));
  const json arg = Request()["args"]["arg0"];
  EXPECT_EQ(arg["topic"].get<std::string>().size(), 600u);
  EXPECT_EQ(arg["membersEmails"]["string"], (json{"ada@example.com", "bob@example.com", ""}));

  auto chat = Supports<IKVXConversationMessages>(
      Deliver(conversations->GetPrivateConversationAndMessages({"bob@example.com"})));
  EXPECT_EQ(Request()["args"]["arg0"], (json{{"string", "bob@example.com"}}));
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->GetConversationId(), 9);
  EXPECT_EQ(Supports<IKVXConversationMessageInfos>(chat->GetMessages()->Get(0))->GetMessage(),
            "salut");

  // An empty reply to a conversation lookup is delivered as an error.
  Script(R"({"fixture": "empty_response"})");
  EXPECT_TRUE(IsWebServiceError(Deliver(conversations->GetConversationById(1))));
  Request();
}

TEST(KVXConversationInfos, ValidateAndEmptyInfos) {
  // A default-made conversation has the id -1 and no name, so Validate fails and writes the key
  // RS_MESSAGE_NAME_IS_EMPTY to its out parameter.
  TKVXConversationInfos empty;
  EXPECT_EQ(empty.GetConversationId(), -1);
  std::string error;
  EXPECT_FALSE(empty.Validate(error));
  EXPECT_EQ(error, "RS_MESSAGE_NAME_IS_EMPTY");
  // A name made only of a space passes, and Validate also clears the error it wrote before.
  empty.SetConversationName(" ");
  EXPECT_TRUE(empty.Validate(error));
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace kvx
