/*
 * Tests the asynchronous service layer. An operation runs its command on a worker pool through a
 * manager helper. The helper makes a client from the fake factory with the stored credentials.
 * Results come back on the main thread as clones. TService wires a helper, fake factory, counting
 * proxy cache and operation factory over one pool, and Deliver pumps the main loop until a result
 * comes. The cases cover failures turned into error objects and calls within one service running
 * one after another. They also cover unlinking before and during a call, connect infos read at
 * each call, and a result that cannot be cloned.
 */
#include "webservices/async/KVXAsyncServiceImpl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "KVXWebServicesTestSupport.h"
#include "config/credentials/KVXConnectInfos.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/threads/KVXThreadPool.h"
#include "webservices/async/KVXAsyncWebServiceManagerHelperImpl.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"
#include "webservices/errors/KVXWebServiceExceptions.h"

namespace kvx {
namespace {

using testing::PumpUntil;

// A command of the SOAP kind: what it raises leaves CallWS.
class TKVXCallWS_Raise : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  // Throws from the command's own CallWS, unlike a closure that throws.
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>&) override {
    throw ESOAPHTTPException("Internal Server Error", 500);
  }
};

// A result that cannot cross to the main thread.
class TNotCloneable : public TKVXInterfacedObject {};

// One asynchronous service over fakes, on a pool of its own.
struct TService {
  // The helper gets the error factory, fake factory, proxy cache and main-thread sender; the
  // operation factory ties the helper to Pool.
  explicit TService(TKVXPtr<IKVXThreadPool> APool) : Pool(std::move(APool)) {
    Helper = MakeKVX<TKVXAsyncWebServiceManagerHelperImpl>(
        NewWebServiceErrorFactory(), TKVXPtr<IKVXWebServiceFactory>(Factory),
        TKVXPtr<IKVXProxySettingsCache>(Cache), GetMainAsyncCallSender());
    Operations = MakeKVX<TKVXAsyncServiceOperationFactory>(
        TKVXPtr<IKVXAsyncWebServiceManagerHelper>(Helper), Pool);
  }
  // Wraps the closure as a command and makes an operation. Nothing runs until Start.
  TKVXPtr<IKVXAsyncServiceOperation> Op(TAsyncWSCallProc AProc) {
    return Operations->CreateOperation(MakeAsyncWSCall(std::move(AProc)));
  }
  TKVXPtr<IKVXThreadPool> Pool;
  TKVXPtr<test::TFakeWebServiceFactory> Factory = MakeKVX<test::TFakeWebServiceFactory>();
  TKVXPtr<test::TCountingProxyCache> Cache = MakeKVX<test::TCountingProxyCache>();
  TKVXPtr<TKVXAsyncWebServiceManagerHelperImpl> Helper;
  TKVXPtr<IKVXAsyncServiceOperationFactory> Operations;
};

struct AsyncServiceTsan : ::testing::Test {
  void SetUp() override { test::SetUpWebServiceProcess(); }
  void TearDown() override {
    // The pool is terminated before the main loop is drained, so results posted by finished
    // workers still run before the test's objects go.
    Supports<IKVXThreadPoolTerminator>(Pool)->Terminate();
    testing::DrainMainLoop();
  }
  // The single result delivered to a new observer of AOperation.
  TKVXPtr<IKVXInterface> Deliver(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) {
    auto observer = MakeKVX<test::TRecordingObserver>();
    AOperation->Start(TKVXPtr<IKVXObserver>(observer));
    EXPECT_TRUE(PumpUntil([&] { return !observer->Payloads.empty(); }));
    return observer->Payloads.empty() ? nullptr : observer->Payloads.front();
  }
  // Four workers, so calls of different services can run side by side.
  TKVXPtr<IKVXThreadPool> Pool = NewThreadPool("Webservice", 4);
  TService Service{Pool};
};

TEST_F(AsyncServiceTsan, ResultsReachTheObserverAsClonesOnTheMainThread) {
  auto sent = MakeKVX<TKVXBoolean>(true);
  std::thread::id worker;
  auto result = Deliver(
      Service.Op([&](const TKVXPtr<IKVXWebService>& AService, TKVXPtr<IKVXInterface>& AResult) {
        EXPECT_TRUE(AService);
        worker = std::this_thread::get_id();
        AResult = sent;
      }));
  auto value = Supports<IKVXBoolean>(result);
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->GetValue());
  // The observer gets a clone made for the main thread, not the object the worker set.
  EXPECT_NE(result.get(), static_cast<IKVXInterface*>(sent.get()));
  EXPECT_NE(worker, std::this_thread::get_id());
  // A successful call leaves the proxy cache alone.
  EXPECT_EQ(Service.Cache->Clears, 0);
}

TEST_F(AsyncServiceTsan, EveryFailureArrivesAsAnErrorObject) {
  struct TCase {
    const char* Name;
    std::function<TKVXPtr<IKVXWebService>()> Make;
    TAsyncWSCallProc Call;
    std::string Class;
    std::string MessagePart;
    int Clears;
  };
  const auto fine = [] { return MakeKVX<test::TFakeWebService>(); };
  // Only an exception thrown by a command's own CallWS clears the proxy cache, once; the same
  // exception from a closure does not. A missing client names the server address, and a null
  // result becomes EKVXWebServiceNoResult.
  const TCase cases[] = {
      {"command raises", fine, nullptr, "ESOAPHTTPException", "Internal Server Error", 1},
      {"closure raises", fine,
       [](auto&, auto&) { throw ESOAPHTTPException("Internal Server Error", 500); },
       "ESOAPHTTPException", "Internal Server Error", 0},
      {"no client", [] { return TKVXPtr<IKVXWebService>(); }, [](auto&, auto&) {},
       "EKVXWebServiceCreationFailed", "https://vmms.example/duva/", 0},
      {"factory raises", []() -> TKVXPtr<IKVXWebService> { throw EKVXException("factory down"); },
       [](auto&, auto&) {}, "EKVXException", "factory down", 0},
      {"no result", fine, [](auto&, TKVXPtr<IKVXInterface>& AResult) { AResult = nullptr; },
       "EKVXWebServiceNoResult", "An unexpected error (EKVXWebServiceNoResult)", 0},
  };
  Service.Helper->SetUp("me@example.com", TKVXSecureString::FromString("pw"),
                        "https://vmms.example/duva/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The count is reset so each case sees only its own clearings.
    Service.Cache->Clears = 0;
    Service.Factory->Make = c.Make;
    // A case with no closure uses the raising command class instead.
    auto command = c.Call ? MakeAsyncWSCall(c.Call) : MakeKVX<TKVXCallWS_Raise>();
    auto error = AsWebServiceError(Deliver(Service.Operations->CreateOperation(command)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetExceptionClass(), c.Class);
    EXPECT_NE(error->GetExceptionMsg(false).find(c.MessagePart), std::string::npos)
        << error->GetExceptionMsg(false);
    EXPECT_EQ(Service.Cache->Clears, c.Clears);
  }
}

TEST_F(AsyncServiceTsan, AClosureThatSetsNothingSucceeds) {
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(Service.Op([](auto&, auto&) {}))));
}

TEST_F(AsyncServiceTsan, CallsOfOneServiceRunOneAfterTheOther) {
  TService other{Pool};
  for (bool sameService : {true, false}) {
    SCOPED_TRACE(sameService ? "one service" : "two services");
    std::atomic<int> running{0}, most{0};
    // Each call counts itself as running and raises most to the highest number seen running at
    // once, using a compare-exchange loop.
    auto call = [&](auto&, auto&) {
      const int now = ++running;
      int seen = most.load();
      while (seen < now && !most.compare_exchange_weak(seen, now)) {
      }
      // Waits for a second call to come in beside this one; one service never lets it.
      testing::WaitFor([&] { return most.load() == 2; },
                       std::chrono::milliseconds(sameService ? 200 : 10000));
      --running;
    };
    auto first = MakeKVX<test::TRecordingObserver>();
    auto second = MakeKVX<test::TRecordingObserver>();
    Service.Op(call)->Start(TKVXPtr<IKVXObserver>(first));
    (sameService ? Service : other).Op(call)->Start(TKVXPtr<IKVXObserver>(second));
    ASSERT_TRUE(PumpUntil([&] { return first->Payloads.size() + second->Payloads.size() == 2; }));
    // A peak of 1 shows one service ran its calls in turn; a peak of 2 shows two services shared
    // the pool.
    EXPECT_EQ(most, sameService ? 1 : 2);
  }
}

TEST_F(AsyncServiceTsan, UnlinkBeforeTheRunMakesNoCall) {
  // One worker, held busy until the operation is unlinked.
  auto single = NewThreadPool("Webservice", 1);
  TService service{single};
  test::TGate gate;
  // Blocks the single worker, so the operation's run waits behind this job.
  QueueProc(single, [&] { gate.Wait(); });
  auto observer = MakeKVX<test::TRecordingObserver>();
  auto op = service.Op([](auto&, auto&) {});
  op->Start(TKVXPtr<IKVXObserver>(observer));
  // Unlinked while still queued, so no client is created and no payload is sent.
  op->Unlink();
  gate.Open();
  // Terminating after the gate opens lets the queued work finish before the checks.
  Supports<IKVXThreadPoolTerminator>(single)->Terminate();
  testing::DrainMainLoop();
  EXPECT_TRUE(service.Factory->Calls().empty());
  EXPECT_TRUE(observer->Payloads.empty());
}

TEST_F(AsyncServiceTsan, UnlinkDuringTheCallDropsItsResult) {
  test::TGate entered, gate;
  auto observer = MakeKVX<test::TRecordingObserver>();
  // entered tells the test the call is running, and gate holds it there until after Unlink.
  auto op = Service.Op([&](auto&, TKVXPtr<IKVXInterface>& AResult) {
    entered.Open();
    gate.Wait();
    AResult = MakeKVX<TKVXBoolean>(true);
  });
  op->Start(TKVXPtr<IKVXObserver>(observer));
  ASSERT_TRUE(entered.Wait());
  op->Unlink();
  gate.Open();
  // The service's next call is delivered after the dropped one.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(Service.Op([](auto&, auto&) {}))));
  EXPECT_TRUE(observer->Payloads.empty());
  // Two clients were made, so the dropped call did run; only its result was discarded.
  EXPECT_EQ(Service.Factory->Calls().size(), 2u);
}

TEST_F(AsyncServiceTsan, SharedConnectInfosAreReadAtEachCall) {
  auto infos = NewConnectInfos();
  infos->SetLogin("me@example.com");
  infos->SetPassword(TKVXSecureString::FromString("first"));
  infos->SetVMMSAddress("https://vmms.example/duva/");
  infos->SetCaptcha("c4");
  infos->SetChallenge("ch");
  // The helper holds the infos object itself, so the password changed between calls reaches the
  // second call.
  Service.Helper->SetUp(TKVXPtr<IKVXBaseConnectInfos>(infos));
  Deliver(Service.Op([](auto&, auto&) {}));
  infos->SetPassword(TKVXSecureString::FromString("second"));
  Deliver(Service.Op([](auto&, auto&) {}));
  const auto calls = Service.Factory->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Password, "first");
  EXPECT_EQ(calls[1].Password, "second");
  EXPECT_EQ(calls[1].Login, "me@example.com");
  EXPECT_EQ(calls[1].Captcha, "c4");
  EXPECT_EQ(calls[1].Challenge, "ch");
  EXPECT_EQ(calls[1].Address, "https://vmms.example/duva/");
}

TEST_F(AsyncServiceTsan, AResultThatCannotBeClonedIsAProgrammingError) {
  testing::TLogCapture log;
  auto observer = MakeKVX<test::TRecordingObserver>();
  Service.Op([](auto&, TKVXPtr<IKVXInterface>& AResult) { AResult = MakeKVX<TNotCloneable>(); })
      ->Start(TKVXPtr<IKVXObserver>(observer));
  // Waits, without pumping, until the assertion on the uncloneable result is logged; that result
  // is never delivered.
  ASSERT_TRUE(testing::WaitFor([&] { return log.Log->Contains("[ASSERT] c ("); }));
  // The service goes on serving.
  EXPECT_TRUE(IsWebServiceSuccess(Deliver(Service.Op([](auto&, auto&) {}))));
  EXPECT_TRUE(observer->Payloads.empty());
}

}  // namespace
}  // namespace kvx
