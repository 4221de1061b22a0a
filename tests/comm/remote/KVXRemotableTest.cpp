/*
 * Tests the defaults, finalization and departure notice of the base remotable object. It also
 * tests how the invoker handles an operation that raises or targets the wrong object, and what a
 * proxy made for one remote interface supports.
 */
#include "comm/remote/KVXRemotableObject.h"

#include <gtest/gtest.h>

#include "CommTestObjects.h"
#include "CommTestSites.h"
#include "KVXThreadsTestUtils.h"
#include "comm/remote/KVXVirtualInterface.h"

namespace kvx {
namespace {

using test::THub;
using test::TSite;
using test::TTestService;

// Records the session ids passed to SessionDisconnected; the test shows that UserDisconnected
// forwards its id there.
class TUserAware : public TKVXUserFinalizableRemotableObject {
 public:
  std::vector<int32_t> Gone;
  void SessionDisconnected(int32_t ASessionID) override { Gone.push_back(ASessionID); }
};

TEST(RemotableObjects, DefaultsFinalizationAndDepartures) {
  const auto object = MakeKVX<TUserAware>();
  EXPECT_EQ(object->RemoteCallType(), TKVXCommReceiverType::rtInThread);
  EXPECT_EQ(object->RemoteCallPriority(), TKVXMsgPriority::mpNormal);
  EXPECT_EQ(object->GetLastRemoteCallerAddress(), TKVXCommAddress());
  EXPECT_FALSE(object->IsFinalized());
  object->UserDisconnected(7);
  EXPECT_EQ(object->Gone, std::vector<int32_t>{7});
  object->Finalize();
  EXPECT_TRUE(object->IsFinalized());
}

TEST(InterfaceInvoker, RaisingOperationsAreLoggedOnceWithoutTheirValues) {
  testing::TLogCapture log;
  THub hub;  // registers the tables
  const auto service = MakeKVX<TTestService>();
  service->OnCall = [](const std::string&) { throw EKVXException("refused"); };
  const auto& info = TKVXRemotable<IKVXTestAllKinds>::Info();
  TKVXCallDescriptor call;
  // The argument is logged only by kind and length; "password=hunter2" has 16 characters.
  call.Method = &info.Methods[3];  // Text
  call.Args = {std::string("password=hunter2")};
  const auto invoker = MakeKVX<TKVXInterfaceInvoker>();
  EXPECT_THROW(invoker->Invoke(service, call), EKVXException);
  int entries = 0;
  // Exactly one [INVOKE] line must appear, holding the exception and the parameter description but
  // never the argument's text.
  for (const auto& line : log.Log->Lines()) {
    if (line.find("[INVOKE]") == std::string::npos) continue;
    ++entries;
    EXPECT_NE(line.find("[INVOKE] EKVXException: refused\r\nTTestService.Text(    AText: "
                        "wkUnicodeString len=16)"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("hunter2"), std::string::npos);
  }
  EXPECT_EQ(entries, 1);

  // An object without the operation's interface: the cast error, nothing run.
  const auto other = MakeKVX<test::TTestCallback>();
  try {
    invoker->Invoke(other, call);
    ADD_FAILURE() << "invoked";
  } catch (const EKVXIntfCastError& e) {
    EXPECT_STREQ(e.what(), "TTestCallback does not implement interface IKVXTestAllKinds");
  }
  // A null target and a descriptor with no method both abort before any call is made.
  EXPECT_THROW(invoker->Invoke(nullptr, call), EAbort);
  TKVXCallDescriptor empty;
  EXPECT_THROW(invoker->Invoke(service, empty), EAbort);
}

TEST(VirtualInterfaces, AProxyIsOneObjectThatStandsForOneInterface) {
  THub hub;
  TSite& site = hub.AddSite(42);
  auto proxy = site.ClientOf<IKVXTestDerived>(MakeCommAddress(0, 5));
  ASSERT_TRUE(proxy);
  // Its own interface and its parents', and the class's own; no other registered identity.
  EXPECT_TRUE(Supports<IKVXTestAllKinds>(proxy));
  EXPECT_TRUE(Supports<IKVXNetworkLayerControl>(proxy));
  EXPECT_TRUE(Supports<IKVXInterfaceProxyCommClient>(proxy));
  EXPECT_FALSE(Supports<IKVXTestCallback>(proxy));
  EXPECT_EQ(Identity(Supports<IKVXNetworkLayerControl>(proxy)), Identity(proxy));
  EXPECT_EQ(Supports<IKVXInterfaceProxyCommClient>(proxy)->GetProxyServerAddress(),
            MakeCommAddress(0, 5));

  // Releasing the last outside reference destroys it and frees its end point's address.
  const auto weak = MakeWeakRef(proxy);
  // The proxy's own end point holds an address on site 42 for as long as the proxy lives.
  const TKVXCommAddress own = MakeCommAddress(42, 1310897609);  // the first it generated
  EXPECT_TRUE(site.List->Find(own));
  // Dropping the only outside reference destroys the proxy, which empties the weak reference and
  // removes the address from the site list.
  proxy = nullptr;
  EXPECT_FALSE(weak->Get());
  EXPECT_FALSE(site.List->Find(own));
}

}  // namespace
}  // namespace kvx
