#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

#include <gtest/gtest.h>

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
  }
  // A reader takes the first byte and ignores the rest.
  EXPECT_EQ(Supports<IKVXInMeetingRights>(
                MakeKVX<TKVXInMeetingRightsFactory>()->CreateObject("\x11\x22\x33"))
                ->GetRights(),
            0x11);
  EXPECT_EQ(MakeKVX<TKVXInMeetingRightsFactory>()->GetGUID(), IKVXInMeetingRights::IID);
}

TEST(InMeetingRights, RegisteredByNameForReceivedCalls) {
  RegisterInMeetingRightsFactory();
  const auto object =
      GetGenericUnserializedObjectFactory()->CreateObject("IKVXInMeetingRights", "\x14");
  const auto rights = Supports<IKVXInMeetingRights>(object);
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->GetRights(), 0x14);
}

}  // namespace
}  // namespace kvx
