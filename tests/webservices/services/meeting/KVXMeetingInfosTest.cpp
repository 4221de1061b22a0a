/*
 * Unit tests for the meeting info value objects. They cover the validation rules of each kind
 * (base, listing, editing, full, conference call and SIP provider), Equals, and what Clone copies
 * or shares. They also check the ToString text and the SOAP writer, which emits only assigned
 * fields. User builds a user-infos holding just an email, for attendee lists.
 */
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"

#include <gtest/gtest.h>

#include "webservices/services/user/KVXUserInfosImpl.h"

namespace kvx {
namespace {

TKVXPtr<IKVXUserInfos> User(const std::string& AEmail) {
  auto u = MakeKVX<TKVXUserInfos>();
  u->SetEmail(AEmail);
  return u;
}

TEST(KVXMeetingInfos, ValidationRules) {
  // Each call gives a fresh object, so edits in one case do not leak into the next.
  auto base = [] {
    auto b = MakeKVX<TKVXMeetingBaseInfos>();
    b->SetCreatorEmail(" Ada@Example.COM ");
    return b;
  };
  // The creator email setter trims spaces and lowercases.
  EXPECT_EQ(base()->GetCreatorEmail(), "ada@example.com");
  EXPECT_TRUE(base()->Validate());  // duration, start and id 0 are fine
  auto spaces = base();
  spaces->SetCreatorEmail("   ");
  EXPECT_FALSE(spaces->Validate());
  auto negative = base();
  negative->SetDuration(-1);
  EXPECT_FALSE(negative->Validate());

  // A valid listing needs a nonzero meeting id. Once started, it also needs a server address.
  auto listing = [] {
    auto l = MakeKVX<TKVXMeetingListingInfosImpl>();
    l->SetCreatorEmail("a@b");
    l->SetMeetingId(7);
    l->SetSubject("S");
    l->SetUniqueMeetingId("U");
    return l;
  };
  EXPECT_TRUE(listing()->Validate());
  auto noId = listing();
  noId->SetMeetingId(0);
  EXPECT_FALSE(noId->Validate());
  auto started = listing();
  started->SetStarted(true);
  EXPECT_FALSE(started->Validate());
  started->SetServerAddress("vcs:443");
  EXPECT_TRUE(started->Validate());

  auto editing = MakeKVX<TKVXMeetingEditingInfos>();
  editing->SetCreatorEmail("a@b");
  // Editing infos are invalid until an attendee list is set, even an empty one.
  EXPECT_FALSE(editing->Validate());
  editing->SetAttendees(NewInterfaceList());
  EXPECT_TRUE(editing->Validate());

  auto full = MakeKVX<TKVXMeetingFullInfos>();
  full->SetCreatorEmail("a@b");
  full->SetAttendees(NewInterfaceList());
  full->SetMeetingId(7);
  full->SetSubject("S");
  // A unique meeting id made only of spaces is rejected.
  full->SetUniqueMeetingId("  ");
  EXPECT_FALSE(full->Validate());
  full->SetUniqueMeetingId("U");
  EXPECT_TRUE(full->Validate());

  const struct {
    int32_t Code;
    int64_t Id;
    bool List;
    bool Valid;
  } calls[] = {{1, 1, true, true}, {0, 1, true, false}, {1, 0, true, false}, {1, 1, false, false}};
  for (const auto& c : calls)
    EXPECT_EQ(
        TKVXConfCallInfos(c.Code, c.Id, c.List ? NewInterfaceList() : nullptr, false).Validate(),
        c.Valid);
  // A SIP provider fails with an empty fourth argument or a zero last argument.
  EXPECT_TRUE(TKVXSipProviderInfos("+33 1", "FR", "Orange", "0.10", 3).Validate());
  EXPECT_FALSE(TKVXSipProviderInfos("+33 1", "FR", "Orange", "", 3).Validate());
  EXPECT_FALSE(TKVXSipProviderInfos("+33 1", "FR", "Orange", "0.10", 0).Validate());
}

TEST(KVXMeetingInfos, EqualsIgnoresTimeZoneOptionsAndAllowFlags) {
  auto a = MakeKVX<TKVXMeetingBaseInfos>(), b = MakeKVX<TKVXMeetingBaseInfos>();
  // Equals ignores time zone, meeting options and allow flags, but compares organizer emails in
  // order, so a reordered or empty list differs.
  a->SetOrganizersEmails({"x@e", "y@e"});
  b->SetOrganizersEmails({"x@e", "y@e"});
  b->SetTimeZone("Asia/Tokyo");
  b->SetMeetingOptions({MeetingOption::PSTN});
  b->SetAllowPhone(true);
  EXPECT_TRUE(a->Equals(b));
  b->SetOrganizersEmails({"y@e", "x@e"});
  EXPECT_FALSE(a->Equals(b));
  b->SetOrganizersEmails({});
  EXPECT_FALSE(a->Equals(b));
  EXPECT_FALSE(a->Equals(nullptr));
  auto c = MakeKVX<TKVXMeetingBaseInfos>();
  c->SetOrganizersEmails({"x@e", "y@e"});
  c->SetSubject("other");
  EXPECT_FALSE(a->Equals(c));
}

TEST(KVXMeetingInfos, ClonesCopyValuesAndShareLists) {
  auto listing = MakeKVX<TKVXMeetingListingInfosImpl>();
  listing->SetTimeZone("Europe/Paris");
  listing->SetUniqueMeetingId("U-1");
  listing->SetAllowWebRTC(true);
  listing->SetModeratorsEmails({"m@e"});
  // Clone drops the time zone and the allow flags but keeps the unique id and the moderator
  // emails.
  auto copy = Supports<IKVXMeetingListingInfos>(listing->Clone());
  EXPECT_EQ(copy->GetTimeZone(), "");
  EXPECT_FALSE(copy->GetAllowWebRTC());
  EXPECT_EQ(copy->GetUniqueMeetingId(), "U-1");
  EXPECT_EQ(dynamic_cast<TKVXMeetingBaseInfos*>(copy.get())->GetModeratorsEmails(),
            std::vector<std::string>{"m@e"});

  auto editing = MakeKVX<TKVXMeetingFullInfos>();
  auto attendees = NewInterfaceList();
  for (const char* e : {"Bob@e", "bob@e", "bob@e"}) attendees->Add(User(e));
  editing->SetAttendees(attendees);
  editing->SetConfCall(MakeKVX<TKVXConfCallInfos>(1, 2, NewInterfaceList(), true));
  auto clone = Supports<IKVXMeetingFullInfos>(editing->Clone());
  // Clone shares the same conference call object.
  EXPECT_EQ(clone->GetConfCall(), editing->GetConfCall());
  // Email matching is case-exact and removes one entry only. The clone shares the attendee list,
  // so the original drops from three entries to two.
  EXPECT_FALSE(clone->RemoveAttendeeByEmail("BOB@e"));
  EXPECT_TRUE(clone->RemoveAttendeeByEmail("bob@e"));  // only the first of two
  EXPECT_EQ(attendees->GetCount(), 2);                 // the list is shared
  EXPECT_EQ(Supports<IKVXUserInfos>(attendees->Get(1))->GetEmail(), "bob@e");
  EXPECT_FALSE(MakeKVX<TKVXMeetingEditingInfos>()->RemoveAttendeeByEmail("bob@e"));

  // A default paginated list has a non-null empty item list and zero index and count, and its
  // clone shares that item list.
  TKVXPaginedList page;
  ASSERT_TRUE(page.GetItems());
  EXPECT_EQ(page.GetItems()->GetCount() + page.GetFirstIndex() + page.GetCount(), 0);
  EXPECT_EQ(Supports<IKVXPaginedList>(page.Clone())->GetItems(), page.GetItems());
}

TEST(KVXMeetingInfos, TextForms) {
  auto editing = MakeKVX<TKVXMeetingEditingInfos>();
  editing->SetSubject("Weekly");
  editing->SetMeetingId(42);
  editing->SetCreatorEmail("a@b");
  editing->SetDuration(30);
  editing->SetStartDate({ParseSoapDateTime("2024-03-01T09:05:07Z").UnixMs});
  auto attendees = NewInterfaceList();
  attendees->Add(User("x@e"));
  attendees->Add(User("y@e"));
  editing->SetAttendees(attendees);
  editing->SetiCalendarUid("uid-1");
  // Start prints as date and time, and attendees are joined with ", ".
  EXPECT_EQ(editing->ToString(),
            "Subject=Weekly MeetingId=42 CreatorEmail=a@b Start=2024-03-01 09:05:07 Duration=30 "
            "Attendees=x@e, y@e iCalendarUid=uid-1");
}

// Only fields given a value with Set are written; they come out as meetingId, options, subject,
// type whatever the order they were set in.
TEST(KVXMeetingInfos, OnlyAssignedFieldsAreWritten) {
  MeetingEditingInfos record;
  record.subject.Set("S");
  record.type_.Set(MeetingType::SECURED);
  record.options.Set({MeetingOption::WEB_RTC});
  // 2^33 = 8589934592 checks that the id is written as a full 64-bit value.
  record.meetingId.Set(int64_t(1) << 33);
  SipProviderInfos provider;
  provider.name_.Set("Orange");
  TKVXSoapWriter w;
  WriteSoapRecord(record, "arg0", TSoapNs::None, w);
  WriteSoapRecord(provider, "p", TSoapNs::None, w);
  EXPECT_EQ(w.Out(),
            "<arg0><meetingId>8589934592</meetingId><options><MeetingOption>WEB_RTC</MeetingOption>"
            "</options><subject>S</subject><type>SECURED</type></arg0><p><name>Orange</name></p>");
}

}  // namespace
}  // namespace kvx
