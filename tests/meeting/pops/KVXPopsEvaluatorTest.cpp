// The evaluator with pingers whose downloads are scripted, a fake server service, a fake
// operation list that honours Unlink, and the scheduler on a manual clock.
#include "meeting/pops/KVXPopsEvaluatorImpl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <set>
#include <thread>

#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "KVXThreadsTestUtils.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "config/credentials/KVXConnectInfos.h"
#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXException.h"
#include "foundation/text/KVXUrlBase.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "meeting/pops/KVXPopPingerImpl.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"

namespace kvx {
namespace {

using testing::PumpUntil;

// Start hands back the call itself; the fake operation list reads the name and payload from it, so
// it works only with these fake calls.
class TFakeServerCall : public TKVXInterfacedObject, public virtual IKVXAsyncServiceOperation {
 public:
  TFakeServerCall(std::string AName, TKVXPtr<IKVXInterfaceList> APayload)
      : Name(std::move(AName)), Payload(std::move(APayload)) {}
  TKVXPtr<IKVXAsyncServiceOperation> Start(const TKVXPtr<IKVXObserver>&) override {
    return TKVXPtr<IKVXAsyncServiceOperation>(this);
  }
  void Unlink() override {}
  const std::string Name;
  const TKVXPtr<IKVXInterfaceList> Payload;
};

class TFakeServerService : public TKVXInterfacedObject, public virtual IKVXAsyncServerService {
 public:
  void SetUp(const std::string&, const TKVXSecureString&, const std::string&) override {}
  // The last connect infos given are kept.
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& AInfos) override { SetUpWith = AInfos; }
  TKVXPtr<IKVXAsyncServiceOperation> GetServers() override {
    return MakeKVX<TFakeServerCall>("GetServers", nullptr);
  }
  TKVXPtr<IKVXAsyncServiceOperation> SetPreferredVCS(const std::string&) override {
    return MakeKVX<TFakeServerCall>("SetPreferredVCS", nullptr);
  }
  TKVXPtr<IKVXAsyncServiceOperation> SetListPingableVCS(
      const TKVXPtr<IKVXInterfaceList>& AList) override {
    // The report's list of pingable servers is carried as the payload that LastReport reads.
    return MakeKVX<TFakeServerCall>("SetListPingableVCS", AList);
  }
  TKVXPtr<IKVXBaseConnectInfos> SetUpWith;
};

// Records the calls; an answer reaches its observer only while the call is linked. Like the real
// list, it lets go of a call's observer once unlinked or answered (the observer holds its owner).
class TFakeOperationList : public TKVXInterfacedObject,
                           public virtual IKVXAsyncServiceOperationList {
 public:
  struct TCall {
    std::string Name;
    TKVXPtr<IKVXInterfaceList> Payload;
    TKVXPtr<IKVXObserver> Observer;
    bool Unlinked = false;
  };
  void Start(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation,
             const TKVXPtr<IKVXObserver>& AResultCallback) override {
    auto* call = dynamic_cast<TFakeServerCall*>(AOperation.get());
    // The observer is kept until the call is answered or unlinked.
    Calls.push_back({call->Name, call->Payload, AResultCallback});
  }
  void Unlink() override {
    // Only the calls started so far are unlinked; calls started after an Unlink stay linked and
    // can still be answered.
    for (TCall& call : Calls) {
      call.Unlinked = true;
      call.Observer = nullptr;
    }
  }
  // An index past the end throws; a call already answered has no observer left, so each call is
  // answered at most once.
  void Answer(size_t AIndex, const TKVXPtr<IKVXInterface>& AResult) {
    if (Calls.at(AIndex).Unlinked || !Calls[AIndex].Observer) return;
    // The observer is moved out before Update, since Update may start new calls that grow Calls
    // and move its elements.
    const TKVXPtr<IKVXObserver> observer = std::move(Calls[AIndex].Observer);
    observer->Update(AResult);
  }
  size_t Count(const std::string& AName) const {
    return size_t(
        std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Name == AName; }));
  }
  std::vector<TCall> Calls;
};

class TNoProxyRetriever : public TKVXInterfacedObject, public virtual IKVXProxySettingsRetriever {
 public:
  // Each URL asked for is recorded, so Asked lists every ping that started; null means no proxy.
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override {
    Asked.push_back(AURL);
    return nullptr;
  }
  std::vector<std::string> Asked;
};

// What each POP's download does, shared by every downloader of a test.
struct TPopScript {
  // {30} sets only the time; {1, true} fails; {5, false, true} is held until Release.
  int32_t TimeMs = 10;
  bool Fails = false;
  bool Held = false;  // until Release
};

class TScriptedDownloads {
 public:
  // Read and written under FLock while downloads run; a host missing from the map gets a default
  // entry, a 10 ms success.
  std::map<std::string, TPopScript> Scripts;
  void Release(const std::string& AHost) {
    std::lock_guard lock(FLock);
    Scripts[AHost].Held = false;
    FChanged.notify_all();
  }
  // Waits while the POP is held, unless aborted; the outcome's time, or a raise.
  int32_t Download(const std::string& AHost, const bool& AAborted) {
    std::unique_lock lock(FLock);
    ++Started;
    FChanged.wait(lock, [&] { return !Scripts[AHost].Held || AAborted; });
    ++Ended;
    if (AAborted) throw EKVXException("aborted");
    if (Scripts[AHost].Fails) throw EKVXException("connection refused");
    return Scripts[AHost].TimeMs;
  }
  // Wakes every waiting download so it checks its held and aborted flags again.
  void Aborted() {
    std::lock_guard lock(FLock);
    FChanged.notify_all();
  }
  int EndedCount() {
    std::lock_guard lock(FLock);
    return Ended;
  }
  // Public so the downloader's Abort and the fixture's Evaluate can lock the same mutex the waits
  // use.
  std::mutex FLock;

 private:
  std::condition_variable FChanged;
  int Started = 0;
  int Ended = 0;
};

class TScriptedDownloader : public TKVXInterfacedObject, public virtual IKVXHTTPDownloader {
 public:
  explicit TScriptedDownloader(TScriptedDownloads& ADownloads) : FDownloads(ADownloads) {}
  void GetStream(const std::string& AURL, std::ostream& AStream) override { AStream << Get(AURL); }
  // The host and port, when there is one, form the script key, matching list names such as
  // ok2:8443. The welcome page is returned, and the script's time becomes the download time the
  // pinger reads.
  std::string Get(const std::string& AURL) override {
    const TIdURI uri(AURL);
    EXPECT_EQ(uri.Protocol, "https");
    EXPECT_EQ(uri.Path + uri.Document, "/ping.html");
    FTime = FDownloads.Download(uri.Host + (uri.Port.empty() ? "" : ":" + uri.Port), FAborted);
    return TKVXPingingThread::CWelcomePage;
  }
  TKVXHttpProxyParams& ProxyConfig() override { return FParams; }
  int64_t GetDLTime() override { return FTime; }
  // The flag is set under the shared lock, so a download waiting on the condition cannot miss it.
  void Abort() override {
    {
      std::lock_guard lock(FDownloads.FLock);
      FAborted = true;
    }
    FDownloads.Aborted();
  }

 private:
  TScriptedDownloads& FDownloads;
  TKVXHttpProxyParams FParams;
  bool FAborted = false;
  int64_t FTime = 0;
};

class TCountingObserver : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  // Counts every notification.
  void Update(const TKVXPtr<IKVXInterface>&) override { ++Count; }
  int Count = 0;
};

struct KVXPopsEvaluatorTsan : ::testing::Test {
  void SetUp() override {
    // The main loop is drained first, then the scheduler on the manual clock is installed before
    // any evaluator is built.
    testing::DrainMainLoop();
    SetSchedulerThread(Scheduler);
    ConnectInfos->SetVMMSAddress("https://vmms.test/");
    MakeEvaluator();
  }
  void TearDown() override {
    EndEvaluator();
    SetSchedulerThread(nullptr);
  }
  void MakeEvaluator() {
    // Each pinger gets its own scripted downloader, all sharing one Downloads.
    Evaluator = MakeKVX<TKVXPopsEvaluator>(ConnectInfos, Retriever, Operations, Server, [this] {
      return TKVXPtr<IKVXHTTPDownloader>(MakeKVX<TScriptedDownloader>(Downloads));
    });
    Evaluator->RegisterObserver(Observer);
    // The count is reset here because one observer outlives the evaluators that a test rebuilds.
    Observer->Count = 0;
  }
  void EndEvaluator() {
    // A test may already have finalized the evaluator.
    if (!Evaluator->IsFinalized()) Evaluator->Finalize();
    Evaluator = nullptr;
    // Every pinger's thread has ended; their releases wait on the main loop.
    testing::DrainMainLoop();
  }

  // UpdatePops, then the server's list, then every download not held has ended.
  void Evaluate(const std::vector<std::string>& AList) {
    // UpdatePops starts the server list call, which is answered as the last call made.
    Evaluator->UpdatePops();
    // Taken before the answer, so the wait counts only downloads this list starts.
    const int ended = Downloads.EndedCount();
    Operations->Answer(Operations->Calls.size() - 1, MakeKVX<TKVXStringDynArray>(AList));
    int expected = ended;
    std::vector<std::string> answering;
    {
      std::lock_guard lock(Downloads.FLock);
      for (const auto& [host, script] : Downloads.Scripts) {
        // Held hosts will not end, and names without a script are not counted; failing hosts end
        // without a ping time, so they are left out of the answering ones.
        if (script.Held || !std::count(AList.begin(), AList.end(), host)) continue;
        ++expected;
        if (!script.Fails) answering.push_back(host);
      }
    }
    ASSERT_TRUE(
        PumpUntil([&] { return Downloads.EndedCount() >= expected; }, std::chrono::seconds(60)));
    // The pinger takes its time after the download returned.
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::all_of(answering.begin(), answering.end(), [&](const std::string& host) {
            return Log.Log->Contains("TKVXPopPinger " + host + " ping time ");
          });
        },
        std::chrono::seconds(60)));
  }
  // The 2500 ms pass; true once the report was sent.
  bool Tick() {
    const size_t reports = Operations->Count("SetListPingableVCS");
    // The clock moves by one pinger timeout, after which the report should go out.
    Clock->Advance(TKVXPopsEvaluator::CPopsPingerTimeoutMs);
    return PumpUntil([&] { return Operations->Count("SetListPingableVCS") > reports; },
                     std::chrono::seconds(60));
  }
  std::map<std::string, int32_t> LastReport() {
    std::map<std::string, int32_t> report;
    // Newest first; an empty map when no report was sent.
    for (auto it = Operations->Calls.rbegin(); it != Operations->Calls.rend(); ++it) {
      if (it->Name != "SetListPingableVCS") continue;
      for (int i = 0; i < it->Payload->GetCount(); ++i) {
        auto vcs = Supports<IKVXPingableVCS>(it->Payload->Get(i));
        report[vcs->GetName()] = vcs->GetPingTime();
      }
      break;
    }
    return report;
  }
  bool Completed() {
    bool done = false;
    // Waited on another thread with no timeout, since a wait on the main thread raises EAbort.
    std::thread([&] { done = Evaluator->WaitForUpdatePopsCompletion(0); }).join();
    return done;
  }

  test::TLogCapture Log;
  // Clock is declared before Scheduler, which is built on it; Downloads is declared before
  // Evaluator, so the evaluator and its pingers go first when the fixture is destroyed.
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  TKVXPtr<IKVXConnectInfos> ConnectInfos = NewConnectInfos();
  TKVXPtr<TNoProxyRetriever> Retriever = MakeKVX<TNoProxyRetriever>();
  TKVXPtr<TFakeOperationList> Operations = MakeKVX<TFakeOperationList>();
  TKVXPtr<TFakeServerService> Server = MakeKVX<TFakeServerService>();
  TKVXPtr<TCountingObserver> Observer = MakeKVX<TCountingObserver>();
  TScriptedDownloads Downloads;
  TKVXPtr<TKVXPopsEvaluator> Evaluator;
};

TEST(KVXPopsEvaluator, OnlyHostAndPortNamesAreAccepted) {
  for (const std::string name : {"a", "pop-1.example.com", "pop:443", "[::1]", "[::1]:8443"})
    EXPECT_TRUE(TKVXPopsEvaluator::IsAcceptablePopName(name)) << name;
  for (const std::string name :
       {"",         "a/b",   "a?b",     "a#b",   "u@h",  "a\\b", "a b",  "a\tb",
        "h:",       "h:0",   "h:65536", "h:12a", ":443", "[]",   "[::1", "[::1]x",
        "h:123456", "[[:2]", "[8]",     "[::g]", "a]b",  "a[b:1"})
    EXPECT_FALSE(TKVXPopsEvaluator::IsAcceptablePopName(name)) << name;
  // 253 characters pass, 254 do not.
  EXPECT_TRUE(TKVXPopsEvaluator::IsAcceptablePopName(std::string(253, 'h')));
  EXPECT_FALSE(TKVXPopsEvaluator::IsAcceptablePopName(std::string(254, 'h')));
}

TEST_F(KVXPopsEvaluatorTsan, EvaluationsByTheServersList) {
  const struct {
    const char* Name;
    std::vector<std::string> List;
    std::map<std::string, TPopScript> Scripts;
    const char* Evaluated;  // the info line's names
    std::string PreferredBeforePing;
    bool Pinged;
    std::map<std::string, int32_t> Report;
    std::vector<std::string> PreferredAfter;  // any of them
  } cases[] = {
      {"case variants sort and dedupe",
       {"b", "a", "A"},
       {{"a", {30}}, {"b", {20}}},
       "a, b",
       "a",
       true,
       {{"a", 30}, {"b", 20}},
       {"b"}},
      {"one of three late",
       {"p3", "p1", "p2"},
       {{"p1", {40}}, {"p2", {15}}, {"p3", {5, false, true}}},
       "p1, p2, p3",
       "p1",
       true,
       {{"p1", 40}, {"p2", 15}},
       {"p2"}},
      {"none answers",
       {"y", "x"},
       {{"x", {1, true}}, {"y", {1, true}}},
       "x, y",
       "x",
       true,
       {},
       {"x"}},
      {"equal times",
       {"e1", "e2"},
       {{"e1", {25}}, {"e2", {25}}},
       "e1, e2",
       "e1",
       true,
       {{"e1", 25}, {"e2", 25}},
       {"e1", "e2"}},
      {"names that could move the request are dropped",
       {"ok", "evil.example/x?", "u@evil", "sp ace", "", std::string(254, 'h'), "ok2:8443"},
       {{"ok", {9}}, {"ok2:8443", {8}}},
       "ok, ok2:8443",
       "ok",
       true,
       {{"ok", 9}, {"ok2:8443", 8}},
       {"ok2:8443"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh evaluator and call list, so answer indexes and LastReport see only
    // this case.
    EndEvaluator();
    Operations->Calls.clear();
    // Replaced while no download runs, since the previous evaluator has ended.
    Downloads.Scripts = c.Scripts;
    MakeEvaluator();
    Evaluate(c.List);
    EXPECT_TRUE(Log.Log->Contains(std::string("I PopsEvaluator: evaluate Pops: ") + c.Evaluated));
    EXPECT_EQ(Evaluator->GetPreferredPop(), c.PreferredBeforePing);
    // Not complete until the report is sent and answered.
    EXPECT_FALSE(Completed());
    ASSERT_TRUE(Tick());
    EXPECT_EQ(LastReport(), c.Report);
    EXPECT_NE(
        std::find(c.PreferredAfter.begin(), c.PreferredAfter.end(), Evaluator->GetPreferredPop()),
        c.PreferredAfter.end());
    for (const auto& [host, script] : c.Scripts) {
      if (script.Held || script.Fails) {
        EXPECT_TRUE(Log.Log->Contains("W PopsEvaluator " + host + " not reachable"));
      }
    }
    // One notification per evaluation, sent with the report.
    EXPECT_EQ(Observer->Count, 1);
    // Notified at the report; completed once the server answered it.
    EXPECT_FALSE(Completed());
    Operations->Answer(Operations->Calls.size() - 1, MakeKVX<TKVXWebServiceSuccess>());
    EXPECT_TRUE(Completed());
    // Held downloads are released so their threads end before the next case's EndEvaluator.
    for (const auto& [host, script] : c.Scripts)
      if (script.Held) Downloads.Release(host);
  }
}

TEST_F(KVXPopsEvaluatorTsan, ListsThatNeedNoPingAndAFailedListComplete) {
  // A single name is preferred at once with no ping, and the update completes.
  Evaluate({"only"});
  EXPECT_TRUE(Completed());
  EXPECT_EQ(Evaluator->GetPreferredPop(), "only");
  EXPECT_TRUE(Log.Log->Contains(
      "I PopsEvaluator: VMMS sent only one Pop (only), don't evaluate connectivity"));
  EXPECT_TRUE(Retriever->Asked.empty());  // no ping

  Evaluate({});
  EXPECT_TRUE(Completed());
  // An empty list completes but keeps the earlier preferred name.
  EXPECT_EQ(Evaluator->GetPreferredPop(), "only");  // kept
  EXPECT_TRUE(Log.Log->Contains("W PopsEvaluator: VMMS sent an empty Pop list"));

  Evaluator->UpdatePops();
  EXPECT_FALSE(Completed());
  // A failed list call completes too.
  Operations->Answer(Operations->Calls.size() - 1,
                     MakeKVX<TKVXWebServiceErrorImpl>(EKVXException("server down")));
  EXPECT_TRUE(Completed());
  EXPECT_TRUE(
      Log.Log->Contains("W PopsEvaluator: webservice error when trying get Pop list from VMMS: "));
  // One notification for each of the three lists; no report is sent for any of them.
  EXPECT_EQ(Observer->Count, 3);
  EXPECT_EQ(Operations->Count("SetListPingableVCS"), 0u);
}

TEST_F(KVXPopsEvaluatorTsan, SecondUpdateDuringAnEvaluationReusesRunningPingers) {
  // a is held, so its pinger from the first list is still running when the second list arrives.
  Downloads.Scripts = {{"a", {50, false, true}}, {"b", {20}}, {"c", {30}}};
  Evaluate({"a", "b"});
  // The second list is answered at 1000 ms, inside the first timeout.
  Clock->Advance(1000);
  Evaluator->UpdatePops();
  // The second UpdatePops unlinked the first list call and started a new one, which is the last
  // call so far.
  const size_t firstReport = Operations->Calls.size();
  Operations->Answer(
      0, MakeKVX<TKVXStringDynArray>(std::vector<std::string>{"zz", "zy"}));  // unlinked
  EXPECT_FALSE(Log.Log->Contains("zz"));
  Operations->Answer(firstReport - 1,
                     MakeKVX<TKVXStringDynArray>(std::vector<std::string>{"a", "c"}));
  // The running evaluation is stopped; a's running pinger is kept, not pinged again.
  EXPECT_TRUE(Log.Log->Contains("D PopsEvaluator stop evaluation already started"));
  for (const auto& line : Log.Lines()) EXPECT_EQ(line.find("skip ping"), std::string::npos) << line;
  Downloads.Release("a");
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Log.Log->Contains("TKVXPopPinger a ping time ") &&
               Log.Log->Contains("TKVXPopPinger c ping time ");
      },
      std::chrono::seconds(60)));
  // The first timer is gone: 2500 ms after the first list, nothing is reported.
  Clock->Advance(1500);
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(60)));
  testing::DrainMainLoop();
  EXPECT_EQ(Operations->Count("SetListPingableVCS"), 0u);
  // 3500 is 2500 after the second list, so the report goes out now.
  Clock->Advance(1000);
  ASSERT_TRUE(PumpUntil([&] { return Operations->Count("SetListPingableVCS") == 1; },
                        std::chrono::seconds(60)));
  // a's pinger of the first list counts, pinged once; b, no longer listed, is not reported.
  EXPECT_EQ(LastReport(), (std::map<std::string, int32_t>{{"a", 50}, {"c", 30}}));
  // a was asked for once, b only on the first list and c on the second: three pings in all.
  EXPECT_EQ(Retriever->Asked,
            (std::vector<std::string>{"https://a/ping.html", "https://b/ping.html",
                                      "https://c/ping.html"}));
}

TEST_F(KVXPopsEvaluatorTsan, ReachablePopRules) {
  // A name never evaluated is returned as it is.
  EXPECT_EQ(Evaluator->GetReachablePop("m"), "m");  // never evaluated
  Downloads.Scripts = {{"a", {30}}, {"b", {10}}, {"m", {1, true}}};
  Evaluate({"a", "b", "m"});
  ASSERT_TRUE(Tick());
  // A reachable meeting POP is kept even though b is faster.
  EXPECT_EQ(Evaluator->GetReachablePop("a"), "a");
  EXPECT_TRUE(Log.Log->Contains("I PopsEvaluator: using meeting's Pop a"));
  // An unreachable one is replaced by the fastest reachable POP, b at 10 ms.
  EXPECT_EQ(Evaluator->GetReachablePop("m"), "b");
  EXPECT_TRUE(Log.Log->Contains(
      "I PopsEvaluator: meeting's Pop m not reachable, choose relay Pop b instead"));
  Downloads.Scripts = {{"x", {1, true}}, {"y", {1, true}}};
  Evaluate({"x", "y"});
  ASSERT_TRUE(Tick());
  // When no POP is reachable, the meeting's own is returned.
  EXPECT_EQ(Evaluator->GetReachablePop("m"), "m");  // nothing reachable
}

TEST_F(KVXPopsEvaluatorTsan, WaitersAreReleasedTogetherAndLaterWaitsReturnAtOnce) {
  // The list call is started before the waiters, which block until it is answered.
  Evaluator->UpdatePops();
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (Evaluator->WaitForUpdatePopsCompletion(60000)) ++released;
    });
  EXPECT_EQ(released, 0);
  // A single POP completes without a ping, releasing all three waiters at once.
  Operations->Answer(0, MakeKVX<TKVXStringDynArray>(std::vector<std::string>{"one"}));
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released, 3);
  // Once complete, a later wait returns at once.
  std::thread([&] { Evaluator->WaitForUpdatePopsCompletion(); }).join();
  // A wait on the main thread raises EAbort and logs.
  EXPECT_THROW(Evaluator->WaitForUpdatePopsCompletion(0), EAbort);
  EXPECT_TRUE(Log.Log->Contains(
      "TKVXPopsEvaluator.WaitForUpdatePopsCompletion event is set in main thread!"));
}

TEST_F(KVXPopsEvaluatorTsan, PingerPingsOnceAndFinalizeEndsAHeldPing) {
  Downloads.Scripts = {{"held", {5, false, true}}};
  auto pinger = NewPopPinger("https://held/ping.html", [this] {
    return TKVXPtr<IKVXHTTPDownloader>(MakeKVX<TScriptedDownloader>(Downloads));
  });
  // A new pinger has not started and has no time, -1.
  EXPECT_EQ(pinger->GetPingState(), TKVXPingState::psNotStarted);
  EXPECT_EQ(pinger->GetPingTimeMs(), -1);
  pinger->PingPop();
  // A second ping while one runs is logged and skipped.
  pinger->PingPop();
  EXPECT_TRUE(Log.Log->Contains("W TKVXPopPinger.PingPop held already started, skip ping"));
  EXPECT_EQ(pinger->GetPingState(), TKVXPingState::psRunning);
  // The aborted download throws, and the pinger stays in the running state.
  pinger->AbortPing();
  EXPECT_EQ(pinger->GetPingState(), TKVXPingState::psRunning);  // a failed ping stays running
  EXPECT_TRUE(Log.Log->Contains("D TKVXPingingThread.Execute: aborted"));
  pinger = nullptr;
  // The pinger's destruction is logged only once the main loop has been drained.
  testing::DrainMainLoop();
  EXPECT_TRUE(Log.Log->Contains("D TKVXPopPinger.Destroy held"));

  // Finalize during an evaluation: the held ping's thread ends, no report goes out.
  Downloads.Scripts = {{"a", {5, false, true}}, {"b", {6}}};
  Evaluate({"a", "b"});
  Evaluator->Finalize();
  // Three downloads have ended: the aborted one above, b, and the held a that Finalize aborts;
  // Finalize returns only after they end.
  EXPECT_EQ(Downloads.EndedCount(), 3);
  // Two timeouts pass, yet a finalized evaluator sends no report.
  Clock->Advance(5000);
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(60)));
  testing::DrainMainLoop();
  EXPECT_EQ(Operations->Count("SetListPingableVCS"), 0u);
}

// Three TLS origins as POPs, pinged for real; one holds its answer past the evaluation.
TEST(KVXPopsEvaluatorPeerTest, HeldPopIsNotReachableAndItsLateAnswerChangesNothing) {
  const auto& pki = test::TestPKI();
  const std::string tls = ":" + pki.Loopback.Chain + ":" + pki.Loopback.Key;
  test::TKVXPythonPeer origin("http_origin.py", {"--listen", "p1:tls" + tls, "--listen",
                                                 "p2:tls" + tls, "--listen", "p3:tls" + tls});
  ASSERT_TRUE(origin.Ready());
  // The test root is trusted and earlier validated certificates are cleared, so each POP's
  // certificate is checked anew.
  SetTrustedRootsFile(pki.RootCert);
  GetValidatedCertCache()->Clear();
  testing::DrainMainLoop();
  test::TLogCapture log;
  auto clock = MakeKVX<TKVXManualClock>();
  auto scheduler = MakeKVX<TSchedulerThread>(clock);
  SetSchedulerThread(scheduler);
  auto connectInfos = NewConnectInfos();
  connectInfos->SetVMMSAddress("https://vmms.test/");
  auto operations = MakeKVX<TFakeOperationList>();
  // No downloader factory is given, so the pings are real HTTPS requests to the origins.
  auto evaluator = MakeKVX<TKVXPopsEvaluator>(connectInfos, MakeKVX<TNoProxyRetriever>(),
                                              operations, MakeKVX<TFakeServerService>());
  auto pop = [&](const char* AName) { return "127.0.0.1:" + std::to_string(origin.Port(AName)); };
  // p2 holds its answers before the list arrives, so its ping outlasts the timeout.
  origin.WriteLine("hold p2");
  ASSERT_TRUE(origin.Next("DONE "));
  evaluator->UpdatePops();
  operations->Answer(
      0, MakeKVX<TKVXStringDynArray>(std::vector<std::string>{pop("p1"), pop("p2"), pop("p3")}));
  const auto pinged = [&](const std::string& APop) {
    // A POP counts as pinged when its ping line, with the connect time and the welcome page found,
    // is logged.
    return log.Log->Contains("I 🏓 " + APop + "   [Connect: ") &&
           log.Log->Contains("[WELCOME: True]");
  };
  ASSERT_TRUE(
      PumpUntil([&] { return pinged(pop("p1")) && pinged(pop("p3")); }, std::chrono::seconds(60)));
  clock->Advance(TKVXPopsEvaluator::CPopsPingerTimeoutMs);
  ASSERT_TRUE(PumpUntil([&] { return operations->Count("SetListPingableVCS") == 1; },
                        std::chrono::seconds(60)));
  const auto report = operations->Calls.back().Payload;
  ASSERT_EQ(report->GetCount(), 2);
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) names.insert(Supports<IKVXPingableVCS>(report->Get(i))->GetName());
  EXPECT_EQ(names, (std::set<std::string>{pop("p1"), pop("p3")}));
  // The held p2 is left out of the report and logged as not reachable.
  EXPECT_TRUE(log.Log->Contains("W PopsEvaluator " + pop("p2") + " not reachable"));
  const std::string preferred = evaluator->GetPreferredPop();

  origin.WriteLine("release p2");
  ASSERT_TRUE(PumpUntil([&] { return pinged(pop("p2")); }, std::chrono::seconds(60)));
  // The late answer, then 10000 ms on the clock, send no second report and change no choice.
  clock->Advance(10000);
  ASSERT_TRUE(scheduler->WaitSettled(std::chrono::seconds(60)));
  testing::DrainMainLoop();
  EXPECT_EQ(operations->Count("SetListPingableVCS"), 1u);
  EXPECT_EQ(evaluator->GetPreferredPop(), preferred);
  // p2 still counts as unreachable, so the preferred POP is returned in its place.
  EXPECT_EQ(evaluator->GetReachablePop(pop("p2")), preferred);
  // The evaluator is finalized and released, and the main loop drained, before its scheduler is
  // removed.
  evaluator->Finalize();
  evaluator = nullptr;
  testing::DrainMainLoop();
  SetSchedulerThread(nullptr);
}

}  // namespace
}  // namespace kvx
