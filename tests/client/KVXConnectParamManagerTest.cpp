/*
 * Exercises the connect-parameter manager inside the test process, fed either through the instance
 * channel or straight through HandleMessage. Depending on the message, the manager raises the
 * on-top callback, records an invitation link, notifies its observers or calls the terminator. The
 * fixture installs a headless main loop as the global loop and points the manager at a temporary
 * channel folder, a clipboard text the test sets and a peer check it can switch off. Tests turn
 * that loop until an effect shows. TearDown stops the manager before clearing the global loop.
 */
#include "client/KVXConnectParamManagerImpl.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXClientTestSupport.h"
#include "client/KVXProgramStart.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "meeting/KVXApplicationParams.h"

namespace kvx {
namespace {

// Counts Terminate calls, so a test can see that a close request reached the terminator without
// the process ending.
class TFakeTerminator : public TKVXInterfacedObject, public virtual IKVXApplicationTerminator {
 public:
  void Terminate() override { ++Calls; }
  int Calls = 0;
};

class TCountingObserver : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  // Every call counts; LastLink changes only when the observable is the manager and it holds an
  // invitation.
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override {
    ++Updates;
    if (auto manager = Supports<IKVXConnectParamManager>(AObservable)) {
      std::string link;
      TKVXInvitationLink parsed;
      if (manager->GetLastInvitation(link, parsed)) LastLink = link;
    }
  }
  int Updates = 0;
  std::string LastLink;
};

class ConnectParamManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FLoop = MakeKVX<TKVXHeadlessMainLoop>();
    SetGlobalMainLoop(FLoop);
    // The async call managers are made once per process and reused by later SetUps.
    if (!GetMainAsyncCallSender()) InitializeAsyncCallManagers();
    FOnTop = 0;
    FTerminator = MakeKVX<TFakeTerminator>();
    TKVXConnectParamManagerOptions options;
    options.ChannelDir = FDir.Path() / "channel";
    // Both lambdas capture this, so FClipboard and FAcceptPeers are read when the manager asks and
    // can be changed after construction.
    options.ClipboardText = [this] { return FClipboard; };
    // A peer passes only while FAcceptPeers is set and its uid equals this process's.
    options.PeerCheck = [this](uid_t AUid) { return FAcceptPeers.load() && AUid == ::getuid(); };
    FManager = MakeKVX<TKVXConnectParamManager>(
        [this] { ++FOnTop; }, TKVXPtr<IKVXApplicationTerminator>(FTerminator), std::move(options));
  }
  void TearDown() override {
    FManager->Stop();
    SetGlobalMainLoop(nullptr);
  }

  bool Send(const TKVXInstanceMessage& AMessage) {
    return SendInstanceMessage(FDir.Path() / "channel", KParamReceiverName, AMessage) ==
           TKVXInstanceSendResult::isAcknowledged;
  }
  // Turns the main loop until APredicate holds.
  bool PumpUntil(const std::function<bool()>& APredicate) {
    // Each poll turns the loop for up to 5 ms first, so work queued for the main thread runs
    // between checks.
    return test::WaitFor([&] {
      FLoop->WaitAndProcess(std::chrono::milliseconds(5));
      return APredicate();
    });
  }
  std::string LastLink() {
    std::string link;
    TKVXInvitationLink parsed;
    // An empty string when no invitation is recorded, so cases without a link compare against "".
    return FManager->GetLastInvitation(link, parsed) ? link : std::string();
  }

  test::TTempDir FDir;
  TKVXPtr<TKVXHeadlessMainLoop> FLoop;
  TKVXPtr<TFakeTerminator> FTerminator;
  TKVXPtr<TKVXConnectParamManager> FManager;
  std::string FClipboard;
  std::atomic<bool> FAcceptPeers{true};
  int FOnTop = 0;
};

TEST_F(ConnectParamManagerTest, LinkFromAnotherInstanceArrivesWholeOnTheMainThread) {
  ASSERT_TRUE(FManager->Start()) << FManager->ErrorText();
  auto observer = MakeKVX<TCountingObserver>();
  FManager->AddObserver(TKVXPtr<IKVXObserver>(observer));
  EXPECT_EQ(observer->Updates, 1);  // told at once

  // "!" and blanks inside a parameter survive the hand-over.
  const std::string link = "kvx://Meet.example:8443/duva/?nickname=Bob!%20Jr&p=a%26b&l=bob";
  ASSERT_TRUE(Send({TKVXInstanceMessageType::imLaunchParams, {link, "second one"}}));
  ASSERT_TRUE(PumpUntil([&] { return observer->Updates == 2; }));
  EXPECT_EQ(observer->LastLink, link);
  EXPECT_EQ(FOnTop, 1);
  std::string got;
  TKVXInvitationLink parsed;
  ASSERT_TRUE(FManager->GetLastInvitation(got, parsed));
  EXPECT_EQ(parsed.NickName, "Bob! Jr");
  EXPECT_EQ(parsed.Password, "a&b");
  EXPECT_EQ(parsed.Login, "bob");
  // The kvx scheme is expected to yield an https server address.
  EXPECT_NE(parsed.ServerUrl.find("https://"), std::string::npos);

  // A late observer sees the link that came before it.
  auto late = MakeKVX<TCountingObserver>();
  FManager->AddObserver(TKVXPtr<IKVXObserver>(late));
  EXPECT_EQ(late->LastLink, link);

  ASSERT_TRUE(Send({TKVXInstanceMessageType::imCloseApp, {}}));
  ASSERT_TRUE(PumpUntil([&] { return FTerminator->Calls == 1; }));
}

TEST_F(ConnectParamManagerTest, PeerOfAnotherUserIsRefused) {
  ASSERT_TRUE(FManager->Start());
  FAcceptPeers = false;
  // Sent while peers are refused; its result is ignored because no acknowledgement is expected.
  Send({TKVXInstanceMessageType::imCloseApp, {}});
  FAcceptPeers = true;
  // The server serves in order: once the second message is in, the first was refused.
  ASSERT_TRUE(Send({TKVXInstanceMessageType::imOnTop, {}}));
  ASSERT_TRUE(PumpUntil([&] { return FOnTop == 1; }));
  // Drains anything still queued, so a close request that slipped through would show in Calls.
  FLoop->ProcessQueued();
  EXPECT_EQ(FTerminator->Calls, 0);
}

TEST_F(ConnectParamManagerTest, WhatEachPayloadDoes) {
  const std::string link = "KVX://meet.example/?pinCode=123";
  struct TCase {
    const char* Name;
    TKVXInstanceMessage Message;
    std::string Clipboard;
    int OnTop;
    std::string Link;
  };
  // Each case gives a payload, the clipboard text, the expected number of on-top calls and the
  // link expected afterwards. For example, /StartHidden alone gives 0 and no link, while
  // /StartHidden followed by a link gives 1 and still no link.
  const TCase cases[] = {
      {"start hidden alone",
       {TKVXInstanceMessageType::imLaunchParams, {"/StartHidden"}},
       "",
       0,
       ""},
      {"start hidden then link",
       {TKVXInstanceMessageType::imLaunchParams, {"/StartHidden", link}},
       "",
       1,
       ""},
      {"link alone", {TKVXInstanceMessageType::imLaunchParams, {link}}, "", 1, link},
      {"empty first item takes the clipboard",
       {TKVXInstanceMessageType::imLaunchParams, {""}},
       link,
       1,
       link},
      {"empty clipboard", {TKVXInstanceMessageType::imLaunchParams, {""}}, "", 1, ""},
      {"other scheme",
       {TKVXInstanceMessageType::imLaunchParams, {"https://meet.example/"}},
       "",
       1,
       ""},
      {"link without host", {TKVXInstanceMessageType::imLaunchParams, {"kvx:///?l=x"}}, "", 1, ""},
      {"no parameters", {TKVXInstanceMessageType::imLaunchParams, {}}, "", 1, ""},
      {"on top", {TKVXInstanceMessageType::imOnTop, {}}, "", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh manager, on-top counter and terminator for each case. HandleMessage is called
    // without Start, so no channel is needed.
    SetUp();
    FClipboard = c.Clipboard;
    FManager->HandleMessage(c.Message);
    EXPECT_EQ(FOnTop, c.OnTop);
    EXPECT_EQ(LastLink(), c.Link);
    EXPECT_EQ(FTerminator->Calls, 0);
  }
}

TEST_F(ConnectParamManagerTest, DeadObserversAreSkippedAndTheTerminatorIsRequired) {
  {
    // The observer dies at the end of this block, before the message, so the manager holds it only
    // weakly and must skip it when notifying.
    auto gone = MakeKVX<TCountingObserver>();
    FManager->AddObserver(TKVXPtr<IKVXObserver>(gone));
  }
  FManager->HandleMessage({TKVXInstanceMessageType::imLaunchParams, {"kvx://h.example/"}});
  EXPECT_EQ(LastLink(), "kvx://h.example/");
  // A null terminator makes construction throw.
  EXPECT_ANY_THROW(
      MakeKVX<TKVXConnectParamManager>(nullptr, nullptr, TKVXConnectParamManagerOptions{}));
}

// What an observer finds in the process's parameters when it is told.
class TParamsObserver : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  // Reads the global parameters at notification time, so the copy shows what was filled in before
  // observers were told.
  void Update(const TKVXPtr<IKVXInterface>&) override {
    const TKVXApplicationParams& params = GetApplicationParams();
    Seen = {params.VMMSAddress(),    params.Login(),          std::string(params.Password().View()),
            params.Nickname(),       params.Action(),         params.PinCodeId(),
            params.ShortMeetingId(), params.UniqueMeetingId()};
    Initialized = params.Initialized();
  }
  std::vector<std::string> Seen;
  bool Initialized = false;
};

TEST_F(ConnectParamManagerTest, ParametersAreFilledBeforeObserversAreTold) {
  // Cleared first so values from earlier tests cannot satisfy the checks.
  GetApplicationParams().Empty();
  auto observer = MakeKVX<TParamsObserver>();
  FManager->AddObserver(TKVXPtr<IKVXObserver>(observer));
  const std::string link =
      "kvx://meet.example:8443/duva/?l=%20bob%20&p=%20s3cret%20&nickname=%20Ann%20&a=%20otpLogin"
      "&pinCode=%20042%20&sumi=%20777%20&umi=%09abc%20";
  FManager->HandleMessage({TKVXInstanceMessageType::imLaunchParams, {link}});
  ASSERT_TRUE(observer->Initialized);
  // Every field is trimmed, the tab in umi included, except the password, which keeps its blanks:
  // "%20s3cret%20" becomes " s3cret ".
  const std::vector<std::string> expected = {
      "https://meet.example:8443/duva/", "bob", " s3cret ", "Ann", "otpLogin", "042", "777", "abc"};
  EXPECT_EQ(observer->Seen, expected);
  EXPECT_EQ(GetApplicationParams().KVXUrl(), link);

  // Emptied, the secrets are gone and the flag stays.
  GetApplicationParams().Empty();
  EXPECT_TRUE(GetApplicationParams().Password().IsEmpty());
  EXPECT_TRUE(GetApplicationParams().KVXUrl().empty());
  EXPECT_TRUE(GetApplicationParams().Initialized());
}

}  // namespace
}  // namespace kvx
