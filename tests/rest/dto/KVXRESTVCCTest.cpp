// The sign-in data objects: what a login body holds, the device description, the members each
// response reads and how a user feature is read.
#include "rest/dto/REST.VCC.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "KVXSignInTestSupport.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "rest/dto/REST.VCC.Impl.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {
namespace {

// Captcha and challenge, set to empty strings, are still written as "" members, while rememberMe,
// never set, is left out entirely. Members come out in the object's own order (captcha, password,
// challenge, deviceInfo, username), not in the order the setters ran.
TEST(KVXRESTVCCTest, APasswordLoginWithoutCaptchaSendsTheEmptyPairAndNoRememberMe) {
  auto login = MakeKVX<TLoginWithPasswordAndCaptchaDto>();
  login->Setusername("alice");
  login->Setpassword("s3cret");
  login->Setcaptcha("");
  login->Setchallenge("");
  // The stored install id carries braces; the body shows it without them.
  login->SetdeviceInfo(GetDeviceInfoDto(test::FakeDeviceInfos("{0A1B-2C3D}", false)));
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(login)),
            R"({"captcha":"","password":"s3cret","challenge":"",)"
            R"("deviceInfo":{"installUid":"0A1B-2C3D","type":"Windows32",)"
            R"("protocolVersion":"17.1.11"},"username":"alice"})");
}

// The install id is the stored one with an enclosing brace pair removed. Type and protocol version
// come from the device infos, and the metadata object is written only when the infos have
// metadata.
TEST(KVXRESTVCCTest, TheDeviceDescriptionComesFromTheDeviceInfos) {
  const struct {
    const char* Stored;
    bool WithMetas;
    const char* Written;
  } cases[] = {
      {"{0A1B-2C3D}", false,
       R"({"installUid":"0A1B-2C3D","type":"Windows32","protocolVersion":"17.1.11"})"},
      {"0A1B-2C3D", true,
       R"({"installUid":"0A1B-2C3D","type":"Windows32","protocolVersion":"17.1.11",)"
       R"("metadata":{"os":"Debian GNU/Linux 12 (bookworm) 6.1.0","language":"fr",)"
       R"("timezone":"Europe/Paris"}})"},
      // Only a pair of braces goes.
      {"{0A1B", false, R"({"installUid":"{0A1B","type":"Windows32","protocolVersion":"17.1.11"})"},
      {"0A1B}", false, R"({"installUid":"0A1B}","type":"Windows32","protocolVersion":"17.1.11"})"},
      {"{}", false, R"({"installUid":"","type":"Windows32","protocolVersion":"17.1.11"})"},
  };
  // The trace labels each failure with the stored id of its row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(
        JX2Serialize(TKVXPtr<IJX2>(GetDeviceInfoDto(test::FakeDeviceInfos(c.Stored, c.WithMetas)))),
        c.Written);
  }
  // No device infos at all: an empty description, no failure.
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(GetDeviceInfoDto(nullptr))),
            R"({"installUid":"","type":"","protocolVersion":""})");
}

// Reads the text as T and writes it straight back. A null read yields "(unreadable)", so a parse
// failure shows up as a readable mismatch instead of a null dereference.
template <class T>
std::string ReadAndWrite(std::string_view AText) {
  auto object = JX2Deserialize<T>(AText);
  return object ? JX2Serialize(TKVXPtr<IJX2>(object)) : "(unreadable)";
}

// Every member of each answer as the server names them, in the objects' order: read, then written
// back unchanged (a member read under another name would be dropped).
TEST(KVXRESTVCCTest, EveryResponseReadsTheServersMembers) {
  const struct {
    const char* Name;
    // Each row points at a different instance of the template, so one table covers every response
    // type.
    std::function<std::string(std::string_view)> ReadAndWrite;
    const char* Text;
  } cases[] = {
      {"token", &ReadAndWrite<TUserToken>,
       R"({"sessionTokenExpiryDelay":900000,"refreshToken":"r","rememberMeToken":"m",)"
       R"("sessionToken":"jwt:s","refreshTokenExpiryDelay":86400000})"},
      {"captcha", &ReadAndWrite<TCaptchaDto>, R"({"challenge":"c-1","captchaImageBase64":"iVBO"})"},
      {"me", &ReadAndWrite<TUserMeDto>,
       R"({"isManager":false,"isUserManager":true,"isSystemAdmin":false,"source":"LDAP",)"
       R"("timeZoneID":"Europe/Paris","language":"fr","lastName":"Martin","firstName":"Alice",)"
       R"("features":{"Webinar":"true","PinCode":"false"},"customersManager":["a","b"],)"
       R"("email":"alice@example.test"})"},
      {"user", &ReadAndWrite<TUserDto>,
       R"({"firstName":"Bob","lastName":"Durand","email":"bob@example.test"})"},
      {"privacy", &ReadAndWrite<TPrivacyDto>,
       R"({"gdprFullText":"full","gdprText":"short","privacyUrl":"https://example.test/p"})"},
      {"features", &ReadAndWrite<TUserFeaturesDto>,
       R"({"features":[{"value":"true","key":"Webinar"},{"value":"3","key":"MaxRooms"}]})"},
      {"file sharing", &ReadAndWrite<TFileSharingTokenDto>,
       R"({"token":"t","clientId":"c","expiresInSeconds":3600,"type":"Bearer",)"
       R"("baseUrl":"https://files.example.test"})"},
      {"servers", &ReadAndWrite<TUserVcsListDto>, R"({"servers":["vcs1.example.test","vcs2"]})"},
  };
  // Exact equality needs every member kept under its name, in order, with its JSON type: 900000
  // stays a number and the feature values stay strings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.ReadAndWrite(c.Text), c.Text);
  }
}

// Members that are missing, or that arrive with another JSON type than usual.
TEST(KVXRESTVCCTest, AbsentAndOtherlyTypedMembersReadAsTheyArrive) {
  auto token = JX2Deserialize<TUserToken>(R"({"sessionToken":"jwt:s"})");
  ASSERT_TRUE(token);
  // A missing member reads as empty text, and the read does not fail.
  EXPECT_EQ(token->GetrememberMeToken().AsString(), "");
  // The file-sharing members are read through their text form, whatever scalar comes.
  auto sharing = JX2Deserialize<TFileSharingTokenDto>(R"({"token":12345,"clientId":true})");
  ASSERT_TRUE(sharing);
  // The number 12345 and the boolean true come back as the texts "12345" and "true".
  EXPECT_EQ(sharing->Gettoken().ToString(), "12345");
  EXPECT_EQ(sharing->GetclientId().ToString(), "true");
  // A delay sent as text stays text; reading it as an integer fails.
  auto odd = JX2Deserialize<TUserToken>(R"({"sessionTokenExpiryDelay":"900000"})");
  ASSERT_TRUE(odd);
  // The stored value is the string "900000", and AsInteger throws instead of parsing its digits.
  EXPECT_THROW(odd->GetsessionTokenExpiryDelay().AsInteger(), EKVXInvalidCast);
}

// UserFeatureIsOn gives true only for the exact string "true". "True", "TRUE", " true", "1" and
// the JSON boolean true all count as off, and feature names match case-sensitively ("pincode" does
// not find "PinCode").
TEST(KVXRESTVCCTest, AFeatureIsOnOnlyForTheExactTextTrue) {
  auto me = JX2Deserialize<TUserMeDto>(
      R"({"features":{"PinCode":"true","Webinar":"True","Gateway_WebRTC":true,)"
      R"("Gateway_PSTN_IN":"TRUE","Gateway_H323_SIP_IN":" true","AdvancedCollaboration":"1"}})");
  ASSERT_TRUE(me);
  // UserFeatureIsOn takes the interface pointer, so the concrete object is wrapped once here.
  const TKVXPtr<IUserMeDto> user(me);
  const struct {
    const char* Name;
    bool On;
  } cases[] = {
      {"PinCode", true},
      {"Webinar", false},
      {"Gateway_WebRTC", false},
      {"Gateway_PSTN_IN", false},
      {"Gateway_H323_SIP_IN", false},
      {"AdvancedCollaboration", false},
      {"Absent", false},
      {"pincode", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UserFeatureIsOn(user, c.Name), c.On) << c.Name;
  // An object whose features were never set gives false.
  EXPECT_FALSE(UserFeatureIsOn(TKVXPtr<IUserMeDto>(MakeKVX<TUserMeDto>()), "PinCode"));
  // A null user gives false instead of throwing.
  EXPECT_FALSE(UserFeatureIsOn(TKVXPtr<IUserMeDto>(), "PinCode"));
}

}  // namespace
}  // namespace kvx
