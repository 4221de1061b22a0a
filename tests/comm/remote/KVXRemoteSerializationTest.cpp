/*
 * Tests method serialization between site 42 and site 0 through the hub, whose recorded payloads
 * are the bytes sent. Outgoing calls are checked against golden payloads and round-tripped through
 * a published service. The unserializer is also fed hand-built payloads to check each error text.
 * The file further covers interface table validation, refusal of a nil interface argument, and the
 * properties factory with its registry. Content arguments travel as text, and the receiving side
 * rebuilds them with the factory the fixture registers.
 */
#include "comm/remote/KVXMethodSerializerImpl.h"
#include "comm/remote/KVXMethodUnSerializerImpl.h"

#include <gtest/gtest.h>

#include "CommGoldenFixtures.h"
#include "CommTestObjects.h"
#include "CommTestSites.h"
#include "KVXThreadsTestUtils.h"
#include "comm/remote/KVXPropertiesFactory.h"
#include "comm/remote/KVXRemoteWire.h"
#include "comm/remote/KVXUnserializedObjectFactoryImpl.h"
#include "foundation/containers/KVXPropertiesImpl.h"

namespace kvx {
namespace {

using test::Golden;
using test::THub;
using test::TSite;
using test::TTestContent;
using test::TTestService;

// Rebuilds a TTestContent from its serialized text, for the IKVXTestContent identity.
class TContentFactory : public TKVXInterfacedObject, public virtual IKVXUnserializedObjectFactory {
 public:
  TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) override {
    return TKVXPtr<IKVXInterface>(MakeKVX<TTestContent>(AContent));
  }
  TKVXGuid GetGUID() override { return IKVXTestContent::IID; }
};

// Site 42 calls objects published on site 0; the payloads of the link are what the wire holds.
struct RemoteCalls : ::testing::Test {
  RemoteCalls() {
    // Registered under the interface name, so content arguments reaching the server can be
    // rebuilt.
    RegisterUnserializedObjectFactory("IKVXTestContent", MakeKVX<TContentFactory>());
  }
  THub Hub;
  TSite& Server = Hub.AddSite(0);
  TSite& Client = Hub.AddSite(42);
  TKVXPtr<TTestService> Service = MakeKVX<TTestService>();

  TKVXBytes LastPayload() { return Hub.Sent().back().Payload; }
  // A call descriptor read by the service's unserializer, or the error text.
  std::string Unserialize(const TKVXBytes& APayload, TKVXCallDescriptor* ACall = nullptr) {
    // Makes a fresh unserializer for each payload, bound to the method table of IKVXTestDerived,
    // so one failing payload cannot leave state for the next; any exception becomes the returned
    // text.
    const auto unserializer =
        Server.Unserializers->CreateIntfMethodUnSerializer(TKVXMsgPriority::mpNormal);
    unserializer->SetIntfMetaData(&TKVXRemotable<IKVXTestDerived>::Info());
    try {
      auto call = unserializer->UnserializeMethod(TKVXCommMsg(APayload));
      if (ACall) *ACall = std::move(call);
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(RemoteCalls, PayloadsMatchGoldenBytesMadeApartFromTheEncoder) {
  const auto authenticator = Client.ClientOf<IKVXCommUserAuthenticator>(MakeCommAddress(0, 100));
  authenticator->DisconnectUser(42);
  EXPECT_EQ(LastPayload(), Golden("call_disconnect_user_42"));  // 04 00 00 00 2A 00 00 00

  class TCallback : public TKVXRemotableObject, public virtual IKVXCommUserAuthenticatorCallback {
   public:
    void AuthenticateSuccess(int32_t, const TKVXPtr<IKVXInMeetingRights>&) override {}
    void AuthenticationFail(TKVXAuthErrCode) override {}
  };
  authenticator->AuthenticateUser("bob", "p\xC3\xA4ss", "Zo\xC3\xAB", true, MakeKVX<TCallback>());
  EXPECT_EQ(LastPayload(), Golden("call_authenticate_user"));  // ... 19 00 00 00 61 address GUID

  const auto service = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(0, 777));
  service->AllKinds(-5, 250, true, test::TTestColor::tcBlue, -300, 65000, -70000, 4000000000u, 'Z',
                    u'\u20AC', 1.5f, -2.25, TKVXComp{1234567890123}, TKVXCurrency{123456}, -1,
                    std::string("ab\0c", 4), "Zo\xC3\xAB \xE2\x82\xAC\xF0\x9D\x84\x9E",
                    MakeKVX<TTestContent>("hello"));
  EXPECT_EQ(LastPayload(), Golden("call_all_kinds"));
  service->Ping();
  // A call with no parameters carries only its 4-byte slot.
  EXPECT_EQ(LastPayload().size(), 4u);  // no parameters: the slot only
}

TEST_F(RemoteCalls, EveryKindRoundTripsAndContentIsRebuiltByItsFactory) {
  Server.Publish(Service, IKVXTestDerived::IID, MakeCommAddress(0, 777));
  const auto derived = Client.ClientOf<IKVXTestDerived>(MakeCommAddress(0, 777));
  // Each scalar is sent at or near the limit of its type, one string is 300 characters long and
  // the other is empty, so the recorded text below shows boundary values read back unchanged.
  derived->AllKinds(-128, 255, false, test::TTestColor::tcGreen, -32768, 65535, -2147483647 - 1,
                    4294967295u, '~', u'\uFFFF', -0.5f, 1e300, TKVXComp{-9}, TKVXCurrency{-1},
                    INT64_MIN, std::string(300, 'x'), "", MakeKVX<TTestContent>("by content"));
  derived->Text("Zo\xC3\xAB\xF0\x9D\x84\x9E");
  derived->Extra(7);  // a derived operation, slots after the parent's
  derived->Ping();
  const auto calls = Service->Recorder.Calls();
  ASSERT_EQ(calls.size(), 4u);
  // The recorder prints the 300-character string as its length, and the enum value tcGreen as 1.
  EXPECT_EQ(calls[0],
            "AllKinds(-128,255,false,1,-32768,65535,-2147483648,4294967295,~,65535,-0.5,1e+300,"
            "-9,-1,-9223372036854775808,300,,by content)");
  EXPECT_EQ(calls[1], "Text(Zo\xC3\xAB\xF0\x9D\x84\x9E)");
  EXPECT_EQ(calls[2], "Extra(7)");
  EXPECT_EQ(Supports<TTestContent>(Service->LastContent) != nullptr, true);  // rebuilt locally
  // Extra is the last method of the derived table and sits at slot 7, after the parent's slots.
  EXPECT_EQ(TKVXRemotable<IKVXTestDerived>::Info().Methods.back().Slot, 7);
  EXPECT_EQ(Service->Recorder.Callers()[0].SiteId, 42);
}

TEST_F(RemoteCalls, EightBitCharactersTravelAsTheirCodeAndReadBack) {
  Server.Publish(Service, IKVXTestDerived::IID, MakeCommAddress(0, 777));
  const auto service = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(0, 777));
  // The slot and the eight scalars add up to 20 bytes, so the char takes bytes 20 and 21.
  constexpr size_t CCharAt = 4 + 1 + 1 + 1 + 1 + 2 + 2 + 4 + 4;  // the slot and eight scalars
  for (const int code : {0x41, 0x7F, 0x80, 0xE9, 0xFF}) {
    service->AllKinds(0, 0, false, test::TTestColor::tcRed, 0, 0, 0, 0, char(code), u'a', 0, 0,
                      TKVXComp{0}, TKVXCurrency{0}, 0, "", "", MakeKVX<TTestContent>("x"));
    const TKVXBytes payload = LastPayload();
    ASSERT_GT(payload.size(), CCharAt + 1);
    // The char is sent as a 16-bit little-endian code with a zero high byte, so code 0xE9 becomes
    // E9 00.
    EXPECT_EQ((TKVXBytes{payload[CCharAt], payload[CCharAt + 1]}), (TKVXBytes{uint8_t(code), 0}))
        << code;
    const std::string prefix =
        "AllKinds(0,0,false,0,0,0,0,0," + std::string(1, char(code)) + ",97,";
    EXPECT_EQ(Service->Recorder.Calls().back().rfind(prefix, 0), 0u) << code;
  }
  // A sign-extended code is no 8-bit character: it reads as '?'.
  TKVXBytes payload = LastPayload();
  // The loop's last payload holds FF 00 at the char, and setting the high byte makes it FF FF.
  payload[CCharAt + 1] = 0xFF;
  TKVXCallDescriptor call;
  ASSERT_EQ(Unserialize(payload, &call), "ok");
  EXPECT_EQ(std::get<int64_t>(call.Args[8]), int64_t('?'));
}

TEST_F(RemoteCalls, AMalformedPayloadFailsAloneWithItsCode) {
  using W = TKVXRemotePayloadWriter;
  // Builds a payload from a 4-byte slot, followed by any arguments that AArgs writes.
  auto payload = [](int32_t ASlot, std::function<void(W&)> AArgs = nullptr) {
    W w;
    w.Int(ASlot, 4);
    if (AArgs) AArgs(w);
    return w.Take();
  };
  const TKVXGuid content = IKVXTestContent::IID;
  // The blob has marker 'a' at byte 0 and the interface GUID from byte 9 on. Sixteen GUID bytes
  // after those nine make 25, the length the working case uses; the 24 and 26 cases fall one byte
  // short or one byte over.
  auto autoProxyBlob = [&](size_t ALength, TKVXGuid AIID) {
    std::string blob(ALength, '\0');
    blob[0] = 'a';
    blob[1] = 9;  // object 9 of site 0
    PutGuid(reinterpret_cast<uint8_t*>(blob.data()) + 9, AIID);
    return blob;
  };
  const int32_t text = 6, call = 5;  // slots of Text and Call
  struct TCase {
    const char* name;
    TKVXBytes payload;
    std::string expected;  // part of the error text
  };
  // Slot 2 has no method entry and slot 8 lies past the last slot, 7. The "no index" payload has
  // only two bytes where the slot needs four.
  const std::vector<TCase> cases = {
      {"index 2", payload(2), "Cannot get method entry IKVXTestDerived 2 (idx)"},
      {"past the last", payload(8), "Cannot get method entry IKVXTestDerived 8 (i<l)"},
      {"no index", {3, 0}, "not enough data"},
      {"10 characters, 12 bytes left",
       payload(text,
               [](W& w) {
                 // Ten characters at two bytes each need 20 bytes, but only 12 follow the length.
                 w.Int(10, 4);
                 w.Bytes(std::string(12, 'a'));
               }),
       "s"},
      {"negative length", payload(text, [](W& w) { w.Int(-1, 4); }), "z"},
      {"truncated integer", payload(call, [](W& w) { w.Int(1, 2); }), "not enough data"},
      {"auto-proxy blob of 24",
       payload(call,
               [&](W& w) {
                 // Call takes a 4-byte integer first, then the blob for its callback parameter.
                 w.Int(1, 4);
                 w.Blob(autoProxyBlob(24, content));
               }),
       "na i=IKVXTestCallback v=a len=24"},
      {"auto-proxy blob of 26",
       payload(call,
               [&](W& w) {
                 w.Int(1, 4);
                 w.Blob(autoProxyBlob(26, content));
               }),
       "na i=IKVXTestCallback v=a len=26"},
      {"another interface than declared",
       payload(call,
               [&](W& w) {
                 // A 25-byte blob naming IKVXTestAllKinds is refused, because the parameter is
                 // declared as IKVXTestCallback.
                 w.Int(1, 4);
                 w.Blob(autoProxyBlob(25, IKVXTestAllKinds::IID));
               }),
       "na i=IKVXTestCallback v=a len=25"},
      {"content-only identity",
       payload(call,
               [&](W& w) {
                 // IKVXTestContent has an object factory but no proxy client, so creating the
                 // proxy fails with the unknown-interface error.
                 w.Int(1, 4);
                 w.Blob(autoProxyBlob(25, content));
               }),
       "ccpc unknown interface="},
      {"bad marker",
       payload(call,
               [](W& w) {
                 w.Int(1, 4);
                 w.Blob("zzzz");
               }),
       "nsm"},
      {"empty blob",
       payload(call,
               [](W& w) {
                 w.Int(1, 4);
                 w.Blob("");
               }),
       "nsm"},
      {"unknown content type",
       payload(call,
               [](W& w) {
                 w.Int(1, 4);
                 // A blob with marker 'c' is still refused for the callback parameter, and the
                 // error reports its 6-byte length.
                 w.Blob(std::string("c\x01\0\0\0x", 6));
               }),
       "na i=IKVXTestCallback v=c len=6"},
  };
  testing::TLogCapture log;
  for (const auto& c : cases) {
    // Only part of each error text is matched, and the case name is printed when the match fails.
    const std::string err = Unserialize(c.payload);
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": " << err;
  }
  // The unserializer also logs its failures as warnings.
  EXPECT_TRUE(log.Log->Contains("W TKVXInterfaceMethodUnSerializer.UnserializeMethod Exception: "));
  // Bytes after the last argument are ignored; the next good call still reads.
  TKVXBytes extra = payload(text, [](W& w) { w.UnicodeString("ok"); });
  // One byte after the last argument must not make the read fail.
  extra.push_back(0xEE);
  TKVXCallDescriptor readBack;
  EXPECT_EQ(Unserialize(extra, &readBack), "ok");
  EXPECT_EQ(std::get<std::string>(readBack.Args[0]), "ok");
  // A lone surrogate reads as U+FFFD.
  EXPECT_EQ(Unserialize(payload(text,
                                [](W& w) {
                                  // A length of 1, then a single UTF-16 unit 0xD800, a high
                                  // surrogate with nothing after it.
                                  w.Int(1, 4);
                                  w.Int(0xD800, 2);
                                }),
                        &readBack),
            "ok");
  EXPECT_EQ(std::get<std::string>(readBack.Args[0]), "\xEF\xBF\xBD");
}

TEST_F(RemoteCalls, ValidationRefusesWhatHasNoRemoteForm) {
  EXPECT_STREQ(
      [] {
        try {
          ValidateRemotableInterface(KVX_GUID("{00000000-0000-0000-0000-0000000000AA}"));
        } catch (const EKVXException& e) {
          return std::string(e.what());
        }
        return std::string("accepted");
      }()
          .c_str(),
      "Invalid interface GUID");
  // Tables built by hand (the macro refuses these at compile time).
  struct TCase {
    void (*Spoil)(TKVXRemoteMethodInfo&);
    const char* expected;
  };
  // Each case spoils one field of an otherwise valid one-parameter procedure: it becomes a
  // function, gets a var or out parameter, or gets a kind with no wire form.
  const TCase cases[] = {
      {[](TKVXRemoteMethodInfo& m) { m.IsProcedure = false; }, "f IKVXBadTable.Op"},
      {[](TKVXRemoteMethodInfo& m) { m.Params[0].Mode = TKVXParamMode::pmVar; },
       "pov IKVXBadTable.Op p=AValue"},
      {[](TKVXRemoteMethodInfo& m) { m.Params[0].Mode = TKVXParamMode::pmOut; },
       "pov IKVXBadTable.Op p=AValue"},
      {[](TKVXRemoteMethodInfo& m) { m.Params[0].Kind = TKVXWireKind::wkOther; },
       "pk IKVXBadTable.Op p=AValue"},
  };
  for (const auto& c : cases) {
    // Static, so the address given to RegisterInterface stays valid after the loop; each pass
    // resets the table and refills it under the same GUID.
    static TKVXRemoteInterfaceInfo bad;
    TKVXRemoteMethodInfo op;
    op.Name = "Op";
    TKVXRemoteParamInfo param;
    param.Name = "AValue";
    param.Kind = TKVXWireKind::wkInt32;
    op.Params.push_back(param);
    c.Spoil(op);
    bad = TKVXRemoteInterfaceInfo();
    FillRemoteInterfaceInfo(bad, "IKVXBadTable", KVX_GUID("{00000000-0000-0000-0000-0000000000BB}"),
                            TKVXRemotable<IKVXInterface>::Info(), nullptr, {op});
    GetInvokeRegistry()->RegisterInterface(&bad);
    try {
      ValidateRemotableInterface(bad.IID);
      ADD_FAILURE() << c.expected;
    } catch (const EKVXException& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

TEST_F(RemoteCalls, SenderRefusesANilInterfaceAndSendsNothing) {
  const auto service = Client.ClientOf<IKVXTestAllKinds>(MakeCommAddress(0, 777));
  Hub.ClearSent();
  // The nil callback is refused on the sending side, before anything reaches the hub.
  EXPECT_THROW(service->Call(1, nullptr), EKVXException);
  EXPECT_TRUE(Hub.Sent().empty());
}

TEST(PropertiesFactory, RebuildsABagFromItsContent) {
  const auto bag = MakeKVX<TKVXProperties>();
  bag->SetParam("name", KVXVariant("value"));
  bag->SetParam("n", KVXVariant(3));
  const auto factory = MakeKVX<TKVXPropertiesFactory>();
  // The factory reads the bag's serialized text back into a new bag.
  const auto rebuilt = Supports<IKVXProperties>(factory->CreateObject(bag->Serialize()));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(VariantToText(rebuilt->GetParam("name")), "value");
  EXPECT_EQ(VariantToText(rebuilt->GetParam("n")), "3");
  EXPECT_EQ(factory->GetGUID(), IKVXProperties::IID);
  EXPECT_THROW(factory->CreateObject("\xFF\xFF"), EKVXException);

  const auto registry = MakeKVX<TKVXGenericUnSerializedObjectFactory>();
  // Registering under an empty name is refused.
  EXPECT_THROW(registry->RegisterFactory("", factory), EAbort);  // "in"
  registry->RegisterFactory("IKVXProperties", factory);
  EXPECT_TRUE(Supports<IKVXProperties>(registry->CreateObject("IKVXProperties", bag->Serialize())));
  // An unregistered name gives no object rather than an error, while a registered name with empty
  // content raises.
  EXPECT_FALSE(registry->CreateObject("IKVXUnknown", bag->Serialize()));
  EXPECT_THROW(registry->CreateObject("IKVXProperties", ""), EKVXRemoteCallError);  // "sc"
}

}  // namespace
}  // namespace kvx
