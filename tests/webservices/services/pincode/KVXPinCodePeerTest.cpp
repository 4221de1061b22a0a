// The PIN-code service against the SOAP test peer.
#include <gtest/gtest.h>

#include "KVXSoapPeerFixture.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/pincode/KVXPinCodeWebServiceImpl.h"

namespace kvx {
namespace {

using nlohmann::json;

// Fixture that runs the PIN-code test with the local zone overridden, in the same way as the
// conversation tests.
class PinCodePeerTest : public test::TSoapPeerTest {
 protected:
  void SetUp() override {
    test::TSoapPeerTest::SetUp();
    SetLocalTimeZoneOverride("Africa/Johannesburg");
  }
  void TearDown() override {
    SetLocalTimeZoneOverride("");
    test::TSoapPeerTest::TearDown();
  }
};

TEST_F(PinCodePeerTest, AGuestGetsTheMeetingAndItsUser) {
  auto pin = Service<IKVXAsyncPinCodeService>(
      NewAsyncPinCodeServiceFactory(MakeKVX<test::TCountingProxyCache>(), Retriever));
  auto auth = Supports<IKVXPinCodeAuth>(Deliver(pin->RequestAuth("ABC-123", "0042")));
  const json r = Request();
  EXPECT_EQ(r["path"], "/duva/services/PinCodeService?wsdl");
  // The guest request is sent with no header at all.
  EXPECT_TRUE(r["header"].is_null());
  // Both values go out as the strings given, so the leading zeros of 0042 are kept.
  EXPECT_EQ(r["args"], (json{{"arg0", "ABC-123"}, {"arg1", "0042"}}));
  ASSERT_TRUE(auth);
  auto meeting = auth->GetMeetingInfos();
  // 3000000000 is above the largest signed 32-bit value, so the id has to be read as a 64-bit
  // number.
  EXPECT_EQ(meeting->GetMeetingId(), 3000000000);
  EXPECT_EQ(meeting->GetCreatorEmail(), "host@example.com");
  EXPECT_EQ(meeting->GetStartDate().WallMs, ParseSoapDateTime("2024-03-01T12:00:00Z").UnixMs);
  EXPECT_EQ(meeting->GetMeetingMode(), MeetingMode::CONFERENCE);
  EXPECT_EQ(meeting->GetMeetingType(), MeetingType::SECURED);
  EXPECT_EQ(meeting->GetMeetingOptions(),
            (ArrayOfMeetingOption{MeetingOption::PIN_CODE, MeetingOption::PSTN}));
  EXPECT_EQ(meeting->GetUniqueMeetingId(), "ABC-123");
  EXPECT_EQ(meeting->GetServerRelayAddress(), "relay.example");
  EXPECT_TRUE(meeting->Validate());
  EXPECT_EQ(auth->GetUserInfos()->GetUserType(), EKVXUserType::UNAUTHENTICATED);
  // The clone holds the same meeting and user objects as the original rather than copies of them.
  auto clone = Supports<IKVXPinCodeAuth>(Supports<IKVXCloneable>(auth)->Clone());
  EXPECT_EQ(clone->GetMeetingInfos(), auth->GetMeetingInfos());
  EXPECT_EQ(clone->GetUserInfos(), auth->GetUserInfos());

  // A scripted SOAP fault becomes a delivered error whose message and class are taken from the
  // fault.
  Script(R"({"fault": "fault_wrong_pin"})");
  auto refused = AsWebServiceError(Deliver(pin->RequestAuth("ABC-123", "9999")));
  Request();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetExceptionMsg(false), "The PIN code is not valid for this meeting.");
  EXPECT_EQ(refused->GetExceptionClass(), "InvalidPinCodeException");

  // An empty reply is refused by the reply reader and delivered as an EKVXSoapReplyError.
  Script(R"({"fixture": "empty_response"})");
  auto empty = AsWebServiceError(Deliver(pin->RequestAuth("ABC-123", "0042")));
  Request();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetExceptionClass(), "EKVXSoapReplyError");
}

}  // namespace
}  // namespace kvx
