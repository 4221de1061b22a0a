/*
 * Tests the SOAP record engine and its neighbours without a peer. Each record describes its fields
 * once in a static TSoapRecordDesc, and WriteSoapRecord and ReadSoapRecord walk that description
 * to write or fill the record's TSoapValue members, skipping unassigned ones and telling nil apart
 * from absent. ReadSoapReply parses an envelope, raising a fault as an exception and refusing
 * anything that is not a reply. Further tests cover the password rule of the security header and
 * the parsing of the server's key=value version answer.
 */
#include "webservices/soap/KVXSoapTypes.h"

#include <gtest/gtest.h>

#include "KVXWebServicesTestSupport.h"
#include "config/credentials/KVXNoPasswordInSoap.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/services/version/KVXVersionInfosImpl.h"
#include "webservices/soap/KVXSOAPHeaderWebServiceAuthentication.h"
#include "webservices/soap/KVXSoapPortType.h"

namespace kvx {
namespace {

// A one-field record, used both as a nested element and as an array item.
class TInner : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override {
    // The description is built once, on first use, and shared by every instance.
    static const TSoapRecordDesc d{"Inner", TSoapNs::Data, {SoapField<&TInner::key>("key")}};
    return d;
  }
  TSoapValue<std::string> key;
};

// Covers each field kind the engine writes and reads: text, boolean, 64-bit integer, date, enum,
// nested record, wrapped list, and unwrapped repeated record.
class TSample : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override {
    using R = TSample;
    static const TSoapRecordDesc d{
        "Sample",
        TSoapNs::Data,
        {
            SoapField<&R::type_>("type"),
            SoapField<&R::flag>("flag"),
            SoapField<&R::id>("id"),
            SoapField<&R::when>("when"),
            SoapField<&R::kind>("kind"),
            SoapField<&R::inner>("inner", TSoapFlag::sfOpt | TSoapFlag::sfNil),
            SoapField<&R::names>("names", TSoapFlag::sfOpt, TSoapNs::None, "item"),
            SoapField<&R::entries>("entry"),
        }};
    return d;
  }
  TSoapValue<std::string> type_;
  TSoapValue<bool> flag;
  TSoapValue<int64_t> id;
  TSoapValue<TKVXSoapDateTime> when;
  TSoapValue<DeviceType> kind;
  TSoapValue<std::unique_ptr<TInner>> inner;
  TSoapValue<std::vector<std::string>> names;
  TSoapValue<std::vector<std::unique_ptr<TInner>>> entries;
};

// Writes the record as an element named arg0 in no namespace and returns the text.
std::string Write(const TRemotable& ARecord) {
  TKVXSoapWriter w;
  WriteSoapRecord(ARecord, "arg0", TSoapNs::None, w);
  return w.Out();
}

TEST(KVXSoapEngine, WritesOnlyAssignedFieldsInTheirWireForm) {
  TSample s;
  // A record with nothing assigned writes only the empty element.
  EXPECT_EQ(Write(s), "<arg0/>");
  // The angle bracket and the ampersand are escaped, while double quotes stay as they are in
  // element text.
  s.type_.Set("a<b&\"c\"");
  s.flag.Set(false);
  s.id.Set((int64_t(1) << 32) + 5);
  // The +02:00 offset is taken off, so the time is written as 10:00 UTC with milliseconds.
  s.when.Set(ParseSoapDateTime("2024-03-01T12:00:00+02:00"));
  s.kind.Set(DeviceType::IOS_VOIP);
  // Setting null still assigns the field, so it is written, as nil.
  s.inner.Set(nullptr);
  s.names.Set({"x", "y"});
  auto e = std::make_unique<TInner>();
  e->key.Set("k");
  s.entries.Mutable().push_back(std::move(e));
  // An entry with no field assigned is written as an empty entry element.
  s.entries.Mutable().push_back(std::make_unique<TInner>());
  EXPECT_EQ(Write(s),
            "<arg0><type>a&lt;b&amp;\"c\"</type><flag>false</flag><id>4294967301</id>"
            "<when>2024-03-01T10:00:00.000Z</when><kind>IOS_VOIP</kind>"
            "<inner xsi:nil=\"true\"/><names><item>x</item><item>y</item></names>"
            "<entry><key>k</key></entry><entry/></arg0>");
}

TEST(KVXSoapEngine, ReadsRepliesByLocalNames) {
  const std::string xml =
      "<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/' "
      "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><S:Body><p:opResponse xmlns:p='urn:x'>"
      "<return xmlns:d='urn:data'><d:type>t</d:type><flag>1</flag><id> 4294967301 </id>"
      "<when>2024-03-01T10:00:00.5Z</when><kind>IOS</kind><inner xsi:nil='true'/>"
      "<names><item>x</item></names><entry><key>a</key></entry><entry xsi:nil='true'/>"
      "</return></p:opResponse></S:Body></S:Envelope>";
  auto reply = ReadSoapReply(xml);
  TSample s;
  // Fields are matched by local name, so the prefixed d:type fills type. The flag reads "1" as
  // true, and the id is read despite the spaces around it.
  ReadSoapRecord(s, SoapReplyResponse(*reply).Child("return"));
  EXPECT_EQ(s.type_.Get(), "t");
  EXPECT_TRUE(s.flag.Get());
  EXPECT_EQ(s.id.Get(), (int64_t(1) << 32) + 5);
  // Half a second written as .5 comes back as .500.
  EXPECT_EQ(FormatSoapDateTime(s.when.Get()), "2024-03-01T10:00:00.500Z");
  EXPECT_EQ(s.kind.Get(), DeviceType::IOS);
  // A nil element assigns the field with a null value, which is different from an absent element.
  EXPECT_TRUE(s.inner.IsAssigned());
  EXPECT_FALSE(s.inner.Get());
  EXPECT_EQ(s.names.Get(), std::vector<std::string>{"x"});
  ASSERT_EQ(s.entries.Get().size(), 2u);
  EXPECT_EQ(s.entries.Get()[0]->key.Get(), "a");
  // A nil entry stays in place as a null item, so the list has two items.
  EXPECT_FALSE(s.entries.Get()[1]);
}

TEST(KVXSoapEngine, RefusesWhatIsNoReply) {
  const char* bad[] = {
      "not xml",
      "<html/>",
      "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'x'>]><Envelope><Body/></Envelope>",
  };
  // None of these is a SOAP reply: text that is not XML, XML with no envelope, and a document that
  // declares an entity in a DOCTYPE.
  for (const char* xml : bad) EXPECT_THROW(ReadSoapReply(xml), EKVXSoapReplyError) << xml;
  const std::string values =
      "<Envelope><Body><r><return><id>12x</id></return></r></Body></Envelope>";
  // The envelope itself reads fine; only reading the id 12x into the record throws.
  auto reply = ReadSoapReply(values);
  TSample s;
  EXPECT_THROW(ReadSoapRecord(s, SoapReplyResponse(*reply).Child("return")), EKVXSoapReplyError);
  // A month of 13 and a date with no time part are both refused.
  EXPECT_THROW(ParseSoapDateTime("2024-13-01T00:00:00Z"), EKVXSoapReplyError);
  EXPECT_THROW(ParseSoapDateTime("2024-03-01"), EKVXSoapReplyError);
}

TEST(KVXSoapEngine, AFaultKeepsItsDetailWithItsNamespaces) {
  test::SetUpWebServiceProcess();
  const std::string xml =
      "<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/' "
      "xmlns:ns2='http://services.vmms.varnel.example/'><S:Body><S:Fault>"
      "<faultcode>S:Server</faultcode><faultstring>oops</faultstring><detail>"
      "<ns2:WebServiceExceptionDetails><ns2:exceptionClass>C</ns2:exceptionClass>"
      "<ns2:exceptionMessage>M</ns2:exceptionMessage></ns2:WebServiceExceptionDetails>"
      "</detail></S:Fault></S:Body></S:Envelope>";
  try {
    ReadSoapReply(xml);
    FAIL() << "no fault raised";
  } catch (const ERemotableException& e) {
    // The fault string becomes the exception's message, and the fault code is kept as written.
    EXPECT_STREQ(e.what(), "oops");
    EXPECT_EQ(e.FaultCode(), "S:Server");
    // The detail keeps the ns2 declaration, so its prefixed elements still resolve when the detail
    // is read on its own.
    EXPECT_NE(e.FaultDetail().find("xmlns:ns2=\"http://services.vmms.varnel.example/\""),
              std::string::npos)
        << e.FaultDetail();
  }
}

// Only passwords with a jwt: or jwt_unauthenticated: prefix, in any letter case, are sent as they
// are. Anything else, including an empty password, is replaced by the placeholder.
TEST(KVXSoapEngine, TheHeaderNeverCarriesAClearPassword) {
  TKVXSOAPHeaderWebServiceAuthentication auth;
  auth.SetUsername("ada@example.com");
  auth.SetCaptcha("c1");
  auth.SetChallenge("");
  const struct {
    std::string Password, Sent;
  } cases[] = {
      {"jwt:abc", "jwt:abc"},
      {"jwt_unauthenticated:x", "jwt_unauthenticated:x"},
      // the prefixes in any case
      {"JWT:abc", "JWT:abc"},
      {"Jwt_Unauthenticated:x", "Jwt_Unauthenticated:x"},
      {"jwtabc", std::string(SSoapPasswordPlaceholder)},
      {"secret", std::string(SSoapPasswordPlaceholder)},
      {"", std::string(SSoapPasswordPlaceholder)},
  };
  for (const auto& c : cases) {
    auth.SetPassword(TKVXSecureString::FromString(c.Password));
    EXPECT_EQ(auth.GetPassword().ToString(), c.Sent);
  }
  // The port is used here only to build an envelope, not to send one.
  auto port = MakeKVX<TKVXSoapPortType>("http://127.0.0.1:9/");
  auth.Authenticate(TKVXPtr<IKVXInterface>(static_cast<IKVXSoapInvoker*>(port.get())));
  // At this point the password is the empty one from the last case, so the header must carry the
  // placeholder.
  const std::string envelope = port->BuildEnvelope("op", "");
  EXPECT_NE(envelope.find("<SOAP-ENV:Header><wsse:Security SOAP-ENV:mustUnderstand=\"1\">"
                          "<wsse:UsernameToken><wsse:Username>ada@example.com</wsse:Username>"
                          "<wsse:Password>" +
                          std::string(SSoapPasswordPlaceholder) +
                          "</wsse:Password><wsse:Captcha>c1</wsse:Captcha>"
                          "<wsse:Challenge></wsse:Challenge></wsse:UsernameToken>"
                          "</wsse:Security></SOAP-ENV:Header>"),
            std::string::npos)
      << envelope;
  // No trace of the earlier password "secret" is left in the envelope.
  EXPECT_EQ(envelope.find("secret"), std::string::npos);
  EXPECT_NE(envelope.find("<SOAP-ENV:Body><ns1:op/></SOAP-ENV:Body>"), std::string::npos);
}

// ProgramType, Major and Minor of the protocol version.
std::string Parts(const TKVXVersionInfosValues& v) {
  return std::to_string(v.ProtocolVersion.ProgramType) + "." +
         std::to_string(v.ProtocolVersion.Major) + "." + std::to_string(v.ProtocolVersion.Minor);
}

// ParseVersionAnswer reads key=value lines ended by LF or CR LF, and builds every URL on the host
// it is given.
TEST(KVXVersionAnswer, ParsesTheServersLines) {
  const std::string host = "vmms.example";
  struct TCase {
    const char* Name;
    std::string Answer;
    std::function<void(const TKVXVersionInfosValues&)> Check;
    std::string Host = "vmms.example";
  };
  // A relative installer path, with or without a leading slash, becomes an https URL on the given
  // host with the installer file name appended. A protocol needs three parts or it becomes 0.0.0,
  // and any part that is not a number or is out of its range becomes 0.
  const TCase cases[] = {
      {"relative installer path", "installRelativePath=/dl/\r\n",
       [](auto& v) { EXPECT_EQ(v.InstallerUrl, "https://vmms.example/dl/VarnelClientKVX.exe"); }},
      {"bare relative path", "installRelativePath=dl/\n",
       [](auto& v) { EXPECT_EQ(v.InstallerUrl, "https://vmms.example/dl/VarnelClientKVX.exe"); }},
      {"absolute URL takes the server's host",
       "installerUrl=http://old.lan:8080/x/setup.exe?a=1\nupdPath=https://o/upd/\n",
       [](auto& v) {
         EXPECT_EQ(v.InstallerUrl, "http://vmms.example:8080/x/setup.exe?a=1");
         EXPECT_EQ(v.UpdPath, "https://vmms.example/upd/");
         EXPECT_EQ(v.CustomThemeUrl, "");
       }},
      {"three protocol parts", "protocol=17.1.7\r\n",
       [](auto& v) { EXPECT_EQ(Parts(v), "17.1.7"); }},
      {"two protocol parts", "protocol=12.3", [](auto& v) { EXPECT_EQ(Parts(v), "0.0.0"); }},
      {"a part that is no number", "protocol=12.x.4",
       [](auto& v) { EXPECT_EQ(Parts(v), "12.0.4"); }},
      {"a part out of range", "protocol=300.1.70000",
       [](auto& v) { EXPECT_EQ(Parts(v), "0.1.0"); }},
      {"flags only for 1", "pinCode=true\r\ndelegate=1\r\nfreeRegistration=0\r\n",
       [](auto& v) {
         // Only the value 1 sets a flag; true and 0 both leave it false.
         EXPECT_FALSE(v.PinCodeEnabled);
         EXPECT_TRUE(v.DelegateAuth);
         EXPECT_FALSE(v.FreeRegistrationEnabled);
       }},
      {"first of a duplicate, trimmed SSO URL",
       "serverName=A=B\nserverName=C\nssoUrl= https://sso/ \r\nhelpPath= h \n",
       [](auto& v) {
         // The first of two serverName lines wins, and the value is split at the first = sign,
         // which keeps A=B.
         EXPECT_EQ(v.ServerName, "A=B");
         EXPECT_EQ(v.SsoUrl, "https://sso/");
         // The SSO URL is trimmed; the help path is not.
         EXPECT_EQ(v.HelpPath, " h ");
       }},
      {"one-time passwords", "otp=1\ntotplength=8\n",
       [](auto& v) {
         EXPECT_TRUE(v.OTPEnabled);
         EXPECT_EQ(v.TOTPLength, 8);
       }},
      {"no OTP", "otp=\ntotplength=x\n",
       [](auto& v) {
         // An empty otp value leaves OTP off, and with OTP off an unreadable length becomes 0.
         EXPECT_FALSE(v.OTPEnabled);
         EXPECT_EQ(v.TOTPLength, 0);
       }},
      {"an IPv6 server host goes in brackets",
       "installRelativePath=/dl/\nupdPath=http://old.lan:8443/upd/\n"
       "customThemeUrl=https://o/theme.zip\n",
       [](auto& v) {
         // An IPv6 host is put in brackets in every rewritten URL, and a port is kept where the
         // original URL had one.
         EXPECT_EQ(v.InstallerUrl, "https://[::1]/dl/VarnelClientKVX.exe");
         EXPECT_EQ(v.UpdPath, "http://[::1]:8443/upd/");
         EXPECT_EQ(v.CustomThemeUrl, "https://[::1]/theme.zip");
       },
       "::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Check(ParseVersionAnswer(c.Answer, c.Host));
  }
  // otp=yes is refused, and so is an unreadable length once OTP is on, unlike the case above where
  // OTP was off.
  EXPECT_THROW(ParseVersionAnswer("otp=yes\n", host), EKVXSoapReplyError);
  EXPECT_THROW(ParseVersionAnswer("otp=1\ntotplength=six\n", host), EKVXSoapReplyError);
}

}  // namespace
}  // namespace kvx
