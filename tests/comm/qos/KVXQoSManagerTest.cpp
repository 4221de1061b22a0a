/*
 * Checks the QoS manager built by the factory. It measures outgoing and incoming comm messages per
 * priority. Once the site ID is set it creates an endpoint, and on each 100 ms tick it sends the
 * peer a 21-byte report and a one-byte P message and passes upload and download analyses to its
 * listeners. The fixture drives everything from a manual clock and a recording endpoint factory,
 * injecting the peer's messages through the recorded receiver. Cases cover the sequence-number
 * check against the peer, late reports, and refusing reports from the wrong sender, of the wrong
 * size or with an unknown state.
 */
#include "comm/qos/KVXQoSManagerFactory.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "CommTestDoubles.h"
#include "KVXQoSTestDoubles.h"
#include "KVXTestLogCapture.h"
#include "comm/qos/KVXBandwidthManager.h"
#include "foundation/reports/KVXException.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {
namespace {

using test::MsgFrom;
using test::TRecordingEndPointFactory;

// Collects every analysis under a lock, since results arrive on the scheduler thread while the
// test reads them on its own; Take hands them over and empties the store.
class TRecordingQoSAware : public TKVXInterfacedObject, public virtual IKVXQoSAware {
 public:
  struct TResult {
    TKVXNetworkFlowAnalysis Upload, Download;
    int32_t CurrentUpload, CurrentDownload;
  };
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override {
    std::lock_guard lock(FLock);
    FResults.push_back({AUpload, ADownload, ACurrentUpload, ACurrentDownload});
  }
  std::vector<TResult> Take() {
    std::lock_guard lock(FLock);
    return std::exchange(FResults, {});
  }

 private:
  std::mutex FLock;
  std::vector<TResult> FResults;
};

// A comm message of ALength bytes: marker, sequence number, then filler (the monitor reads no
// further).
std::vector<uint8_t> Packet(char AMarker, uint32_t ASequenceNumber, size_t ALength) {
  std::vector<uint8_t> p(ALength, 0x55);
  p[0] = uint8_t(AMarker);
  // Writes the sequence number little-endian into bytes 1 to 4, stopping at the end of a shorter
  // packet: with ALength 3 only two of its bytes fit.
  for (size_t i = 0; i < 4 && 1 + i < ALength; ++i) p[1 + i] = uint8_t(ASequenceNumber >> (8 * i));
  return p;
}

// The lines that contain APart (the scheduler writes lines of its own).
std::vector<std::string> LinesWith(test::TLogCapture& ALog, const std::string& APart) {
  std::vector<std::string> found;
  for (const auto& line : ALog.Lines())
    if (line.find(APart) != std::string::npos) found.push_back(line);
  return found;
}

// The report as a string, the payload form the receiver takes.
std::string ReportBytes(const TKVXUpDownNetworkFlowsInfo& AInfo) {
  const auto bytes = AInfo.ToBytes();
  return std::string(bytes.begin(), bytes.end());
}

// Fills only the peer's high-priority download (received rate and last sequence number) and its
// upload analysis; the normal-priority download stays default.
TKVXUpDownNetworkFlowsInfo Report(uint32_t AMax, TNetworkState AState, uint32_t AHighSeq = 0,
                                  int32_t AHighReceived = 0) {
  TKVXUpDownNetworkFlowsInfo info;
  info.DownloadHigh = {AHighReceived, AHighSeq};
  info.Upload = {AMax, AState};
  return info;
}

// A manager from the factory, on a scheduler whose clock moves only when a test says so: each
// Tick is one 100 ms cadence of the exchanger and then the manager.
struct QoSManager : ::testing::Test {
  // The exchanger's object id is the site plus 1000, so site 7 gives 1007.
  static constexpr int32_t CSite = 7;
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>(1000);
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  TKVXPtr<TRecordingEndPointFactory> EndPoints = MakeKVX<TRecordingEndPointFactory>();
  TKVXPtr<TRecordingQoSAware> Listener = MakeKVX<TRecordingQoSAware>();
  TKVXPtr<TKVXQoSManagerFactory> Factory;
  TKVXPtr<IKVXNetworkMonitor> Monitor;

  // Builds a fresh factory and monitor for the given side and adds the listener through the
  // monitor's listener-list interface.
  void Make(bool AServerSide) {
    Factory = MakeKVX<TKVXQoSManagerFactory>(Scheduler);
    Monitor = Factory->CreateQoSManager(EndPoints, AServerSide, "alice");
    Supports<IKVXQoSAwareList>(Monitor)->Add(TKVXPtr<IKVXQoSAware>(Listener));
  }
  void SetUp() override { Make(false); }
  // The monitor is finalized before it is released, and the scheduler is shut down last.
  void TearDown() override {
    FinalizeIntf(Monitor);
    Monitor = nullptr;
    Factory = nullptr;
    Scheduler->Shutdown();
  }
  // Each step moves the clock 100 ms and waits until the scheduler has run everything that came
  // due.
  void Tick(int ACount = 1) {
    for (int i = 0; i < ACount; ++i) {
      Clock->Advance(100);
      ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(10)));
    }
  }
  // A report as the peer's exchanger sends it.
  void PeerSends(const std::string& APayload, int32_t AObjId = CSite + 1000) {
    // Delivered as if from site 0, where the peer's exchanger is on the client side.
    EndPoints->Receiver->Receive(MsgFrom(MakeCommAddress(0, AObjId), APayload));
  }
};

TEST_F(QoSManager, NothingIsAnalysedOrSentBeforeTheSiteIdThenAReportAndPEachTick) {
  // A packet pushed before the site ID still counts: it shows up later as the 200 B/s upload.
  Monitor->HandlePushMsgInQueue(Packet('T', 1, 1000));
  Tick(2);
  // Two ticks without an ID create no endpoint and report nothing.
  EXPECT_EQ(EndPoints->Created, 0);
  EXPECT_TRUE(Listener->Take().empty());

  Monitor->SetID(CSite);
  EXPECT_EQ(Monitor->GetID(), CSite);
  ASSERT_EQ(EndPoints->Created, 1);
  EXPECT_EQ(EndPoints->EndPoint->GetCommAddress(), MakeCommAddress(CSite, 1007));
  EXPECT_EQ(EndPoints->ReceiverType, TKVXCommReceiverType::rtInThread);
  EXPECT_EQ(EndPoints->Priority, TKVXMsgPriority::mpHigh);
  // Setting the same ID again makes no second endpoint.
  Monitor->SetID(CSite);
  EXPECT_EQ(EndPoints->Created, 1);

  Tick();
  // Each tick sends the reliable report first, then the unreliable P message to the same address.
  const auto sent = EndPoints->EndPoint->TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Target, MakeCommAddress(0, 1007));
  EXPECT_TRUE(sent[0].Reliable);
  EXPECT_EQ(sent[0].Priority, TKVXMsgPriority::mpNormal);
  // No download yet; the upload is unlimited before any congestion, reported at 80 %.
  const std::string expected = {0, 0, 0, 0, 0, 0,          0,          0,    0,    0, 0,
                                0, 0, 0, 0, 0, char(0x65), char(0x66), 0x66, 0x66, 0};
  EXPECT_EQ(sent[0].Payload, expected);
  EXPECT_EQ(sent[1].Payload, "P");
  EXPECT_FALSE(sent[1].Reliable);
  EXPECT_EQ(sent[1].Priority, TKVXMsgPriority::mpNormal);
  EXPECT_EQ(sent[1].Target, sent[0].Target);

  const auto results = Listener->Take();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Upload.Max, 1717986917u);
  EXPECT_EQ(results[0].Upload.State, nsOptimal);
  EXPECT_EQ(results[0].CurrentUpload, 200);  // 1000 B over the 5000 ms window
  EXPECT_EQ(results[0].Download.State, nsOptimal);
}

TEST_F(QoSManager, ServerSideListensOnSiteZeroAndSendsToTheOwnersSite) {
  // TearDown is run by hand to rebuild the fixture for the server side; the framework runs it
  // again at the end on the new objects.
  TearDown();
  Scheduler = MakeKVX<TSchedulerThread>(Clock);
  EndPoints = MakeKVX<TRecordingEndPointFactory>();
  Make(true);
  // On the server the endpoint sits on site 0 and the target is the owner's site, the reverse of
  // the client.
  Monitor->SetID(42);
  EXPECT_EQ(EndPoints->EndPoint->GetCommAddress(), MakeCommAddress(0, 1042));
  Tick();
  const auto sent = EndPoints->EndPoint->TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Target, MakeCommAddress(42, 1042));
}

TEST_F(QoSManager, MeasuresEachPriorityAndIgnoresOtherPackets) {
  test::TLogCapture log;
  Monitor->SetID(CSite);
  // Rates are bytes over the 5 s window: 2000 B high gives 400 B/s and 3000 B normal gives 600,
  // while the X packet is ignored whatever its size.
  Monitor->HandleReceiveMsg(Packet('T', 11, 2000));   // high
  Monitor->HandleReceiveMsg(Packet('r', 21, 3000));   // normal
  Monitor->HandleReceiveMsg(Packet('X', 99, 50000));  // not a comm message
  Monitor->HandleReceiveMsg(Packet('I', 0, 3));       // too short for its sequence number
  // The 500 B upload gives 100 B/s, and the download total is 400 + 600 = 1000.
  Monitor->HandlePushMsgInQueue(Packet('f', 5, 500));
  Monitor->HandlePushMsgInQueue(Packet('I', 0, 4));
  Tick();
  const auto sent = EndPoints->EndPoint->TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  // Only the first 21 bytes are parsed, the size of one report.
  const auto report = TKVXUpDownNetworkFlowsInfo::FromBytes(
      std::span(reinterpret_cast<const uint8_t*>(sent[0].Payload.data()), 21));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->DownloadHigh.Bandwidth, 400);
  EXPECT_EQ(report->DownloadHigh.SequenceNumber, 11u);
  EXPECT_EQ(report->DownloadNormal.Bandwidth, 600);
  EXPECT_EQ(report->DownloadNormal.SequenceNumber, 21u);
  const auto results = Listener->Take();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].CurrentUpload, 100);
  EXPECT_EQ(results[0].CurrentDownload, 1000);

  // Both the 3-byte received packet and the 4-byte pushed one are too short: a sequence number
  // takes bytes 1 to 4, five bytes in all.
  EXPECT_EQ(LinesWith(log, "too short for a sequence number, len=").size(), 2u);
}

TEST_F(QoSManager, MeasuresFromSeveralThreadsInOneMillisecondAreAllCounted) {
  Monitor->SetID(CSite);
  // The clock stands still: every thread's measures after its first wait for the analysis.
  constexpr uint32_t CThreads = 4, CEach = 250;
  // Four threads push 250 packets of 100 B, each with its own sequence number: 100000 B in all, so
  // the expected upload is 100000 / 5 = 20000 B/s.
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < CThreads; ++t)
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < CEach; ++i)
        Monitor->HandlePushMsgInQueue(Packet('f', 1 + t + CThreads * i, 100));
    });
  for (auto& thread : threads) thread.join();
  Tick();
  const auto results = Listener->Take();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].CurrentUpload, int32_t(CThreads * CEach * 100 / 5));  // as 500 B read 100
}

TEST_F(QoSManager, CongestionReportedByThePeerLimitsTheUpload) {
  Monitor->SetID(CSite);
  // Ten 1000 B high-priority packets with sequence numbers 1 to 10.
  for (uint32_t s = 1; s <= 10; ++s) Monitor->HandlePushMsgInQueue(Packet('T', s, 1000));
  // Sent at 2000 B/s when message 10 left; the peer received it at 1000 B/s: 50 % behind.
  PeerSends(ReportBytes(Report(90000, nsOptimal, 10, 1000)));
  Tick();
  const auto results = Listener->Take();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Upload.State, nsBad);
  EXPECT_EQ(results[0].Upload.Max, 800u);  // 80 % of what the peer received
  // The peer's upload analysis becomes our download analysis.
  EXPECT_EQ(results[0].Download.Max, 90000u);
}

TEST_F(QoSManager, PeerClaimingMoreThanWasSentAbandonsTheTick) {
  test::TLogCapture log;
  Monitor->SetID(CSite);
  // The highest high-priority sequence number sent is 3, while the peer claims 5 received. The
  // analysis throws, so the tick sends nothing and informs no listener, and one warning is logged.
  Monitor->HandlePushMsgInQueue(Packet('T', 3, 100));
  PeerSends(ReportBytes(Report(1000, nsOptimal, 5)));
  Tick();
  EXPECT_TRUE(EndPoints->EndPoint->TakeSent().empty());
  EXPECT_TRUE(Listener->Take().empty());
  const auto warnings = LinesWith(log, "Exception during analyse");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "W Exception during analyse network of QoS 7: ID=7 --> Serious error in high "
            "priority msg measure LocalUp:3 RemoteDown:5");

  // Once the sequence numbers agree the next tick goes on.
  Monitor->HandlePushMsgInQueue(Packet('T', 5, 100));
  Tick();
  EXPECT_EQ(Listener->Take().size(), 1u);
}

TEST_F(QoSManager, LateReportsMakeTheDownloadBad) {
  Monitor->SetID(CSite);
  // 1500 + 500 B over the 5 s window is 400 B/s, the cap used once the peer is late.
  Monitor->HandleReceiveMsg(Packet('T', 1, 1500));
  Monitor->HandleReceiveMsg(Packet('r', 1, 500));  // 400 B/s downloaded in all
  Tick();                                          // our report carries it
  // The peer's report arrives right after the first tick; the Take drops the results so far.
  PeerSends(ReportBytes(Report(50000, nsOptimal)));
  Listener->Take();

  Tick(8);  // 800 ms without a report: not yet late
  auto results = Listener->Take();
  ASSERT_EQ(results.size(), 8u);
  EXPECT_EQ(results.back().Download.State, nsOptimal);
  EXPECT_EQ(results.back().Download.Max, 50000u);

  Tick(3);  // late: every tick degrades the last report, limited to what we download
  results = Listener->Take();
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) {
    EXPECT_EQ(r.Download.State, nsBad);
    EXPECT_EQ(r.Download.Max, 400u);
  }

  // The late report itself, and one 100 ms later (within 400 ms after the lateness), are
  // degraded; one 500 ms after the lateness is not.
  PeerSends(ReportBytes(Report(60000, nsMedium)));
  Tick();
  PeerSends(ReportBytes(Report(60000, nsMedium)));
  Tick();
  results = Listener->Take();
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    EXPECT_EQ(r.Download.State, nsBad);
    EXPECT_EQ(r.Download.Max, 400u);
  }
  Tick(3);
  PeerSends(ReportBytes(Report(60000, nsMedium)));
  Tick();
  results = Listener->Take();
  EXPECT_EQ(results.back().Download.State, nsMedium);
  EXPECT_EQ(results.back().Download.Max, 60000u);
}

TEST_F(QoSManager, RefusesReportsItCannotTrust) {
  test::TLogCapture log;
  Monitor->SetID(CSite);
  // A valid report with nsBad, which would change the download state if it were taken.
  auto bad = ReportBytes(Report(1, nsBad));
  // Another participant's site can address the exchanger too: only the server reports.
  for (const std::string& forged : {bad, std::string("P")})
    EndPoints->Receiver->Receive(MsgFrom(MakeCommAddress(9, CSite + 1000), forged));
  // From site 0 but object 1008: refused with a mismatch warning.
  PeerSends(bad, 1008);  // another object
  bad[20] = 3;           // no such state
  PeerSends(bad);
  PeerSends("P");
  // A payload that is neither a report nor the single P makes Receive throw. The message holds the
  // sender, the length and a hex dump of the payload.
  EXPECT_THROW(PeerSends("XYZ"), EKVXException);
  try {
    PeerSends(std::string(40, 'A'));
    ADD_FAILURE() << "a 40-byte payload was taken";
  } catch (const EKVXException& e) {
    EXPECT_STREQ(e.what(), "Unexpected msg from=0.1007 len=40 41414141414141414141414141414141");
  }
  Tick();
  const auto results = Listener->Take();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Download.State, nsOptimal);  // nothing taken
  // One warning per refusal: one for object 1008, two for the site-9 messages and one for state 3.
  EXPECT_EQ(LinesWith(log, "W oid 0.1008<>1007 self=").size(), 1u);
  EXPECT_EQ(
      LinesWith(log,
                "W TKVXCommNetworkInformationExchanger.Receive from 9.1007 dropped: not the peer")
          .size(),
      2u);
  EXPECT_EQ(LinesWith(log, "from=0.1007 unknown state 3").size(), 1u);
}

TEST_F(QoSManager, AnswersAsBandwidthManagerAndStopsAfterFinalize) {
  // The monitor also answers as a bandwidth manager, and a set upload maximum reads back
  // unchanged.
  const auto bandwidth = Supports<IKVXBandwidthManager>(Monitor);
  ASSERT_TRUE(bandwidth);
  bandwidth->SetMaxBw(TKVXBandwidthDirection::bwUpload, 1234);
  EXPECT_EQ(bandwidth->GetMaxBw(TKVXBandwidthDirection::bwUpload), 1234u);

  Monitor->SetID(CSite);
  const auto endPoint = EndPoints->EndPoint;
  // Finalizing the monitor finalizes its endpoint; later measures and ticks send nothing and
  // report nothing.
  FinalizeIntf(Monitor);
  EXPECT_TRUE(IsIntfFinalized(endPoint));
  Monitor->HandlePushMsgInQueue(Packet('T', 1, 100));
  Tick(2);
  EXPECT_TRUE(endPoint->TakeSent().empty());
  EXPECT_TRUE(Listener->Take().empty());
  Monitor = nullptr;
}

TEST(QoSManagerFactory, NeedsAnEndPointFactory) {
  const auto scheduler = MakeKVX<TSchedulerThread>(MakeKVX<TKVXManualClock>());
  {
    const auto factory = MakeKVX<TKVXQoSManagerFactory>(scheduler);
    // A null endpoint factory is refused with EAbort.
    EXPECT_THROW(factory->CreateQoSManager(nullptr, false, "x"), EAbort);  // "epf"
  }
  // The factory is released in the inner scope before the scheduler shuts down.
  scheduler->Shutdown();
}

}  // namespace
}  // namespace kvx
