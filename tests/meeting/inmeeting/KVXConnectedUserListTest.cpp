/*
 * Tests the connected user list. The list registers a listener with the server's user manager on
 * creation and unregisters it when freed. It keeps the users that arrive through that listener and
 * tells change listeners and rights listeners about arrivals, departures and rights changes. A
 * recording user manager stands in for the server proxy, so tests drive the list by calling the
 * registered listener and check the requests sent back as recorded lines. A manual clock drives
 * the scheduler that runs the delayed forced disconnection, and a recording notification captures
 * what would be shown to the user.
 */
#include "meeting/inmeeting/KVXConnectedUserListImpl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "InMeetingTestDoubles.h"
#include "KVXTestTempDir.h"
#include "KVXThreadsTestUtils.h"
#include "comm/KVXClientCommunicator.h"
#include "foundation/text/KVXResourceStrings.h"
#include "meeting/inmeeting/KVXCommUserImpl.h"

namespace kvx {
namespace {

// Session id of the local user for every list built here; its events read "42=…" and "+42 …
// local".
constexpr int32_t CLocal = 42;
// Single-bit rights masks; combinations show up as sums in recorded events, e.g. CTalk | CVideo as
// 12.
constexpr TKVXInMeetingRights CModerate = 0x01, CShare = 0x02, CTalk = 0x04, CVideo = 0x08;

// The server's user manager as the list sees its proxy: every call recorded as a line.
class TRecordingUserManager : public TKVXWeakInterfacedObject, public virtual IKVXCommUserManager {
 public:
  void RegisterListener(const TKVXPtr<IKVXCommUserManagerListener>& AListener) override {
    Calls.push_back("RegisterListener");
    // Kept so Wire() can call into the list the way the server would.
    Listener = AListener;
  }
  void UnregisterListener(const TKVXPtr<IKVXCommUserManagerListener>& AListener) override {
    // Tells unregistering the stored listener apart from unregistering any other object.
    Calls.push_back(AListener == Listener ? "UnregisterListener" : "UnregisterListener other");
  }
  void AskRight(int32_t ASource, TKVXInMeetingRight ARight) override {
    Calls.push_back("AskRight " + std::to_string(ASource) + " " + std::to_string(int(ARight)));
  }
  void GiveRights(int32_t ASource, int32_t ADest,
                  const TKVXPtr<IKVXInMeetingRights>& ARights) override {
    // The rights object is recorded as its integer value, so "GiveRights 42 7 130" shows what was
    // sent unchanged.
    Calls.push_back("GiveRights " + std::to_string(ASource) + " " + std::to_string(ADest) + " " +
                    std::to_string(ARights->GetRights()));
  }
  void ImminentDisconnection(int32_t AUser) override {
    Calls.push_back("ImminentDisconnection " + std::to_string(AUser));
  }
  void ImminentDisconnectionForAll() override { Calls.push_back("ImminentDisconnectionForAll"); }
  void ForceUserDisconnection(int32_t ASource, int32_t ADest) override {
    Calls.push_back("ForceUserDisconnection " + std::to_string(ASource) + " " +
                    std::to_string(ADest));
  }

  std::vector<std::string> Calls;
  // What the server would call back: the list's published listener.
  TKVXPtr<IKVXCommUserManagerListener> Listener;
};

class TRecordingRightsListener : public TKVXInterfacedObject,
                                 public virtual IKVXInMeetingRightsChangeAware {
 public:
  void OnRightsChange(const TKVXPtr<IKVXAttendee>& AAttendee) override {
    // Records session id and rights as integers, e.g. "7=4" for Bob holding CTalk.
    Events.push_back(std::to_string(AAttendee->GetSessionID()) + "=" +
                     std::to_string(AAttendee->GetRights()));
  }
  std::vector<std::string> Events;
};

TKVXPtr<IKVXCommUser> ListUser(int32_t ASession, const std::string& ANick,
                               TKVXInMeetingRights ARights = 0, const std::string& ALogin = "") {
  return MakeKVX<TKVXCommUser>(ASession, ALogin.empty() ? ANick + "@example.com" : ALogin, ARights,
                               0, ANick);
}

struct ConnectedUserList : ::testing::Test {
  // Global hooks for notifications and strings, cleared again in the destructor.
  ConnectedUserList() {
    SetVisualNotification(Notification);
    SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
  }
  ~ConnectedUserList() override {
    // The list is freed first, while the server and scheduler still exist, so its unregister call
    // and scheduled work find them; then the scheduler stops and queued main-loop work is drained.
    List = nullptr;
    SetVisualNotification(nullptr);
    SetGlobalLangUIHook(nullptr);
    Scheduler->Shutdown();
    testing::DrainMainLoop();
  }
  // The gateway domain is what IsSpecialGatewayUser matches logins against.
  TKVXPtr<TKVXConnectedUserList> NewList(const std::string& AGatewayDomain = "example.com") {
    return MakeKVX<TKVXConnectedUserList>(CLocal, Server, Scheduler, AGatewayDomain);
  }
  // The server's side: calls come through the listener the list registered.
  IKVXCommUserManagerListener& Wire() { return *Server->Listener; }

  testing::TLogCapture Log;
  TKVXPtr<TRecordingUserManager> Server = MakeKVX<TRecordingUserManager>();
  TKVXPtr<test::TRecordingNotification> Notification = MakeKVX<test::TRecordingNotification>();
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  // Declared last so Server, Clock and Scheduler are already built when NewList uses them.
  TKVXPtr<TKVXConnectedUserList> List = NewList();
};

TEST_F(ConnectedUserList, RegistersAtCreationAndUnregistersTheSameListenerAtTheEnd) {
  EXPECT_EQ(Server->Calls, std::vector<std::string>{"RegisterListener"});
  ASSERT_TRUE(Server->Listener);
  EXPECT_TRUE(Supports<IKVXRemotableObject>(Server->Listener));
  // Server calls reaching the listener are delivered on the main thread.
  EXPECT_EQ(Supports<IKVXRemotableObject>(Server->Listener)->RemoteCallType(),
            TKVXCommReceiverType::rtInMainThread);
  EXPECT_EQ(List->GetCommUserManager(), Server);
  EXPECT_EQ(List->GetMyID(), CLocal);
  List = nullptr;
  // Freeing the list unregisters the same listener it registered.
  EXPECT_EQ(Server->Calls.back(), "UnregisterListener");
  // Gone with the list: a late server call finds nobody and changes nothing.
  Wire().NewUser(ListUser(7, "Bob"));
  // A null user manager is refused with EAbort.
  EXPECT_THROW(MakeKVX<TKVXConnectedUserList>(CLocal, nullptr), EAbort);
}

TEST_F(ConnectedUserList, ArrivalsAndDeparturesReachListenersOnceInOrder) {
  const auto early = MakeKVX<test::TRecordingChangeListener>();
  List->RegisterChangeListener(early);
  // The local user is marked local in its arrival event.
  Wire().NewUser(ListUser(CLocal, "Zo\xC3\xA9", CModerate));
  Wire().NewUser(ListUser(7, "Bob"));
  Wire().NewUser(ListUser(7, "Bob again"));  // already there: nothing
  Wire().NewUser(ListUser(9, "Ann"));
  EXPECT_EQ(early->Events, (std::vector<std::string>{"+42 Zo\xC3\xA9 local", "+7 Bob", "+9 Ann"}));

  // A late listener hears the three at once, in arrival order, and only once.
  const auto late = MakeKVX<test::TRecordingChangeListener>();
  List->RegisterChangeListener(late);
  List->RegisterChangeListener(late);
  // Registering twice does not duplicate: the late listener holds each arrival once, in the order
  // early heard them live.
  EXPECT_EQ(late->Events, early->Events);

  // IsUserConnected matches the nickname exactly; the duplicate's nickname was never stored.
  EXPECT_TRUE(List->IsUserConnected("Bob"));
  EXPECT_FALSE(List->IsUserConnected("bob"));
  EXPECT_FALSE(List->IsUserConnected("Bob again"));
  EXPECT_EQ(List->FindUserBySessionID(7)->GetNickName(), "Bob");
  EXPECT_FALSE(List->FindUserBySessionID(8));
  const auto attendees = List->GetAttendeeList();
  ASSERT_EQ(attendees.size(), 3u);
  // Attendees come in arrival order, so index 1 is Bob.
  EXPECT_EQ(attendees[1]->GetLogin(), "Bob@example.com");

  // Departures: a finalized listener and a listener that is gone are skipped.
  auto gone = MakeKVX<test::TRecordingChangeListener>();
  List->RegisterChangeListener(gone);
  // Released while still registered: the departure below must skip it.
  gone = nullptr;
  late->Finalize();
  Wire().DisconnectedUser(ListUser(7, "Bob"));
  // A departure for an unknown session is ignored: early's last event stays "-7".
  Wire().DisconnectedUser(ListUser(8, "Nobody"));
  EXPECT_EQ(early->Events.back(), "-7");
  // The finalized listener keeps only its three replayed arrivals.
  EXPECT_EQ(late->Events.size(), 3u);
  EXPECT_FALSE(List->FindUserBySessionID(7));
  EXPECT_FALSE(List->IsUserConnected("Bob"));

  List->UnregisterChangeListener(early);
  Wire().NewUser(ListUser(11, "Cy"));
  // After unregistering, early hears nothing of Cy's arrival.
  EXPECT_EQ(early->Events.back(), "-7");
  List->RegisterChangeListener(early);
  List->UnregisterAllChangeListeners();
  Wire().DisconnectedUser(ListUser(11, "Cy"));
  // UnregisterAllChangeListeners removes early again, so Cy's departure is not heard.
  EXPECT_EQ(early->Events.back(), "+11 Cy");
  // A null listener is refused both ways with EAbort.
  EXPECT_THROW(List->RegisterChangeListener(nullptr), EAbort);
  EXPECT_THROW(List->UnregisterChangeListener(nullptr), EAbort);
}

TEST_F(ConnectedUserList, UsersWithoutSessionOrNicknameAreDroppedWithAWarning) {
  const auto listener = MakeKVX<test::TRecordingChangeListener>();
  List->RegisterChangeListener(listener);
  Wire().NewUser(ListUser(0, "Zero"));
  Wire().NewUser(ListUser(-3, "Minus"));
  Wire().NewUser(MakeKVX<TKVXCommUser>(5, "x@example.com", 0, 0, ""));
  EXPECT_TRUE(listener->Events.empty());
  EXPECT_TRUE(List->GetAttendeeList().empty());
  // A non-positive session id (0, -3) or an empty nickname drops the user; the warning gives the
  // id and the nickname length in bytes, 5 for "Minus".
  EXPECT_TRUE(Log.Log->Contains("W NewUser dropped: session id -3, nickname of 5 bytes"));
  EXPECT_TRUE(Log.Log->Contains("W NewUser dropped: session id 5, nickname of 0 bytes"));
}

TEST_F(ConnectedUserList, RightsListenersHearTheLocalUserAndEveryChange) {
  const auto before = MakeKVX<TRecordingRightsListener>();
  List->RegisterAsRightsChangeAware(before);
  EXPECT_TRUE(before->Events.empty());  // the local user is not known yet
  EXPECT_EQ(List->GetMyRights(), 0);
  EXPECT_FALSE(List->GetMyAttendee());

  Wire().NewUser(ListUser(7, "Bob", CTalk));
  Wire().NewUser(ListUser(CLocal, "Me", CModerate | 0x80));
  // Every user's rights are reported as they arrive: 7 with CTalk is 4, then 42 with CModerate |
  // 0x80 is 129.
  EXPECT_EQ(before->Events, (std::vector<std::string>{"7=4", "42=129"}));
  EXPECT_EQ(List->GetMyRights(), CModerate | 0x80);
  EXPECT_EQ(List->GetMyAttendee()->GetNickName(), "Me");

  const auto after = MakeKVX<TRecordingRightsListener>();
  List->RegisterAsRightsChangeAware(after);
  List->RegisterAsRightsChangeAware(after);  // twice: told twice from now on
  // Registering replays the local user's current rights at once, so two registrations give two
  // events.
  EXPECT_EQ(after->Events, (std::vector<std::string>{"42=129", "42=129"}));

  Wire().UserChanged(ListUser(7, "Bob", CTalk | CVideo));
  EXPECT_EQ(before->Events.back(), "7=12");
  EXPECT_EQ(List->FindUserBySessionID(7)->GetRights(), CTalk | CVideo);
  EXPECT_TRUE(Notification->Shown.empty());  // another user's change is not shown

  List->UnRegisterAsRightsChangeAware(after);
  Wire().UserChanged(ListUser(CLocal, "Me", CModerate | CShare));
  // after had 2 events from registering and 2 for user 7's change; with one registration removed,
  // the local change adds 1, making 5.
  EXPECT_EQ(after->Events.size(), 5u);  // told twice of 7, then once: one registration is left
  // Only the local user's own change shows a notification.
  ASSERT_EQ(Notification->Shown.size(), 1u);
  EXPECT_EQ(Notification->Shown[0].Message, "Your rights in the meeting have changed");
  EXPECT_EQ(Notification->Shown[0].Title, "");
  EXPECT_FALSE(Notification->Shown[0].Sound);
  EXPECT_FALSE(Notification->Shown[0].Background);
  EXPECT_EQ(Notification->Shown[0].Type, TKVXVisualNotificationType::vntInformation);

  // A change of a user not in the list is logged and changes nothing, but the local user still
  // hears of its own.
  List->UnRegisterAsRightsChangeAware(after);
  List->UnRegisterAsRightsChangeAware(before);
  // A second list with local id 99 and no users; its constructor registers with Server, so
  // Server->Listener now points at it.
  const auto empty = MakeKVX<TKVXConnectedUserList>(99, Server, Scheduler, "");
  const size_t told = before->Events.size();
  empty->RegisterAsRightsChangeAware(before);
  empty->UserChanged(ListUser(99, "Lost", CShare));
  empty->UserChanged(ListUser(5, "Lost too", CShare));
  // Neither unknown user reaches the rights listener.
  EXPECT_EQ(before->Events.size(), told);
  // The change for the local id 99 still shows a notification even though that user is not in the
  // list.
  EXPECT_EQ(Notification->Shown.size(), 2u);
  // The change for an unknown other user is only logged at debug level.
  EXPECT_TRUE(Log.Log->Contains("D [CHANGED USER] Lost too (Lost too@example.com)"));
}

TEST_F(ConnectedUserList, RightsRequestsReachOnlyAModeratorWithTheFactorySet) {
  const auto factory = MakeKVX<test::TRecordingTaskFactory>();
  // In these rows a request is shown only when the local user moderates, the asker lacks the asked
  // right, the right is share or send-audio, and a factory is set.
  const struct {
    TKVXInMeetingRights mine, askers;
    TKVXInMeetingRight asked;
    bool factorySet;
    const char* shown;
  } cases[] = {
      {CModerate, 0, TKVXInMeetingRight::crCanShare, true, "Bob wants the right to share"},
      {CModerate, CShare, TKVXInMeetingRight::crCanSendAudio, true, "Bob wants the right to talk"},
      {CModerate, CShare, TKVXInMeetingRight::crCanShare, true, nullptr},  // held already
      {CModerate, CTalk, TKVXInMeetingRight::crCanSendAudio, true, nullptr},
      {CModerate, 0, TKVXInMeetingRight::crCanSendVideo, true, nullptr},  // not a shown right
      {CModerate, 0, TKVXInMeetingRight(200), true, nullptr},             // no right at all
      {CShare, 0, TKVXInMeetingRight::crCanShare, true, nullptr},         // not a moderator
      {CModerate, 0, TKVXInMeetingRight::crCanShare, false, nullptr},
  };
  for (const auto& c : cases) {
    Notification->Shown.clear();
    factory->Made = nullptr;
    // Each new list registers its own listener, replacing Server->Listener, so Wire() reaches this
    // case's list.
    const auto list = NewList();
    list->SetModerateDisplayerCallFactory(c.factorySet ? factory : nullptr);
    Wire().NewUser(ListUser(CLocal, "Me", c.mine));
    Wire().NewUser(ListUser(7, "Bob", c.askers));
    Wire().AskedRightByUser(ListUser(7, "Bob", c.askers), c.asked);
    // A request from a session not in the list shows nothing.
    Wire().AskedRightByUser(ListUser(8, "Not in the list", c.askers), c.asked);
    const std::string what = std::to_string(c.mine) + "/" + std::to_string(c.askers) + "/" +
                             std::to_string(int(c.asked)) + "/" + std::to_string(c.factorySet);
    if (!c.shown) {
      EXPECT_TRUE(Notification->Shown.empty()) << what;
      continue;
    }
    ASSERT_EQ(Notification->Shown.size(), 1u) << what;
    const auto& shown = Notification->Shown[0];
    EXPECT_EQ(shown.Message, c.shown);
    EXPECT_EQ(shown.Title, "Rights request");
    EXPECT_TRUE(shown.Sound);
    EXPECT_FALSE(shown.Button);
    // The notification's background action is the task the factory made, which opens the
    // moderation view.
    EXPECT_EQ(shown.Background, factory->Made);  // opens the moderation view
    EXPECT_TRUE(shown.Background);
  }
  // The server is not answered.
  for (const auto& call : Server->Calls) EXPECT_EQ(call.rfind("GiveRights", 0), std::string::npos);
}

TEST_F(ConnectedUserList, ATranslationIsNoFormat) {
  test::TTempDir dir;
  std::ofstream(dir.Path / "fr.lng") << "RSShareRightRequest=%d%n %s veut partager\n";
  const auto strings = MakeKVX<TKVXResourceStrings>(dir.Path);
  // Switching to French makes the strings read fr.lng from the temporary directory.
  strings->UpdateLanguage(TKVXLanguages::wlFr);
  SetGlobalLangUIHook(strings);
  List->SetModerateDisplayerCallFactory(MakeKVX<test::TRecordingTaskFactory>());
  Wire().NewUser(ListUser(CLocal, "Me", CModerate));
  Wire().NewUser(ListUser(7, "%s%n", 0));
  Wire().AskedRightByUser(ListUser(7, "%s%n"), TKVXInMeetingRight::crCanShare);
  ASSERT_EQ(Notification->Shown.size(), 1u);
  // Only %s is replaced, by the nickname as plain text; %d%n in the translation and %s%n in the
  // nickname pass through unexpanded.
  EXPECT_EQ(Notification->Shown[0].Message, "%d%n %s%n veut partager");
}

TEST_F(ConnectedUserList, RightsGoToTheServerAsTheyAre) {
  Wire().NewUser(ListUser(7, "Bob", CTalk));
  EXPECT_TRUE(
      List->GiveRights(Supports<IKVXAttendee>(List->FindUserBySessionID(7)), 0x80 | CShare));
  List->AskRight(TKVXInMeetingRight::crCanSendVideo);
  EXPECT_EQ(Server->Calls,
            (std::vector<std::string>{"RegisterListener", "GiveRights 42 7 130", "AskRight 42 3"}));
  // Nothing changes here: the new rights come back from the server.
  EXPECT_EQ(List->FindUserBySessionID(7)->GetRights(), CTalk);
  // A null attendee is refused with EAbort.
  EXPECT_THROW(List->GiveRights(nullptr, 0), EAbort);
}

TEST_F(ConnectedUserList, DisconnectAttendeeForcesTwoSecondsLaterWithTheListOtherwiseUnreferenced) {
  Wire().NewUser(ListUser(7, "Bob"));
  List->DisconnectAttendee(7);
  EXPECT_EQ(Server->Calls.back(), "ImminentDisconnection 7");
  TKVXPtr<IKVXWeakRef> weak = MakeWeakRef(List);
  List = nullptr;
  // The scheduled force holds the list, so it outlives the test's own reference.
  ASSERT_TRUE(weak->Get());  // held by the scheduled procedure

  Clock->Advance(1999);
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(60)));
  testing::DrainMainLoop();
  // At 1999 ms the force has not run yet.
  EXPECT_EQ(Server->Calls.back(), "ImminentDisconnection 7");
  Clock->Advance(1);
  // At 2000 ms the force runs and then releases the list.
  ASSERT_TRUE(testing::PumpUntil([&] { return !weak->Get(); }, std::chrono::seconds(60)));
  EXPECT_EQ(Server->Calls,
            (std::vector<std::string>{"RegisterListener", "ImminentDisconnection 7",
                                      "ForceUserDisconnection 42 7", "UnregisterListener"}));
}

TEST_F(ConnectedUserList, WithTheProxyGoneServerCallsAreSkipped) {
  Wire().NewUser(ListUser(7, "Bob"));
  const auto listener = Server->Listener;
  Server = nullptr;
  // The list does not keep the proxy alive: it reports none once the test releases it.
  EXPECT_FALSE(List->GetCommUserManager());
  // With no proxy, GiveRights reports false instead of sending.
  EXPECT_FALSE(List->GiveRights(Supports<IKVXAttendee>(List->FindUserBySessionID(7)), CShare));
  List->AskRight(TKVXInMeetingRight::crCanShare);
  List->DisconnectAttendee(7);
  Clock->Advance(5000);
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(60)));
  // The scheduled force finds no proxy either and sends nothing.
  testing::DrainMainLoop();
  // The list itself still follows what arrives.
  listener->DisconnectedUser(ListUser(7, "Bob"));
  EXPECT_FALSE(List->FindUserBySessionID(7));
  List = nullptr;  // and unregisters from nobody
}

TEST_F(ConnectedUserList, GatewayParticipantsAreKnownByTheirLogin) {
  // Gateway status comes from the login alone. After the @, the host must start with sip., pstn.
  // or h323. in exact case and end in the gateway domain, or, when the domain is empty, have a
  // non-empty rest.
  const struct {
    const char* login;
    const char* nickname;
    const char* domain;
    bool gateway;
  } cases[] = {
      {"paris@sip.example.com", "Paris", "example.com", true},
      {"+3312345@pstn.example.com", "Phone line", "example.com", true},
      {"hall@h323.example.com", "Hall", "example.com", true},
      {"hall@h323.example.org", "Hall", "example.com", false},    // another domain
      {"hall@H323.example.com", "Hall", "example.com", false},    // case-sensitive
      {"bob@example.com", "Bob Room SIP", "example.com", false},  // the nickname says nothing
      {"bob@sip.example.com.evil", "Bob", "example.com", false},
      {"hall@h323.anything", "Hall", "", true},  // no domain set: any
      {"hall@h323.", "Hall", "", false},
      {"sip.example.com", "No at", "", false},
  };
  int32_t session = 100;
  for (const auto& c : cases) {
    const auto list = NewList(c.domain);
    // Each case uses a fresh session id on its own list, reached through Wire().
    Wire().NewUser(ListUser(++session, c.nickname, 0, c.login));
    EXPECT_EQ(list->IsSpecialGatewayUser(session), c.gateway) << c.login;
    EXPECT_EQ(Supports<IKVXAttendee>(list->FindUserBySessionID(session))->IsSpecialGatewayUser(),
              c.gateway);
  }
  // A session the list does not know is not a gateway.
  EXPECT_FALSE(List->IsSpecialGatewayUser(12345));
}

TEST_F(ConnectedUserList, ImminentDisconnectionIsAnnouncedOnTheBus) {
  Wire().ImminentDisconnection();  // no bus yet: nothing
  const auto bus = NewBus();
  const auto recorder = MakeKVX<test::TIntegerBusRecorder>();
  bus->Subscribe(recorder, CImminentDisconnectionChannel, false);
  List->SetBus(bus);
  Wire().ImminentDisconnection();
  // The announcement goes to subscribers of the imminent-disconnection channel once a bus is set.
  EXPECT_EQ(recorder->Lines,
            std::vector<std::string>{"CommUserManager.ImminentDisconnection 1337"});
  // Unsubscribed before the bus goes away at the end of the test.
  bus->UnSubscribe(recorder);
}

}  // namespace
}  // namespace kvx
