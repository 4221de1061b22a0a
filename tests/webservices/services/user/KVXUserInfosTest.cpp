/*
 * Tests the user value types on their own, with no peer: making user infos, converting them from
 * and to SOAP records, cloning them, and clearing a token. Made infos normalise their email only
 * in the constructor. Conversion from a record keeps the last value of a repeated feature key.
 * Clones share the features and token objects but not the contact flag.
 */
#include "webservices/services/user/KVXUserInfosImpl.h"

#include <gtest/gtest.h>

#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {
namespace {

TEST(KVXUserInfos, NormalisesTheEmailOnlyWhenMade) {
  // The constructor trims the tab, spaces and line break around the email and lower-cases it.
  // SetEmail below stores its value unchanged.
  auto infos = MakeKVX<TKVXUserBaseInfos>(EKVXUserType::REGISTERED, "\t Ada.LOVELACE@Ex.com \r\n",
                                          "Ada", "", "en", "Europe/London");
  EXPECT_EQ(infos->GetEmail(), "ada.lovelace@ex.com");
  infos->SetEmail(" Ada@Ex.com ");
  EXPECT_EQ(infos->GetEmail(), " Ada@Ex.com ");
  const struct {
    std::string First, Last, Full;
  } names[] = {{"Ada", "Lovelace", "Ada Lovelace"},
               {"", "Lovelace", "Lovelace"},
               {"Ada", "", "Ada"},
               {"", "", ""}};
  // The full name joins the first and last names with one space only when both are present. Either
  // one alone stands as it is, and two empty parts give an empty name.
  for (const auto& n : names)
    EXPECT_EQ(
        TKVXUserBaseInfos(EKVXUserType::REGISTERED, "", n.First, n.Last, "", "").GetFullName(),
        n.Full);
}

TEST(KVXUserInfos, ClonesShareFeaturesAndTokenButNotTheContactFlag) {
  TUserInfos record;
  record.userId.Set((int64_t(1) << 32) + 1);
  auto& features = record.features.Mutable();
  // There are two features with the same key "x"; after conversion, the later value "2" is the one
  // found.
  for (auto [k, v] : {std::pair{"x", "1"}, std::pair{"x", "2"}}) {
    auto e = std::make_unique<entry>();
    e->key.Set(k);
    e->value.Set(v);
    features.push_back(std::move(e));
  }
  record.userToken.Set(std::make_unique<soap::TUserToken>());
  record.userToken.Mutable()->sessionToken.Set("jwt:t");
  auto infos = UserInfosFromSOAP(record);
  EXPECT_EQ(infos->GetUserId(), (int64_t(1) << 32) + 1);
  EXPECT_EQ(infos->GetFeatures()->GetItem("x"), "2");
  // The contact flag is set only on the original, and the clone reports it as false.
  infos->SetCanAddAsContact(true);
  auto clone = Supports<IKVXUserInfos>(Supports<IKVXCloneable>(infos)->Clone());
  ASSERT_TRUE(clone);
  EXPECT_FALSE(clone->GetCanAddAsContact());
  EXPECT_EQ(clone->GetFeatures(), infos->GetFeatures());
  EXPECT_EQ(clone->GetUserToken(), infos->GetUserToken());
  EXPECT_EQ(clone->GetUserId(), infos->GetUserId());

  // A record with nothing assigned still gives an empty features object, no token, and the UNKNOWN
  // online status.
  const auto bare = UserInfosFromSOAP(TUserInfos());
  ASSERT_TRUE(bare->GetFeatures());
  EXPECT_EQ(bare->GetFeatures()->GetCount(), 0);
  EXPECT_FALSE(bare->GetUserToken());
  EXPECT_EQ(bare->GetOnlineStatus(), UserOnlineStatusType::UNKNOWN);
}

TEST(KVXUserInfos, TheUserTypeIsNeverSent) {
  auto infos = MakeKVX<TKVXUserBaseInfos>(EKVXUserType::DIRECTORY, "a@b", "A", "B", "fr", "");
  TKVXSoapWriter w;
  // The written record holds the email, names, language and time zone in that order, with no
  // element for the DIRECTORY user type.
  WriteSoapRecord(*UserBaseInfosToSOAP(infos), "arg0", TSoapNs::None, w);
  EXPECT_EQ(w.Out(),
            "<arg0><email>a@b</email><firstName>A</firstName><lastName>B</lastName>"
            "<language>fr</language><timeZoneID></timeZoneID></arg0>");
}

TEST(KVXUserInfos, ACleanedTokenIsEmptyWithDelaysOfMinusOne) {
  // This makes a refresh token "r" with delay 10, a session token "s" with delay 20, and a
  // remember-me token "m".
  TKVXUserToken token("r", 10, "s", 20, "m");
  // The clone is taken before Clean and still holds "s" afterwards, so cleaning the original does
  // not reach it.
  auto clone = Supports<IKVXUserToken>(token.Clone());
  token.Clean();
  EXPECT_EQ(token.GetRefreshToken() + token.GetSessionToken() + token.GetRememberMeToken(), "");
  EXPECT_EQ(token.GetRefreshTokenExpiryDelay(), -1);
  EXPECT_EQ(token.GetSessionTokenExpiryDelay(), -1);
  EXPECT_EQ(clone->GetSessionToken(), "s");
}

}  // namespace
}  // namespace kvx
