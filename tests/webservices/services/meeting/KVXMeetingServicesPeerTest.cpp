// The meeting service against the SOAP test peer: what the peer got, and what its replies become.
#include <gtest/gtest.h>

#include "KVXSoapPeerFixture.h"
#include "foundation/object/KVXBoxedValues.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"
#include "webservices/services/meeting/KVXMeetingWebServiceImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"

namespace kvx {
namespace {

using nlohmann::json;

// Fixes the local zone at UTC+2 so that wall-clock dates convert to predictable UTC values.
// Meetings comes from a factory given a counting proxy cache and the fixture's Retriever.
class MeetingServicesPeerTest : public test::TSoapPeerTest {
 protected:
  void SetUp() override {
    test::TSoapPeerTest::SetUp();
    SetLocalTimeZoneOverride("Africa/Johannesburg");  // UTC+2 all year
    Meetings = Service<IKVXAsyncMeetingService>(
        NewAsyncMeetingServiceFactory(MakeKVX<test::TCountingProxyCache>(), Retriever));
  }
  void TearDown() override {
    // Clears the override so later tests see the real local zone.
    SetLocalTimeZoneOverride("");
    test::TSoapPeerTest::TearDown();
  }
  // A secured meeting with one real attendee and one null entry; the null entry is left out of
  // attendeesEmails when sent.
  static TKVXPtr<TKVXMeetingEditingInfos> Editing() {
    auto e = MakeKVX<TKVXMeetingEditingInfos>();
    e->SetCreatorEmail("host@example.com");
    e->SetSubject("Board");
    e->SetStartDate({ParseSoapDateTime("2024-03-01T10:00:00Z").UnixMs});  // local wall clock
    e->SetDuration(60);
    e->SetMeetingType(MeetingType::SECURED);
    auto attendees = NewInterfaceList();
    auto bob = MakeKVX<TKVXUserInfos>();
    bob->SetEmail("bob@example.com");
    attendees->Add(TKVXPtr<IKVXUserInfos>(bob));
    attendees->Add(nullptr);
    e->SetAttendees(attendees);
    return e;
  }
  TKVXPtr<IKVXAsyncMeetingService> Meetings;
};

TEST_F(MeetingServicesPeerTest, ListingsHistoryAndFullInfos) {
  testing::TLogCapture log;
  // Deliver yields the operation's result, and Request returns what the peer received for it.
  auto list = Supports<IKVXInterfaceList>(Deliver(Meetings->GetMyMeetingsToAttend()));
  EXPECT_EQ(Request()["path"], "/duva/services/MeetingService?wsdl");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetCount(), 2);  // id 0 dropped, nil skipped
  auto first = Supports<IKVXMeetingListingInfos>(list->Get(0));
  EXPECT_EQ(first->GetMeetingId(), 3000000001);
  EXPECT_EQ(first->GetCreatorEmail(), "host@example.com");
  EXPECT_EQ(first->GetStartDate().WallMs, ParseSoapDateTime("2024-03-01T10:00:00Z").UnixMs);
  EXPECT_EQ(first->GetTimeZone(), "");  // not taken over
  int warnings = 0;
  // Exactly one warning is logged, for the listing dropped for its id 0.
  for (const auto& l : log.Log->Lines()) warnings += l == "W Invalid MeetingListingInfos";
  EXPECT_EQ(warnings, 1);

  auto page = Supports<IKVXPaginedList>(Deliver(Meetings->GetMyMeetingsHistory(20, 10)));
  // Paging arguments reach the peer as strings.
  EXPECT_EQ(Request()["args"], (json{{"arg0", "20"}, {"arg1", "10"}}));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetFirstIndex(), 20);
  EXPECT_EQ(page->GetCount(), 57);
  ASSERT_EQ(page->GetItems()->GetCount(), 2);
  auto old = Supports<IKVXMeetingHistoryInfos>(page->GetItems()->Get(0));
  EXPECT_EQ(old->GetcountAttachments(), 3);
  EXPECT_EQ(old->GetCreatorEmail(), "Ada@Ex.com");

  auto full = Supports<IKVXMeetingFullInfos>(Deliver(Meetings->GetMeetingFullInfos(3000000001)));
  EXPECT_EQ(Request()["args"]["arg0"], "3000000001");
  ASSERT_TRUE(full);
  ASSERT_EQ(full->GetAttendees()->GetCount(), 1);
  auto bob = Supports<IKVXMeetingUserInfos>(full->GetAttendees()->Get(0));
  EXPECT_EQ(bob->GetEmail(), "bob@example.com");
  EXPECT_EQ(bob->GetCallState(), MeetingUserCallState::RINGING);
  ASSERT_TRUE(full->GetConfCall());
  EXPECT_EQ(full->GetConfCall()->GetAccessCode(), 1234);
  auto provider = Supports<IKVXSipProviderInfos>(full->GetConfCall()->GetSipProviders()->Get(0));
  EXPECT_EQ(provider->GetName(), "Orange");
  EXPECT_EQ(full->GetRecurrence(), "FREQ=WEEKLY");

  // Script sets the peer's next reply; full infos without attendees come back as an error.
  Script(R"({"fixture": "full_without_attendees"})");
  EXPECT_TRUE(IsWebServiceError(Deliver(Meetings->GetMeetingFullInfos(1))));
  Request();
}

TEST_F(MeetingServicesPeerTest, WhatIsSentForAMeeting) {
  auto editing = Editing();
  editing->SetAudioOnly(true);
  auto op = Meetings->CreateMeeting(TKVXPtr<IKVXMeetingEditingInfos>(editing));
  // The subject is changed after the operation is created but before it runs. The sent subject
  // shows the change plus " (audio only)", while the object keeps its own subject.
  editing->SetSubject("Board changed");  // read when the call runs
  auto id = Deliver(op);
  const json arg = Request()["args"]["arg0"];
  EXPECT_EQ(arg["subject"], "Board changed (audio only)");
  EXPECT_EQ(editing->GetSubject(), "Board changed");
  // 10:00 local wall clock at UTC+2 is sent as 08:00 UTC.
  EXPECT_EQ(arg["startDate"], "2024-03-01T08:00:00.000Z");
  EXPECT_EQ(arg["type"], "SECURED");
  EXPECT_EQ(arg["attendeesEmails"], (json{{"string", "bob@example.com"}}));
  // Unassigned fields are absent from the request.
  EXPECT_FALSE(arg.contains("serverFQDN"));
  EXPECT_FALSE(arg.contains("moderatorsEmails"));
  ASSERT_TRUE(Supports<IKVXInt64>(id));
  EXPECT_EQ(Supports<IKVXInt64>(id)->GetValue(), 3000000001);

  editing->SetSubject("Board (audio only)");
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(Meetings->UpdateMeeting(editing))));
  // The suffix is not added again when the subject already carries it.
  EXPECT_EQ(Request()["args"]["arg0"]["subject"], "Board (audio only)");  // not twice
  Script(R"({"fault": "fault_meeting_not_found"})");
  auto fault = AsWebServiceError(Deliver(Meetings->UpdateMeeting(editing)));
  Request();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->GetExceptionClass(), "MeetingNotFoundException");

  auto call = Supports<IKVXInteger>(Deliver(Meetings->MakeCall(editing)));
  Request();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->GetValue(), 5);  // the low 32 bits of 2^32 + 5
  auto seats = Supports<IKVXInteger>(Deliver(Meetings->ValidateMeetingInfos(editing)));
  Request();
  EXPECT_EQ(seats->GetValue(), 17);
  auto status = Supports<IKVXInteger>(Deliver(Meetings->ConnectToMeeting("U-1")));
  EXPECT_EQ(Request()["args"]["arg0"], "U-1");
  EXPECT_EQ(status->GetValue(), 1);
  // Each of these operations returns a plain success, and each request is taken in turn.
  for (auto op2 : {Meetings->StopMeeting(7), Meetings->DeleteMeeting(7),
                   Meetings->DisconnectFromMeeting("U-1", "a@b"), Meetings->RejectCall(7, "a@b"),
                   Meetings->startRecordingMeeting(7), Meetings->stopRecordingMeeting(7)}) {
    EXPECT_TRUE(IsWebServiceSuccess(Deliver(op2)));
    Request();
  }
}

TEST_F(MeetingServicesPeerTest, DefaultInfosMustBeTheCallersOwn) {
  auto defaults = Supports<IKVXMeetingEditingInfos>(
      Deliver(Meetings->GetMyDefaultMeetingInfos("HOST@example.com", "Ada", "Host", true)));
  EXPECT_EQ(Request()["args"]["arg0"], "true");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->GetOrganizersEmails(), std::vector<std::string>{"host@example.com"});
  ASSERT_EQ(defaults->GetAttendees()->GetCount(), 1);
  EXPECT_EQ(Supports<IKVXUserInfos>(defaults->GetAttendees()->Get(0))->GetFullName(), "Ada Host");
  EXPECT_EQ(defaults->GetTimeZone(), "");

  EXPECT_TRUE(IsWebServiceError(
      Deliver(Meetings->GetMyDefaultMeetingInfos("other@example.com", "", "", false))));
  Request();
  Script(R"({"fixture": "default_two_organizers"})");
  EXPECT_TRUE(IsWebServiceError(Deliver(Meetings->GetMyDefaultMeetingInfos("", "", "", false))));
  Request();
}

}  // namespace
}  // namespace kvx
