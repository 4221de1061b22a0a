/*
 * Tests the list that starts asynchronous operations, logs one [ASYNC] line per result and unlinks
 * the operations that are still alive. It also tests the periodic operation that reruns an
 * operation on each cadencer tick. Results are handed to operations directly through Update or a
 * fake's Deliver, not through the main loop, so the tests run synchronously. In the cases shown,
 * the log line has level E for error objects and D otherwise. It names the call after its command
 * class, or TAsyncWSCallCallback for closures, then the payload or error, then three timings. A
 * fake cadencer lets the tests tick by hand.
 */
#include "webservices/async/KVXAsyncServiceOperationListImpl.h"

#include <gtest/gtest.h>

#include <regex>

#include "KVXWebServicesTestSupport.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/timers/KVXCadencer.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/async/KVXAsyncServicePeriodicOperationImpl.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"

namespace kvx {
namespace {

// Its class name follows the TKVXCallWS_ pattern, so CallName can strip the prefix. CallWS is
// never reached here.
class TKVXCallWS_GetProbe : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>&) override { return nullptr; }
};

// Keeps only the login given to the string SetUp, which the periodic SetUp test checks.
class TFakeHelper : public TKVXInterfacedObject, public virtual IKVXAsyncWebServiceManagerHelper {
 public:
  void SetUp(const std::string& ALogin, const TKVXSecureString&, const std::string&) override {
    Login = ALogin;
  }
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>&) override {}
  void ExecuteWS(const TKVXPtr<IKVXAsyncWSCall>&, const TKVXPtr<IKVXObserver>&) override {}
  std::string Login;
};

// An operation whose results the test hands over itself.
class TFakeOperation : public TKVXWeakInterfacedObject,
                       public virtual IKVXAsyncServiceOperation,
                       public virtual IKVXAsyncWebServiceManagerHelperGetter {
 public:
  // Keeps the observer and counts the start without running anything, so the test decides when a
  // result arrives.
  TKVXPtr<IKVXAsyncServiceOperation> Start(const TKVXPtr<IKVXObserver>& AResultCallback) override {
    Observer = AResultCallback;
    ++Starts;
    return TKVXPtr<IKVXAsyncServiceOperation>(this);
  }
  void Unlink() override {
    // Dropping the observer makes a later Deliver fail its assertion, which shows whether the
    // unlink happened.
    Observer = nullptr;
    ++Unlinks;
  }
  // Through the helper-getter interface, the periodic operation reaches this helper to pass SetUp
  // on.
  TKVXPtr<IKVXAsyncWebServiceManagerHelper> GetHelper() override { return Helper; }
  void Deliver(const TKVXPtr<IKVXInterface>& APayload) {
    ASSERT_TRUE(Observer);
    Observer->Update(APayload);
  }
  TKVXPtr<IKVXObserver> Observer;
  TKVXPtr<IKVXAsyncWebServiceManagerHelper> Helper = MakeKVX<TFakeHelper>();
  int Starts = 0, Unlinks = 0;
};

// Returns the single line containing APrefix, or empty if there is none. Fails the test when more
// than one line matches.
std::string Only(const std::vector<std::string>& ALines, const std::string& APrefix) {
  std::string found;
  for (const auto& l : ALines)
    if (l.find(APrefix) != std::string::npos) {
      EXPECT_TRUE(found.empty()) << "twice: " << l;
      found = l;
    }
  return found;
}

TEST(KVXAsyncServiceOperationList, LogsOneTimedEntryPerResult) {
  test::SetUpWebServiceProcess();
  // Each entry ends with three millisecond timings, each on its own CR LF line.
  const std::regex times("\\r\\nNetwork: +\\d+ ms\\r\\nCallback: +\\d+ ms\\r\\nTotal: +\\d+ ms$");
  struct {
    TKVXPtr<IKVXInterface> Payload;
    std::string Entry;
  } cases[] = {
      {nullptr, "D [ASYNC] TAsyncWSCallCallback(): nil;"},
      {MakeKVX<TKVXWebServiceErrorImpl>("No such meeting", "MeetingNotFound", false, false, -1),
       "E [ASYNC] TAsyncWSCallCallback(): MeetingNotFound: \"No such meeting\";"},
      {MakeKVX<TKVXInt64>(7), "D [ASYNC] TAsyncWSCallCallback(): TKVXInt64;"},
  };
  // The pool is terminated after the loop so its worker does not outlive the test.
  auto pool = NewThreadPool("Webservice", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    testing::TLogCapture log;
    auto list = NewAsyncServiceOperationList();
    auto op = MakeKVX<TKVXAsyncServiceOperation>(MakeKVX<TFakeHelper>(), pool,
                                                 MakeAsyncWSCall([](auto&, auto&) {}));
    auto observer = MakeKVX<test::TRecordingObserver>();
    list->Start(TKVXPtr<IKVXAsyncServiceOperation>(op), TKVXPtr<IKVXObserver>(observer));
    // The fake helper posts nothing: the result comes as the main thread would hand it over.
    op->Update(c.Payload);
    ASSERT_EQ(observer->Payloads.size(), 1u);
    // The list passes the very same payload object to the observer.
    EXPECT_EQ(observer->Payloads[0], c.Payload);
    const std::string line = Only(log.Log->Lines(), "[ASYNC]");
    // rfind with start 0 is a starts-with test on the log line.
    EXPECT_EQ(line.rfind(c.Entry, 0), 0u) << line;
    EXPECT_TRUE(std::regex_search(line, times)) << line;
  }
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
}

TEST(KVXAsyncServiceOperationList, NamesTheCallAfterItsCommandAndTimesIt) {
  test::SetUpWebServiceProcess();
  testing::TLogCapture log;
  auto helper = MakeKVX<TFakeHelper>();
  auto pool = NewThreadPool("Webservice", 1);
  auto op = MakeKVX<TKVXAsyncServiceOperation>(TKVXPtr<IKVXAsyncWebServiceManagerHelper>(helper),
                                               pool, MakeKVX<TKVXCallWS_GetProbe>());
  // CallName strips the class-name prefix: TKVXCallWS_GetProbe gives GetProbe.
  EXPECT_EQ(TKVXAsyncServiceOperationList::CallName(TKVXPtr<IKVXAsyncServiceOperation>(op)),
            "GetProbe");
  auto list = MakeKVX<TKVXAsyncServiceOperationList>();
  auto observer = MakeKVX<test::TRecordingObserver>();
  list->Start(TKVXPtr<IKVXAsyncServiceOperation>(op), TKVXPtr<IKVXObserver>(observer));
  // Count is the number of live operations the list still tracks.
  EXPECT_EQ(list->Count(), 1);
  // The helper posts nothing; the result comes as the main thread would hand it over.
  op->Update(MakeKVX<TKVXWebServiceErrorImpl>("gone", "EKVXException", false, false, -1));
  const std::string line = Only(log.Log->Lines(), "[ASYNC]");
  EXPECT_TRUE(std::regex_search(
      line,
      std::regex("^E \\[ASYNC\\] GetProbe\\(\\): EKVXException: \"gone\";\\r\\nNetwork: +\\d+ "
                 "ms\\r\\nCallback: +\\d+ ms\\r\\nTotal: +\\d+ ms$")))
      << line;
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
}

TEST(KVXAsyncServiceOperationList, ARaisingObserverIsStillLogged) {
  test::SetUpWebServiceProcess();
  testing::TLogCapture log;
  auto list = NewAsyncServiceOperationList();
  auto op = MakeKVX<TFakeOperation>();
  auto observer = MakeKVX<test::TRecordingObserver>();
  observer->OnUpdate = [](auto&) { throw EKVXException("observer failed"); };
  list->Start(TKVXPtr<IKVXAsyncServiceOperation>(op), TKVXPtr<IKVXObserver>(observer));
  // The observer's exception leaves Deliver, yet the list still writes exactly one [ASYNC] line.
  EXPECT_THROW(op->Deliver(MakeKVX<TKVXBoolean>(true)), EKVXException);
  EXPECT_NE(Only(log.Log->Lines(), "[ASYNC]"), "");
}

TEST(KVXAsyncServiceOperationList, UnlinkReachesLiveOperationsOnly) {
  auto list = MakeKVX<TKVXAsyncServiceOperationList>();
  auto kept = MakeKVX<TFakeOperation>();
  list->Start(TKVXPtr<IKVXAsyncServiceOperation>(kept), MakeKVX<test::TRecordingObserver>());
  {
    auto dropped = MakeKVX<TFakeOperation>();
    list->Start(TKVXPtr<IKVXAsyncServiceOperation>(dropped), MakeKVX<test::TRecordingObserver>());
    EXPECT_EQ(list->Count(), 2);
  }
  // Once the last outside reference to dropped is gone, Count no longer includes it, so the list
  // does not keep its operations alive.
  EXPECT_EQ(list->Count(), 1);
  // Unlink reaches only kept, since dropped is already gone, and leaves the list empty.
  list->Unlink();
  EXPECT_EQ(kept->Unlinks, 1);
  EXPECT_FALSE(kept->Observer);
  EXPECT_EQ(list->Count(), 0);
  // Going away unlinks too, once no started observer keeps the list alive.
  list->Start(TKVXPtr<IKVXAsyncServiceOperation>(kept), MakeKVX<test::TRecordingObserver>());
  // This is the observer the list passed to Start; moving it out leaves this local as its only
  // holder.
  auto observer = kept->Observer;
  kept->Observer = nullptr;
  // Releasing the list's own reference does not unlink yet, because the observer given to kept
  // still holds the list.
  list = nullptr;
  EXPECT_EQ(kept->Unlinks, 1);
  observer = nullptr;
  // Releasing that observer frees the list, and going away unlinks kept a second time.
  EXPECT_EQ(kept->Unlinks, 2);
}

class TFakeCadencer : public TKVXInterfacedObject, public virtual IKVXMulticastCadencer {
 public:
  void AddListener(const TKVXPtr<IKVXCadencerEvent>& AListener) override {
    Listeners.push_back(AListener);
  }
  void RemoveListener(const TKVXPtr<IKVXCadencerEvent>& AListener) override {
    std::erase(Listeners, AListener);
  }
  void Tick() {
    // Ticks over a copy, so a listener that removes itself during CadencerEvent does not disturb
    // the loop.
    for (auto l : std::vector(Listeners)) l->CadencerEvent();
  }
  std::vector<TKVXPtr<IKVXCadencerEvent>> Listeners;
};

// Builds the periodic operation on the fake cadencer and fake operation. TearDown finalizes it and
// resets the terminating flag, which one test sets, so the flag does not reach later tests.
struct AsyncServicePeriodicOperation : ::testing::Test {
  void SetUp() override {
    test::SetUpWebServiceProcess();
    Periodic = NewAsyncServicePeriodicOperationFactory(TKVXPtr<IKVXMulticastCadencer>(Cadencer))
                   ->CreatePeriodicOperation(TKVXPtr<IKVXAsyncServiceOperation>(Op));
  }
  void TearDown() override {
    Supports<IKVXFinalizable>(Periodic)->Finalize();
    SetApplicationTerminating(false);
  }
  TKVXPtr<TFakeCadencer> Cadencer = MakeKVX<TFakeCadencer>();
  TKVXPtr<TFakeOperation> Op = MakeKVX<TFakeOperation>();
  TKVXPtr<IKVXAsyncServicePeriodicOperation> Periodic;
};

TEST_F(AsyncServicePeriodicOperation, FansOutEachTickAndKeepsTheLastResult) {
  auto first = MakeKVX<test::TRecordingObserver>();
  auto second = MakeKVX<test::TRecordingObserver>();
  Periodic->AddObserver(TKVXPtr<IKVXObserver>(first), true);
  // True asks for the last result at once, but nothing has been delivered yet.
  EXPECT_TRUE(first->Payloads.empty());  // nothing kept before a tick
  EXPECT_EQ(Cadencer->Listeners.size(), 1u);
  Periodic->AddObserver(TKVXPtr<IKVXObserver>(second), false);
  // Only the first observer registers with the cadencer; further observers share that single
  // listener.
  EXPECT_EQ(Cadencer->Listeners.size(), 1u);

  Cadencer->Tick();
  // One tick starts the operation once.
  EXPECT_EQ(Op->Starts, 1);
  auto result = MakeKVX<TKVXString>("servers");
  Op->Deliver(result);
  ASSERT_EQ(first->Payloads.size(), 1u);
  ASSERT_EQ(second->Payloads.size(), 1u);
  // The result is cloned for each observer, so the two payloads differ from the delivered object
  // and from each other.
  EXPECT_NE(first->Payloads[0], result);  // each observer gets its own clone
  EXPECT_NE(first->Payloads[0], second->Payloads[0]);
  EXPECT_EQ(Supports<IKVXString>(first->Payloads[0])->GetValue(), "servers");

  auto late = MakeKVX<test::TRecordingObserver>();
  // A late observer that asks for the cache gets a clone of the last result at once.
  Periodic->AddObserver(TKVXPtr<IKVXObserver>(late), true);
  ASSERT_EQ(late->Payloads.size(), 1u);
  EXPECT_EQ(Supports<IKVXString>(late->Payloads[0])->GetValue(), "servers");
  // SetUp is passed through to the operation's helper.
  Periodic->SetUp("me", TKVXSecureString(), "addr");
  EXPECT_EQ(dynamic_cast<TFakeHelper*>(Op->Helper.get())->Login, "me");
}

TEST_F(AsyncServicePeriodicOperation, TheLastObserverTakesTheCacheAndTheTicksAway) {
  auto observer = MakeKVX<test::TRecordingObserver>();
  Periodic->AddObserver(TKVXPtr<IKVXObserver>(observer), false);
  // Refresh starts the operation without a tick; otherwise Deliver below would fail its assertion.
  Periodic->Refresh();
  Op->Deliver(MakeKVX<TKVXBoolean>(true));
  // Removing the last observer unregisters from the cadencer and drops the cached result, so the
  // next observer that asks for it gets nothing.
  Periodic->RemoveObserver(TKVXPtr<IKVXObserver>(observer));
  EXPECT_TRUE(Cadencer->Listeners.empty());
  auto again = MakeKVX<test::TRecordingObserver>();
  Periodic->AddObserver(TKVXPtr<IKVXObserver>(again), true);
  EXPECT_TRUE(again->Payloads.empty());
}

TEST_F(AsyncServicePeriodicOperation, StartsNothingOnceTheProgramEnds) {
  Periodic->AddObserver(MakeKVX<test::TRecordingObserver>(), false);
  SetApplicationTerminating(true);
  Cadencer->Tick();
  // Once the application is terminating, a tick starts nothing.
  EXPECT_EQ(Op->Starts, 0);
}

}  // namespace
}  // namespace kvx
