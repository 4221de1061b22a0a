// The connected-user list and a communication listener against the fake meeting server's user
// and communication managers, over its loopback adapter: the server's calls come by the wire,
// users and group lists by content, and every call the client makes is checked as the server
// read it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "InMeetingTestDoubles.h"
#include "KVXLoopbackMeetingStack.h"
#include "KVXTestChild.h"
#include "KVXThreadsTestUtils.h"
#include "comm/KVXClientCommunicator.h"
#include "comm/network/KVXAsyncNetworkClientImpl.h"
#include "foundation/text/KVXResourceStrings.h"
#include "meeting/inmeeting/KVXConnectedUserListImpl.h"
#include "meeting/inmeeting/KVXGroupListImpl.h"
#include "meeting/inmeeting/KVXInMeetingRegistration.h"

namespace kvx {
namespace {

// The same id goes to the fake server as its meeting id and to the loopback stack, so both sides
// name one meeting.
constexpr const char* CPeerMeetingID = "fedcba9876543210@meet.example";
// The server is started with the same session id, SetUp waits until the stack's site id equals it,
// and each list is built with it as its local session.
constexpr int32_t CPeerLocal = 42;

// Only success is recorded; failure and inactivity are ignored, so a refused login shows up as the
// wait in SetUp running out after 60 seconds.
class TPeerAuthenticated : public TKVXInterfacedObject, public virtual IKVXCommConnectionCallBack {
 public:
  void AuthenticateSuccess() override { Success = true; }
  void AuthenticationFail(TKVXAuthErrCode) override {}
  void NetworkInactivityDetected() override {}
  bool Success = false;  // main thread
};

// The local communication manager's side: the kind and the group list of every change.
class TCommunicationRecorder : public TKVXRemotableObject,
                               public virtual IKVXCommunicationListener {
 public:
  // The listener's calls are queued to the main thread, which CommunicationChanged checks; they
  // are then delivered only while a test pumps the main loop.
  TCommunicationRecorder() { SetRemoteCallType(TKVXCommReceiverType::rtInMainThread); }
  void CommunicationChanged(TKVXMeetingKind AKind,
                            const TKVXPtr<IKVXGroupList>& AGroupList) override {
    EXPECT_TRUE(IsMainThread());
    // Kinds and Lists grow together, so the same index in both belongs to one call, and tests wait
    // on the size of Lists.
    Kinds.push_back(AKind);
    Lists.push_back(AGroupList);
  }
  std::vector<TKVXMeetingKind> Kinds;
  std::vector<TKVXPtr<IKVXGroupList>> Lists;
};

struct InMeetingPeerTest : ::testing::Test {
  // Registration comes first so that users and group lists received as content can be rebuilt by
  // name; the destructor removes the string and notification hooks it installs here.
  InMeetingPeerTest() {
    RegisterInMeetingUnits();
    SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
    SetVisualNotification(Shown);
  }
  ~InMeetingPeerTest() override {
    SetVisualNotification(nullptr);
    SetGlobalLangUIHook(nullptr);
  }

  void SetUp() override {
    // The fake server is told the meeting id, session 42 and a login answer whose rights value is
    // read back later through GetMyRights; a result that is not positive fails the test.
    ASSERT_GT(Peer.StartPeer({"/usr/bin/python3", "-B",
                              std::string(KVX_TEST_SOURCE_DIR) + "/peers/fake_meeting_server.py",
                              "--meeting-id", CPeerMeetingID, "--session-id", "42", "--answer",
                              "success:0x13"}),
              0);
    Stack = MakeKVX<test::TLoopbackMeetingStack>(Scheduler, CPeerMeetingID);
    Callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(Stack);
    // The network connects to the peer's own port; the site id must be known before
    // Framework->Connect logs in.
    Stack->Network->Connect("127.0.0.1", NewProperties().Put("port", Peer.Port()).Properties(),
                            Callback);
    ASSERT_TRUE(
        testing::WaitFor([&] { return Stack->SiteID == CPeerLocal; }, std::chrono::seconds(60)));
    const auto connection = MakeKVX<TPeerAuthenticated>();
    Stack->Framework->Connect("zoe@example.com", "secret", connection, false, "Zo\xC3\xA9 Smith");
    ASSERT_TRUE(testing::PumpUntil([&] { return connection->Success; }, std::chrono::seconds(60)));
  }
  // Network and framework stop before the main loop is drained, so calls they queued still run;
  // the scheduler shuts down only after that drain.
  void TearDown() override {
    Stack->Network->Disconnect();
    Stack->Framework->Finalize();
    Stack->Network->Finalize();
    Callback = nullptr;
    testing::DrainMainLoop();
    Scheduler->Shutdown();
    EXPECT_EQ(Stack->NotComm, 0);
  }

  // The peer's next record of AOp (event "call" unless told), running the main loop meanwhile;
  // the peer's own decoding errors fail the test.
  nlohmann::json Next(const std::string& AOp, const std::string& AEvent = "call") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each record read but not matching AOp and AEvent is consumed and lost, so a test must ask
    // for records in the order the server writes them. While no line is waiting, the main loop
    // runs, so client calls queued to the main thread can reach the wire.
    while (std::chrono::steady_clock::now() < end) {
      const auto line = Peer.ReadLine(std::chrono::milliseconds(10));
      if (!line) {
        testing::MainLoop()->WaitAndProcess(std::chrono::milliseconds(5));
        continue;
      }
      // Output lines that are not JSON objects are skipped.
      if (line->empty() || (*line)[0] != '{') continue;
      const auto event = nlohmann::json::parse(*line);
      EXPECT_NE(event["event"], "error") << *line;
      if (event["event"] == AEvent && event.value("op", "") == AOp) return event;
    }
    ADD_FAILURE() << "no " << AEvent << " " << AOp;
    // On timeout the empty JSON makes any field lookup yield null, so the caller's checks fail as
    // well.
    return {};
  }
  bool Pump(const std::function<bool()>& ACond) {
    return testing::PumpUntil(ACond, std::chrono::seconds(60));
  }
  // A list following the server, with its listeners attached before any call can come back.
  TKVXPtr<TKVXConnectedUserList> NewList() {
    const auto list = MakeKVX<TKVXConnectedUserList>(
        CPeerLocal, Stack->Framework->GetCommUserManager(), Scheduler, std::string("example.com"));
    // The change listener and the recording call factory are attached before the list is returned,
    // so no early event goes unrecorded.
    list->RegisterChangeListener(Changes);
    list->SetModerateDisplayerCallFactory(MakeKVX<test::TRecordingTaskFactory>());
    return list;
  }

  testing::TLogCapture Log;
  test::TTestPeer Peer;
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>();
  TKVXPtr<test::TLoopbackMeetingStack> Stack;
  TKVXPtr<TKVXAsyncNetworkClientCallBack> Callback;
  TKVXPtr<test::TRecordingNotification> Shown = MakeKVX<test::TRecordingNotification>();
  TKVXPtr<test::TRecordingChangeListener> Changes = MakeKVX<test::TRecordingChangeListener>();
};

TEST_F(InMeetingPeerTest, TheListFollowsTheServersUserManager) {
  auto list = NewList();
  // The registration's source starts with the local session id and a dot; the listener id is kept
  // to match the unregistration at the end.
  const auto registered = Next("RegisterListener");
  EXPECT_EQ(registered["source"].get<std::string>().rfind("42.", 0), 0u);
  const std::string listener = registered["listener"];
  // The late user is the last one the server adds, so once it is connected every earlier change
  // has been recorded.
  ASSERT_TRUE(Pump([&] { return list->IsUserConnected("Late Comer"); }));
  EXPECT_EQ(Changes->Events,
            (std::vector<std::string>{"+42 Zo\xC3\xA9 Smith local", "+43 Bob Martin",
                                      "+44 Paris Room", "-44", "+45 Late Comer"}));
  // This is the rights value the server was told to answer with in SetUp.
  EXPECT_EQ(list->GetMyRights(), 0x13);
  EXPECT_EQ(list->FindUserBySessionID(43)->GetRights(), 0x0C);  // after UserChanged
  // The damaged user was refused with its length and first bytes, and nothing else was lost.
  EXPECT_TRUE(Log.Log->Contains(
      "IKVXCommUser length 2147483647 past the end at 8 (len=9 63000000FFFFFF7F78)"));
  // Bob asked for the share right, and the local user may moderate.
  ASSERT_TRUE(Pump([&] { return !Shown->Shown.empty(); }));
  ASSERT_EQ(Shown->Shown.size(), 1u);
  EXPECT_EQ(Shown->Shown[0].Message, "Bob Martin wants the right to share");

  // The rights travel as one byte: the server reads them back as the hex text of that byte.
  ASSERT_TRUE(list->GiveRights(Supports<IKVXAttendee>(list->FindUserBySessionID(43)), 0x8E));
  const auto given = Next("GiveRights");
  EXPECT_EQ(given["src"], CPeerLocal);
  EXPECT_EQ(given["dst"], 43);
  EXPECT_EQ(given["content"], "8e");
  // The new rights show in the list only once the server sends the change back.
  ASSERT_TRUE(Pump([&] { return list->FindUserBySessionID(43)->GetRights() == 0x8E; }));

  list->AskRight(TKVXInMeetingRight::crCanSendVideo);
  // The right goes on the wire as its number in the enum, 3 here.
  const auto asked = Next("AskRight");
  EXPECT_EQ(asked["user"], CPeerLocal);
  EXPECT_EQ(asked["right"], 3);

  // Dropping the last reference to the list makes it unregister the listener it registered.
  list = nullptr;
  EXPECT_EQ(Next("UnregisterListener")["listener"], listener);
}

TEST_F(InMeetingPeerTest, DisconnectionsGoByTheWireAndComeBack) {
  const auto list = NewList();
  const auto bus = NewBus();
  const auto lines = MakeKVX<test::TIntegerBusRecorder>();
  // The recorder is subscribed to the imminent disconnection channel before the bus is given to
  // the list.
  bus->Subscribe(lines, CImminentDisconnectionChannel, false);
  list->SetBus(bus);
  ASSERT_TRUE(Pump([&] { return list->IsUserConnected("Late Comer"); }));

  // One call makes two server records, the announcement before the forced disconnection; Next
  // would lose the first if they were asked for the other way round.
  list->DisconnectAttendee(45);
  EXPECT_EQ(Next("ImminentDisconnection")["user"], 45);
  const auto forced = Next("ForceUserDisconnection");
  EXPECT_EQ(forced["src"], CPeerLocal);
  EXPECT_EQ(forced["dst"], 45);
  // The user leaves the list only when the server reports the disconnection back.
  ASSERT_TRUE(Pump([&] { return !list->FindUserBySessionID(45); }));
  EXPECT_EQ(Changes->Events.back(), "-45");

  // A moderator elsewhere announces this user's own removal.
  list->GetCommUserManager()->ImminentDisconnection(CPeerLocal);
  // The announcement for the local session reaches the bus as one line.
  ASSERT_TRUE(Pump([&] { return !lines->Lines.empty(); }));
  EXPECT_EQ(lines->Lines, std::vector<std::string>{"CommUserManager.ImminentDisconnection 1337"});
  bus->UnSubscribe(lines);
}

TEST_F(InMeetingPeerTest, GroupListsArriveByContent) {
  const auto manager =
      Stack->Framework->GetProxyClientFactory()->CreateProxyClientOf<IKVXCommunicationManager>(
          MakeCommAddress(0, 119), TKVXMsgPriority::mpHigh);
  ASSERT_TRUE(manager);
  const auto recorder = MakeKVX<TCommunicationRecorder>();
  // Registering goes out to the server, which answers with a first change carrying its group list.
  manager->RegisterListener(recorder);
  const std::string listener = Next("RegisterListener")["listener"];
  ASSERT_TRUE(Pump([&] { return recorder->Lists.size() == 1; }));
  EXPECT_EQ(recorder->Kinds[0], TKVXMeetingKind::cMkVideoPresence);
  auto groups = recorder->Lists[0];
  // The new list's own empty group 0, then the server's two groups.
  EXPECT_EQ(groups->Count(), 3);
  EXPECT_EQ(groups->GetGroupById(0)->Count(), 0);
  EXPECT_EQ(groups->GetGroupBySession(43)->GetGroupId(), 0);
  EXPECT_EQ(groups->GetGroupBySession(44)->GetGroupId(), 1);

  // The server puts the two sessions in a new group; the change comes back with a second list.
  manager->EnterInComm(CPeerLocal, 45);
  const auto entered = Next("EnterInComm");
  EXPECT_EQ(entered["first"], CPeerLocal);
  EXPECT_EQ(entered["second"], 45);
  ASSERT_TRUE(Pump([&] { return recorder->Lists.size() == 2; }));
  groups = recorder->Lists[1];
  EXPECT_EQ(groups->GetGroupBySession(45)->GetGroupId(), 2);
  EXPECT_FALSE(groups->GetGroupBySession(44));  // its group was left with it alone
  // Three groups of 8 bytes each (id and member count) and three members of 4 bytes, after the
  // 4-byte group count: 40 bytes.
  EXPECT_EQ(dynamic_cast<TKVXGroupList&>(*groups).Serialize().size(), 4u + 3 * 8 + 3 * 4);

  // The kind goes on the wire as its number, 2 for a webinar.
  manager->SwitchMeetingKind(TKVXMeetingKind::cMkWebinar);
  EXPECT_EQ(Next("SwitchMeetingKind")["kind"], 2);
  manager->OutOfAllComm(45);
  EXPECT_EQ(Next("OutOfAllComm")["session"], 45);
  manager->NeedUpdate(recorder);
  EXPECT_EQ(Next("NeedUpdate")["listener"], listener);
  // After the switch, the removal and the update request, five changes have arrived in all; the
  // last one carries the new kind.
  ASSERT_TRUE(Pump([&] { return recorder->Lists.size() == 5; }));
  EXPECT_EQ(recorder->Kinds[4], TKVXMeetingKind::cMkWebinar);
  EXPECT_FALSE(recorder->Lists[4]->GetGroupBySession(45));
  manager->UnregisterListener(recorder);
  EXPECT_EQ(Next("UnregisterListener")["listener"], listener);
}

}  // namespace
}  // namespace kvx
