/*
 * Checks the meeting rights value object: its one-byte content written and read back through its
 * factory, and lookup of that factory by registered name. It also checks the names given to each
 * right bit, and that a local attendee's clone keeps its own values once the source is reassigned.
 */
#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

#include <gtest/gtest.h>

#include "meeting/inmeeting/KVXInMeetingRegistration.h"
#include "meeting/inmeeting/KVXInMeetingRightsManager.h"
#include "meeting/inmeeting/KVXLocalAttendee.h"

namespace kvx {
namespace {

TEST(InMeetingRights, OneByteOfContentBitsSixAndSevenIncluded) {
  struct TCase {
    TKVXInMeetingRights rights;
    std::string content;
  };
  for (const TCase& c :
       {TCase{0x00, std::string(1, '\0')}, TCase{0x3F, "\x3F"}, TCase{0x80 | 0x02, "\x82"}}) {
    EXPECT_EQ(MakeKVX<TKVXInMeetingRightsObj>(c.rights)->Serialize(), c.content);
    const auto rebuilt = Supports<IKVXInMeetingRights>(
        MakeKVX<TKVXInMeetingRightsFactory>()->CreateObject(c.content));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->GetRights(), c.rights);
    EXPECT_EQ(InMeetingRightsToInteger(c.rights), int32_t(c.rights));
  }
  // A reader takes the first byte and ignores the rest; nothing at all is the empty set.
  const auto factory = MakeKVX<TKVXInMeetingRightsFactory>();
  // Only the first of three bytes is read: 0x11.
  EXPECT_EQ(Supports<IKVXInMeetingRights>(factory->CreateObject("\x11\x22\x33"))->GetRights(),
            0x11);
  const auto rights = MakeKVX<TKVXInMeetingRightsObj>(0x21);
  // Empty content clears the earlier 0x21 rather than keeping it.
  rights->Unserialize("");
  EXPECT_EQ(rights->GetRights(), 0);
  // The factory is known by the interface id, so the generic factory can find it for received
  // calls.
  EXPECT_EQ(factory->GetGUID(), IKVXInMeetingRights::IID);
}

TEST(InMeetingRights, RegisteredByNameForReceivedCalls) {
  RegisterInMeetingUnits();
  const auto object =
      GetGenericUnserializedObjectFactory()->CreateObject("IKVXInMeetingRights", "\x14");
  const auto rights = Supports<IKVXInMeetingRights>(object);
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->GetRights(), 0x14);
}

TEST(InMeetingRights, NamesAndNumbersOfRights) {
  EXPECT_EQ(GetInMeetingRightName(TKVXInMeetingRight::crCanModerate), "crCanModerate");
  EXPECT_EQ(GetInMeetingRightName(TKVXInMeetingRight::crCanShare), "crCanShare");
  EXPECT_EQ(GetInMeetingRightName(TKVXInMeetingRight::crPassiveRemoteRoom), "crPassiveRemoteRoom");
  EXPECT_EQ(GetInMeetingRightName(TKVXInMeetingRight(6)), "");
  // Bits 6 and 7 name no right but still count as numbers.
  EXPECT_EQ(InMeetingRightNames(0xC0 | 0x12),
            (std::vector<std::string_view>{"crCanShare", "crCanChat"}));
  // Rights count as unsigned: 0x80 gives 128, above 63 for 0x3F, not a negative number.
  EXPECT_LT(InMeetingRightsToInteger(0x3F), InMeetingRightsToInteger(0x80));
}

TEST(InMeetingRights, ALocalAttendeeIsADetachedCopy) {
  const auto source =
      MakeKVX<TKVXLocalAttendee>(7, true, 0x80 | 0x11, "room@sip.example.com", "Room");
  const auto clone = Supports<IKVXAttendee>(source->Clone());
  ASSERT_TRUE(clone);
  EXPECT_NE(Identity(clone), Identity(source));
  EXPECT_EQ(clone->GetSessionID(), 7);
  EXPECT_TRUE(clone->IsSpecialGatewayUser());
  // The clone keeps all bits of 0x80 | 0x11, that is 0x91.
  EXPECT_EQ(clone->GetRights(), 0x91);
  EXPECT_EQ(clone->GetLogin(), "room@sip.example.com");
  EXPECT_EQ(clone->GetNickName(), "Room");

  source->Assign(MakeKVX<TKVXLocalAttendee>(9, false, 0x02, "bob@example.com", "Bob"));
  EXPECT_EQ(source->GetSessionID(), 9);
  EXPECT_EQ(clone->GetSessionID(), 7);  // the copy stays as it was
  // A null source changes nothing: the values from the last assignment stay.
  source->Assign(nullptr);
  EXPECT_EQ(source->GetNickName(), "Bob");
}

}  // namespace
}  // namespace kvx
