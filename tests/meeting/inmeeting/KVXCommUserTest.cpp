/*
 * Tests the comm user's wire form. Serialize writes session id, nickname, rights and login in a
 * fixed byte layout, and the factory rebuilds a user from those bytes. Damaged content must throw
 * a stream read error whose message names the type, the reason with its offset and the input
 * length, without echoing payload text. It must also leave an existing user unchanged. Further
 * tests cover the text form, inactivity timing against an injected clock and lookup of the factory
 * by interface name.
 */
#include "meeting/inmeeting/KVXCommUserImpl.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXRtlErrors.h"
#include "meeting/inmeeting/KVXInMeetingRegistration.h"

namespace kvx {
namespace {

// Content bytes written from the layout: session id, nickname length, nickname, rights, login
// length, login (little-endian 32-bit integers).
std::string CommUserHex(std::string_view AHex) {
  // Turns each pair of hex digits into one byte, so "3F" appends a byte of value 0x3F; a trailing
  // odd digit is dropped because the loop needs two characters left.
  std::string out;
  for (size_t i = 0; i + 1 < AHex.size(); i += 2)
    out += char(std::stoi(std::string(AHex.substr(i, 2)), nullptr, 16));
  return out;
}

TKVXPtr<IKVXCommUser> RebuiltCommUser(const std::string& AContent) {
  // Goes through the factory as received content would; Supports yields null if the object lacks
  // IKVXCommUser, which the callers' ASSERT_TRUE catches.
  return Supports<IKVXCommUser>(MakeKVX<TKVXCommUserFactory>()->CreateObject(AContent));
}

TEST(CommUser, ContentFollowsTheLayout) {
  struct TCase {
    int32_t session;
    std::string nickname, login;
    TKVXInMeetingRights rights;
    std::string content;
  };
  const TCase cases[] = {
      // The empty user: 13 bytes.
      {7, "", "", 0x3F,
       CommUserHex("07000000"
                   "00000000"
                   "3F"
                   "00000000")},
      // Byte counts, not characters: "Zoé" takes 4 bytes.
      {1, "Zo\xC3\xA9", "z@x", 0x82,
       CommUserHex("01000000"
                   "04000000"
                   "5A6FC3A9"
                   "82"
                   "03000000"
                   "7A4078")},
      {-5, "A", "", 0x00,
       CommUserHex("FBFFFFFF"
                   "01000000"
                   "41"
                   "00"
                   "00000000")},
  };
  for (const auto& c : cases) {
    // The 99 passed here is not in the layout, so the rebuilt user's access token reads 0 below.
    const auto user = MakeKVX<TKVXCommUser>(c.session, c.login, c.rights, 99, c.nickname);
    EXPECT_EQ(user->Serialize(), c.content) << c.nickname;
    const auto back = RebuiltCommUser(c.content);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetSessionID(), c.session);
    EXPECT_EQ(back->GetNickName(), c.nickname);
    EXPECT_EQ(back->GetLogin(), c.login);
    EXPECT_EQ(back->GetRights(), c.rights);
    EXPECT_EQ(back->GetConnectionNickname(), "");
    // RebuiltCommUser users are new users: a fresh random GUID each, no access token.
    EXPECT_NE(back->GetSessionGUID(), RebuiltCommUser(c.content)->GetSessionGUID());
    EXPECT_NE(back->GetSessionGUID(), user->GetSessionGUID());
    EXPECT_EQ(dynamic_cast<TKVXCommUser&>(*back).GetAccesTokenID(), 0);
  }
  // A version 4 identity.
  const TKVXGuid guid = MakeKVX<TKVXCommUser>(1, "", 0, 0, "A")->GetSessionGUID();
  // For a version 4 GUID the top four bits of D3 hold 4, and the RFC 4122 variant puts binary 10
  // in the top two bits of D4[0].
  EXPECT_EQ(guid.D3 >> 12, 4);
  EXPECT_EQ(guid.D4[0] >> 6, 2);
  // Bytes after the login are left alone.
  EXPECT_EQ(RebuiltCommUser(cases[0].content + "tail")->GetRights(), 0x3F);
}

TEST(CommUser, DamagedContentIsRefusedAndChangesNothing) {
  const std::string good = CommUserHex(
      "2A000000"
      "03000000"
      "426F62"
      "04"
      "00000000");
  // Offsets in the reasons are where the failing read starts. Eleven bytes hold session id, length
  // and the 3-byte nickname, so the rights byte at 11 is missing. With 14 bytes, the login length
  // at 12 has only 2 bytes. With 10, the nickname at 8 has only 2 of its 3.
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"empty", "", "cut short at 0"},
      {"session id cut", good.substr(0, 3), "cut short at 0"},
      {"nickname cut", good.substr(0, 10), "length 3 past the end at 8"},
      {"rights missing", good.substr(0, 11), "cut short at 11"},
      {"login length missing", good.substr(0, 14), "cut short at 12"},
      {"negative length",
       CommUserHex("2A000000"
                   "FFFFFFFF"
                   "426F62"),
       "negative length -1 at 8"},
      {"huge length",
       CommUserHex("2A000000"
                   "FFFFFF7F"
                   "426F62"),
       "length 2147483647 past the end"},
      {"login one past the end",
       CommUserHex("2A000000"
                   "00000000"
                   "00"
                   "02000000"
                   "41"),
       "length 2 past the end at 13"},
  };
  for (const auto& c : cases) {
    const auto user = MakeKVX<TKVXCommUser>(5, "keep@example.com", 0x10, 0, "Keep");
    try {
      user->Unserialize(c.content);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const EKVXStreamReadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Stream read error: IKVXCommUser"), std::string::npos) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << c.name << ": " << what;
      // The message ends with the full input size, e.g. len=11 for the rights-missing case.
      EXPECT_NE(what.find("len=" + std::to_string(c.content.size())), std::string::npos) << what;
      // The nickname bytes of good must not appear as text in the message.
      EXPECT_EQ(what.find("Bob"), std::string::npos) << "payload bytes as text: " << what;
    }
    // A failed Unserialize leaves every prior field as it was.
    EXPECT_EQ(user->GetSessionID(), 5) << c.name;
    EXPECT_EQ(user->GetNickName(), "Keep") << c.name;
    EXPECT_EQ(user->GetRights(), 0x10) << c.name;
    // The factory path throws too, rather than returning a null user.
    EXPECT_THROW(RebuiltCommUser(c.content), EKVXStreamReadError) << c.name;
  }
}

TEST(CommUser, ToStringListsTheRightsUnderOneAnother) {
  // Each right name after the first goes on its own line, padded to sit under the first name.
  EXPECT_EQ(MakeKVX<TKVXCommUser>(12, "zoe@example.com", 0x12, 0, "Zo\xC3\xA9")->ToString(),
            "Zo\xC3\xA9 (zoe@example.com)\r\nSession ID: 12\r\n"
            "Rights:     crCanShare\r\n            crCanChat");
  // Bits that name no listed right give an empty list, leaving the label alone.
  EXPECT_EQ(MakeKVX<TKVXCommUser>(3, "", 0xC0, 0, "Bob")->ToString(),
            "Bob ()\r\nSession ID: 3\r\nRights:     ");
}

TEST(CommUser, InactivityCountsFromTheLastActivity) {
  const auto clock = MakeKVX<TKVXManualClock>(1000);
  const auto user = MakeKVX<TKVXCommUser>(1, "", 0, 0, "A", clock);
  clock->Advance(300);
  // Inactivity counts from creation when no activity was reported: 300 after advancing 300.
  EXPECT_EQ(user->GetLastNetworkInactiviyDuration(), 300);
  user->HasNetworkActivity();
  clock->Advance(40);
  // HasNetworkActivity restarts the count, so only the later 40 are seen.
  EXPECT_EQ(user->GetLastNetworkInactiviyDuration(), 40);
}

TEST(CommUser, RegisteredByNameForReceivedCalls) {
  // Registration lets the generic factory build a comm user from the name "IKVXCommUser".
  RegisterInMeetingUnits();
  const auto user = Supports<IKVXCommUser>(GetGenericUnserializedObjectFactory()->CreateObject(
      "IKVXCommUser", MakeKVX<TKVXCommUser>(8, "l", 4, 0, "N")->Serialize()));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->GetSessionID(), 8);
}

}  // namespace
}  // namespace kvx
