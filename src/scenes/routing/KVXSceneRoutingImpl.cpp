/*
 * Implements the routing singleton. It reads launch parameters and the stored server entry to pick
 * a sign-in action, and it chains web-service calls into scene pushes for the guest and signed-in
 * join roads. Each asynchronous step captures the routing and the stage weakly; when its result
 * arrives it resolves both again and stops silently if either is gone. Steps that need their own
 * flow push a connection host with an empty sub-stage, then push the next scene onto that
 * sub-stage, which they read back from the host infos. The caller's proc runs once the road is
 * clear.
 */
#include "scenes/routing/KVXSceneRoutingImpl.h"

#include <exception>

#include "config/credentials/KVXRememberMeToken.h"
#include "config/legacy/KVXClientConfig.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXClosure.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "meeting/KVXApplicationParams.h"
#include "meeting/KVXLaunchParameters.h"
#include "scenes/authselection/KVXAuthSelectionSceneInfos.h"
#include "scenes/connectionhost/KVXConnectionHostScene.h"
#include "scenes/connectswitch/KVXConnectSwitchSceneInfos.h"
#include "scenes/meetingsetup/KVXMeetingSetupSceneInfos.h"
#include "scenes/useractivation/KVXWaitingForUserActivationSceneInfos.h"
#include "scenes/waitingformeetingparticipation/KVXWaitingForMeetingParticipationSceneInfos.h"
#include "webservices/async/KVXAsyncServiceOperationList.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {
namespace {

// Set by the constructor and cleared by the destructor. It holds no reference, so it never keeps
// the routing alive.
TKVXSceneRouting* GSceneRouting = nullptr;

// Hosts built by the routing: no logo, no settings, back on the only scene leaves the host.
constexpr TKVXBackButtonSettings KRoutingHostBackSettings =
    EKVXBackButtonSetting::visible | EKVXBackButtonSetting::alwaysAccessible;

// The client configuration's lock for one compound read or change.
class TRoutingConfigLock {
 public:
  // The lock is held for the whole life of this object, so every read and write in the enclosing
  // scope sees one configuration. The destructor unlocks on every exit, including one caused by an
  // exception.
  explicit TRoutingConfigLock(const TKVXPtr<IKVXClientConfig>& AConfig) : FConfig(AConfig) {
    FConfig->Lock();
  }
  ~TRoutingConfigLock() { FConfig->Unlock(); }
  TRoutingConfigLock(const TRoutingConfigLock&) = delete;
  TRoutingConfigLock& operator=(const TRoutingConfigLock&) = delete;

 private:
  const TKVXPtr<IKVXClientConfig>& FConfig;
};

// What the stored entry of a server says about its account.
struct TRoutingServerEntryFacts {
  // All defaults together mean "no stored entry": no token, not SSO-only and an empty login.
  bool RememberMeToken = false;
  bool OnlySSO = false;
  std::string Login;
};

// Returns the defaults when there is no global configuration, no server list or no entry for
// AAddress. Otherwise the stored password is copied into a secure string, and the password store
// decides whether it is a remember-me token for this login and address.
TRoutingServerEntryFacts ReadServerEntryFacts(IKVXSecurePasswordStore& AStore,
                                              const std::string& AAddress) {
  TRoutingServerEntryFacts facts;
  TKVXPtr<IKVXClientConfig> config = GlobalClientConfig();
  if (!config) return facts;
  TRoutingConfigLock lock(config);
  TKVXPtr<TKVXRSServers> servers = config->GetRSServers();
  TKVXRSServer* entry = servers ? servers->GetRSServerByAddress(AAddress) : nullptr;
  if (!entry) return facts;
  facts.Login = entry->GetLogin();
  facts.OnlySSO = entry->GetOnlySSO();
  const TKVXSecureString stored = TKVXSecureString::FromString(entry->GetPassword().ToString());
  facts.RememberMeToken = StoredPasswordIsRememberMeToken(AStore, facts.Login, AAddress, stored);
  return facts;
}

// Returns null both when the weak reference has died and when the live object is not a
// TKVXSceneRouting. The concrete type is needed to call methods that are not on the interface,
// such as ConnectByPINNow.
TKVXPtr<TKVXSceneRouting> ResolveSceneRouting(const TKVXPtr<IKVXWeakRef>& ARouting) {
  TKVXPtr<IKVXSceneRouting> routing = WeakRefGetAs<IKVXSceneRouting>(ARouting);
  return TKVXPtr<TKVXSceneRouting>(dynamic_cast<TKVXSceneRouting*>(routing.get()));
}

// Starts one call on a list of its own, which lives until the result has been handed over.
void StartRoutingCall(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation,
                      TKVXProcIntf AOnResult) {
  NewAsyncServiceOperationList()->Start(AOperation, closure::IKVXObserver(std::move(AOnResult)));
}

}  // namespace

TKVXPtr<IKVXSceneRouting> GetSceneRouting() {
  // Wraps the raw global without taking ownership. Returns null when no routing has been
  // constructed or the last one was destroyed.
  return TKVXPtr<IKVXSceneRouting>(static_cast<IKVXSceneRouting*>(GSceneRouting));
}

TKVXSceneRouting::TKVXSceneRouting(
    TKVXPtr<IKVXAsyncServiceFactory> AAsyncMeetingAttendeeWebServiceFactory,
    TKVXPtr<IKVXApplicationContext> AApplicationContext,
    TKVXPtr<IKVXAsyncTokenService> ATokenService)
    : FAsyncMeetingAttendeeWebServiceFactory(std::move(AAsyncMeetingAttendeeWebServiceFactory)),
      FTokenService(std::move(ATokenService)),
      FApplicationContext(std::move(AApplicationContext)),
      FSecurePasswordStore(NewSecurePasswordStore()) {
  // Every dependency must be non-null; each short message names the one that failed.
  KVX_ASSERT(!GSceneRouting, "TKVXSceneRouting is a singleton");
  KVX_ASSERT(FAsyncMeetingAttendeeWebServiceFactory, "ama");
  KVX_ASSERT(FTokenService, "ats");
  KVX_ASSERT(FApplicationContext, "c");
  // Silent mode is read once, here. Without launch parameters in the context, the member keeps its
  // initial value.
  if (auto* launch =
          FApplicationContext->GetContextObjectAs<TKVXClientLaunchParameters>("LaunchParameters"))
    FSilentMode = launch->SilentMode();
  // Registered only after all checks, so GetSceneRouting never returns an instance whose silent
  // mode has not been read yet.
  GSceneRouting = this;
}

TKVXSceneRouting::~TKVXSceneRouting() {
  // The guard leaves the global alone if another instance has registered since this one.
  if (GSceneRouting == this) GSceneRouting = nullptr;
}

void TKVXSceneRouting::RoutServerSelection(const TKVXPtr<IKVXStageController>& AStageController,
                                           const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                           const TKVXPtr<IKVXVersionInfos>& AVersion) {
  // Explicit link actions win over anything stored, because the server entry is read only in the
  // else branch. Example: action "otpLogin" gives caaLoginOTP even when the entry holds a
  // remember-me token.
  const TKVXApplicationParams& params = GetApplicationParams();
  const std::string& action = params.Action();
  TKVXConnectSwitchAutoAction autoAction = TKVXConnectSwitchAutoAction::caaNone;
  if (action == "createAccount") {
    autoAction = TKVXConnectSwitchAutoAction::caaCreateAccount;
  } else if (action == "otpLogin") {
    autoAction = TKVXConnectSwitchAutoAction::caaLoginOTP;
  } else if (action == "otpSignup") {
    autoAction = TKVXConnectSwitchAutoAction::caaConfirmAccountOtp;
  } else {
    const TRoutingServerEntryFacts entry =
        ReadServerEntryFacts(*FSecurePasswordStore, AConnectInfos->GetVMMSAddress());
    // The telephone gateway signs in with what its command line gave, unless it joins by PIN.
    const bool loginKnown = FSilentMode ? !params.Login().empty() && !params.Password().IsEmpty() &&
                                              params.PinCodeId().empty()
                                        : !entry.Login.empty();
    // Silent mode counts as asking for a PIN even without a PIN id. A PIN id that trims to empty
    // does not count.
    const bool pinAsked = !TrimAtOrBelowSpace(params.PinCodeId()).empty() || FSilentMode;
    // Precedence: remember-me token, then SSO-only account, then known login, then PIN. Example:
    // an SSO-only entry that also stores a login still gets caaLoginSSO. The PIN case also needs
    // version infos with PIN codes enabled; otherwise the action stays caaNone.
    if (entry.RememberMeToken)
      autoAction = TKVXConnectSwitchAutoAction::caaLoginWithRememberMeToken;
    else if (entry.OnlySSO)
      autoAction = TKVXConnectSwitchAutoAction::caaLoginSSO;
    else if (loginKnown)
      autoAction = TKVXConnectSwitchAutoAction::caaLoginWithPassword;
    else if (AVersion && AVersion->GetPinCodeEnabled() && pinAsked)
      autoAction = TKVXConnectSwitchAutoAction::caaConnectByPin;
  }
  AStageController->PushScene(
      "connectSwitchScene", MakeKVX<TKVXConnectSwitchSceneInfos>(AConnectInfos, autoAction), true);
}

void TKVXSceneRouting::RoutWaitingForUserActivation(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, const TKVXSecureString& APassword,
    const std::string& AEmail) {
  // Unlike the retro variant, no completion callback is handed to the scene; it runs in signup
  // mode.
  AStageController->PushScene(
      "waitingForUserActivationScene",
      MakeKVX<TKVXWaitingForUserActivationSceneInfos>(
          AConnectInfos, TKVXWaitingForUserActivationSceneMode::smSignup, APassword, AEmail),
      true);
}

void TKVXSceneRouting::RoutWaitingForUserActivationRetro(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, const TKVXSecureString& APassword,
    const std::string& AEmail) {
  // Once the account is active: the entry keeps the new account, then its sign-in follows.
  TKVXWaitingForUserActivationRetroProc activated = [stage = MakeWeakRef(AStageController),
                                                     AConnectInfos, APassword, AEmail] {
    // Without a global configuration nothing is stored, but the error reset and the sign-in below
    // still happen.
    if (TKVXPtr<IKVXClientConfig> config = GlobalClientConfig()) {
      TRoutingConfigLock lock(config);
      TKVXPtr<TKVXRSServers> servers = config->GetRSServers();
      if (TKVXRSServer* entry =
              servers ? servers->GetRSServerByAddress(AConnectInfos->GetVMMSAddress()) : nullptr) {
        entry->SetLogin(AEmail);
        entry->SetPassword(TKVXServerPassword::FromString(APassword.View()));
      }
      // Remember-me is turned on and saved even when no server entry matched the address.
      config->SetRememberMe(true);
      config->TrySave();
    }
    // Cleared before the sign-in scene is pushed, so that scene starts without the earlier error.
    AConnectInfos->SetErrorState(TKVXConnectInfosErrorState::esNone);
    // Nothing is pushed if the stage died while the user was activating the account.
    if (auto target = WeakRefGetAs<IKVXStageController>(stage))
      target->PopUntilAndPush("authSelectionScene",
                              MakeKVX<TKVXAuthSelectionSceneInfos>(
                                  AConnectInfos, TKVXAuthSelectionAutoAction::saaLoginWithPassword),
                              "connectSwitchScene", true);
  };
  AStageController->PushScene("waitingForUserActivationRetroScene",
                              MakeKVX<TKVXWaitingForUserActivationRetroSceneInfos>(
                                  AConnectInfos, std::move(activated), APassword, AEmail),
                              true);
}

void TKVXSceneRouting::RoutConnectByPIN(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
    const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
    const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) {
  // The PIN scene's own handler ends first.
  QueueInMainThread([self = MakeWeakRef(this), stage = MakeWeakRef(AStageController), AConnectInfos,
                     AProc = std::move(AProc), AMeetingListingInfos, AMeetingConnectInfos] {
    // Both weak references are resolved when the queued task runs. If the routing or the stage
    // died in the meantime, the join is dropped without calling AProc.
    auto routing = ResolveSceneRouting(self);
    auto target = WeakRefGetAs<IKVXStageController>(stage);
    if (routing && target)
      routing->ConnectByPINNow(target, AConnectInfos, AProc, AMeetingListingInfos,
                               AMeetingConnectInfos);
  });
}

// Handles three cases in order: a stored anonymous request that carries a user token, a session
// token passed as the launch password, and otherwise the guest setup.
void TKVXSceneRouting::ConnectByPINNow(const TStage& AStage, const TConnect& AConnectInfos,
                                       TKVXRoutProc AProc, const TListing& AListing,
                                       const TMeeting& AMeeting) {
  TMeeting stored;
  // Without anonymous request storage, stored stays null and the stored-request case is skipped.
  if (auto storage = GetAnonymousRequestStorage(FApplicationContext))
    stored = storage->GetMeetingConnectInfos(AMeeting->GetVMMSAddress(), AMeeting->GetMeetingUID());
  if (stored && stored->GetUserToken()) {
    // An earlier request for this meeting: its status decides, its token is renewed on approval.
    AMeeting->Assign(stored);
    // Wraps the caller's proc, so an approval first renews the guest token and only then runs
    // AProc.
    TKVXRoutProc refresh = [self = MakeWeakRef(this), stage = MakeWeakRef(AStage), AConnectInfos,
                            AProc, AListing, AMeeting] {
      if (auto routing = ResolveSceneRouting(self))
        routing->RefreshGuestToken(stage, AConnectInfos, AProc, AListing, AMeeting);
    };
    RoutAnonymousMeetingConnection(AStage, AConnectInfos, std::move(refresh), AListing, AMeeting);
    return;
  }

  TKVXApplicationParams& params = GetApplicationParams();
  // A non-empty launch password is taken as the guest's session token.
  if (!params.Password().IsEmpty()) {
    // The link carries the guest's session token.
    std::string sessionToken = params.Password().ToString();
    AMeeting->SetFullname(params.Nickname());
    AMeeting->SetRequestUID(params.Login());
    // Only the session token is filled in; the refresh token and the last field are empty strings.
    // The 3600 sits in the slot that the refresh path fills with the session token's expiry delay.
    AMeeting->SetUserToken(MakeKVX<TKVXUserToken>("", 0, sessionToken, 3600, ""));
    // The plain local copy is wiped as soon as the token object has been built.
    TKVXSecureString::Wipe(sessionToken);
    AMeeting->SetIsAnonymous(true);
    // The launch parameters are emptied after use, so a later join does not reuse this token.
    params.Empty();
    if (AProc) AProc();
    return;
  }
  OpenANonymousMeetingSetup(AStage, AConnectInfos, std::move(AProc), AListing, AMeeting);
}

void TKVXSceneRouting::RefreshGuestToken(const TKVXPtr<IKVXWeakRef>& AStage,
                                         const TConnect& AConnectInfos, TKVXRoutProc AProc,
                                         const TListing& AListing, const TMeeting& AMeeting) {
  // The token service is set up for this account before every refresh call.
  FTokenService->SetUp(TKVXPtr<IKVXBaseConnectInfos>(AConnectInfos));
  TKVXPtr<IKVXUserToken> token = AMeeting->GetUserToken();
  // A missing token sends an empty session token; the request UID names the guest's earlier
  // request.
  StartRoutingCall(FTokenService->refreshMyToken(token ? token->GetSessionToken() : std::string(),
                                                 AMeeting->GetRequestUID()),
                   [self = MakeWeakRef(this), AStage, AConnectInfos, AProc, AListing,
                    AMeeting](const TKVXPtr<IKVXInterface>& AResult) {
                     auto routing = ResolveSceneRouting(self);
                     if (!routing) return;
                     // On success, the renewed token replaces the old one and the request is
                     // stored again under the server address, so a later join finds it. AProc runs
                     // even if the stage has gone.
                     if (auto fresh = Supports<IKVXUserToken>(AResult)) {
                       AMeeting->SetUserToken(MakeKVX<TKVXUserToken>(
                           fresh->GetRefreshToken(), fresh->GetRefreshTokenExpiryDelay(),
                           fresh->GetSessionToken(), fresh->GetSessionTokenExpiryDelay(), ""));
                       if (auto storage = GetAnonymousRequestStorage(routing->FApplicationContext))
                         storage->AddMeetingConnectInfos(AConnectInfos->GetVMMSAddress(), AMeeting);
                       if (AProc) AProc();
                       return;
                     }
                     // Any other result, errors included, sends the guest back to the setup, but
                     // only if the stage still exists.
                     if (auto stage = WeakRefGetAs<IKVXStageController>(AStage))
                       routing->OpenANonymousMeetingSetup(stage, AConnectInfos, AProc, AListing,
                                                          AMeeting);
                   });
}

void TKVXSceneRouting::RoutAnonymousMeetingConnection(const TStage& AStage,
                                                      const TConnect& AConnectInfos,
                                                      TKVXRoutProc AProc, const TListing& AListing,
                                                      const TMeeting& AMeeting) {
  StartRoutingCall(
      NewAttendeeService(AConnectInfos)->GetWaitingRequestStatus(AMeeting->GetRequestUID()),
      [self = MakeWeakRef(this), stage = MakeWeakRef(AStage), AConnectInfos, AProc, AListing,
       AMeeting](const TKVXPtr<IKVXInterface>& AResult) {
        auto routing = ResolveSceneRouting(self);
        auto target = WeakRefGetAs<IKVXStageController>(stage);
        if (!routing || !target) return;
        // Errors are only logged here. Such a result is not a status, so it is treated as rejected
        // below.
        if (auto error = AsWebServiceError(AResult))
          UtilsLogDebug(routing.get(), "%s GetWaitingRequestStatus exception %s",
                        error->GetExceptionClass(), error->GetExceptionMsg(false));
        auto status = Supports<IKVXWaitingRequestStatusResult>(AResult);
        // A missing status counts as REJECTED, so failures fall into the last branch.
        const WaitingUserStatus value = status ? status->GetStatus() : WaitingUserStatus::REJECTED;
        if (value == WaitingUserStatus::APPROVED) {
          if (AProc) AProc();
        } else if (value == WaitingUserStatus::PENDING) {
          // Pending: a new host is pushed and the waiting scene goes onto its sub-stage. If the
          // push fails or yields no sub-stage, nothing is shown and AProc never runs.
          if (auto subStage = routing->PushEmptyHost(target, AConnectInfos))
            routing->OpenWaitingForMeetingParticipation(subStage, AConnectInfos, AProc, AListing,
                                                        AMeeting);
        } else {
          // Rejected or failed: the guest starts over.
          routing->OpenANonymousMeetingSetup(target, AConnectInfos, AProc, AListing, AMeeting);
        }
      });
}

// Returns the new host's sub-stage, or null when the push failed. The controller is read from the
// infos right after the push, so it is also null if the host has not set it by then.
TKVXPtr<IKVXStageController> TKVXSceneRouting::PushEmptyHost(const TStage& AStage,
                                                             const TConnect& AConnectInfos) {
  TKVXPtr<IKVXConnectionHostSceneInfos> hostInfos;
  auto model = NewEmptyConnectionHostSceneModel(AConnectInfos, false, false,
                                                KRoutingHostBackSettings, hostInfos);
  if (!AStage->PushScene(KConnectionHostSceneName, model, true)) return nullptr;
  return hostInfos->GetStageController();
}

void TKVXSceneRouting::OpenANonymousMeetingSetup(const TStage& AStage,
                                                 const TConnect& AConnectInfos, TKVXRoutProc AProc,
                                                 const TListing& AListing,
                                                 const TMeeting& AMeeting) {
  // The strong local keeps the infos alive until the host is pushed; the confirm callback holds
  // them only weakly.
  TKVXPtr<IKVXConnectionHostSceneInfos> hostInfos;
  auto hostModel = NewEmptyConnectionHostSceneModel(AConnectInfos, false, false,
                                                    KRoutingHostBackSettings, hostInfos);
  // The host's infos are reached weakly: the setup model lives on the host's own sub-stage.
  TKVXMeetingSetupProc confirmed = [self = MakeWeakRef(this), host = MakeWeakRef(hostInfos),
                                    AConnectInfos, AProc, AListing,
                                    AMeeting](const TKVXPtr<IKVXMeetingSetupController>&) {
    auto routing = ResolveSceneRouting(self);
    auto infos = WeakRefGetAs<IKVXConnectionHostSceneInfos>(host);
    TStage subStage = infos ? infos->GetStageController() : nullptr;
    if (routing && subStage)
      routing->OpenAskForMeetingParticipation(subStage, AConnectInfos, AProc, AListing, AMeeting,
                                              true);
  };
  // The host controller is null at first and is set after the push below.
  auto setup =
      MakeKVX<TKVXMeetingSetupSceneInfos>(AConnectInfos, std::move(confirmed), nullptr, AMeeting);
  // If the host cannot be pushed, the setup model is dropped and AProc never runs.
  TKVXPtr<IKVXSceneController> host = AStage->PushScene(KConnectionHostSceneName, hostModel, true);
  if (!host) return;
  setup->SetHostController(host);
  // The setup goes onto the host's own sub-stage, not onto AStage. It is skipped when the host
  // exposed no sub-stage.
  if (TStage subStage = hostInfos->GetStageController())
    subStage->PushScene("meetingSetupScene", setup, true);
}

void TKVXSceneRouting::OpenAskForMeetingParticipation(const TStage& AStage,
                                                      const TConnect& AConnectInfos,
                                                      TKVXRoutProc AProc, const TListing& AListing,
                                                      const TMeeting& AMeeting,
                                                      bool AAutoSendRequest) {
  // The ask scene's result is ignored; any status report runs AProc, when AProc is not empty.
  TKVXAskForMeetingParticipationProc status = [AProc](const TKVXPtr<IKVXInterface>&) {
    if (AProc) AProc();
  };
  AStage->PushScene("askForMeetingParticipationScene",
                    MakeKVX<TKVXAskForMeetingParticipationSceneInfos>(
                        AConnectInfos, std::move(status), AListing, AMeeting, AAutoSendRequest),
                    true);
}

void TKVXSceneRouting::OpenWaitingForMeetingParticipation(const TStage& AStage,
                                                          const TConnect& AConnectInfos,
                                                          TKVXRoutProc AProc,
                                                          const TListing& AListing,
                                                          const TMeeting& AMeeting) {
  // The controller handed in is ignored; every report runs AProc, when AProc is not empty.
  TKVXWaitingForMeetingParticipationProc status =
      [AProc](const TKVXPtr<IKVXWaitingForMeetingParticipationController>&) {
        if (AProc) AProc();
      };
  AStage->PushScene("waitingForMeetingParticipationScene",
                    MakeKVX<TKVXWaitingForMeetingParticipationSceneInfos>(
                        AConnectInfos, std::move(status), AListing, AMeeting),
                    true);
}

TKVXPtr<IKVXAsyncMeetingAttendeeService> TKVXSceneRouting::NewAttendeeService(
    const TConnect& AConnectInfos) {
  // Each call creates its own service from the factory and sets it up for AConnectInfos. The
  // assert catches a factory whose services lack this interface.
  auto service = Supports<IKVXAsyncMeetingAttendeeService>(
      FAsyncMeetingAttendeeWebServiceFactory->CreateAsyncService());
  KVX_ASSERT(service, "ama");
  service->SetUp(TKVXPtr<IKVXBaseConnectInfos>(AConnectInfos));
  return service;
}

void TKVXSceneRouting::RoutMainToMeeting(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
    TKVXRoutExceptProc AExceptProc, const std::string& APINCode,
    const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) {
  // Without a PIN, the meeting UID already in AMeetingConnectInfos is used and no listing is
  // built.
  if (APINCode.empty()) {
    ReadMyStatus(AStageController, AConnectInfos, std::move(AProc), std::move(AExceptProc), nullptr,
                 AMeetingConnectInfos);
    return;
  }
  StartRoutingCall(
      NewAttendeeService(AConnectInfos)
          ->GetMeetingUID(AMeetingConnectInfos->GetMeetingUID(), APINCode),
      [self = MakeWeakRef(this), stage = MakeWeakRef(AStageController), AConnectInfos, AProc,
       AExceptProc, AMeetingConnectInfos](const TKVXPtr<IKVXInterface>& AResult) {
        auto routing = ResolveSceneRouting(self);
        auto target = WeakRefGetAs<IKVXStageController>(stage);
        if (!routing || !target) return;
        // An error ends the road through AExceptProc, with the message built by passing true
        // rather than the false used for the log.
        if (auto error = AsWebServiceError(AResult)) {
          UtilsLogDebug(routing.get(), "%s GetMeetingUID exception %s", error->GetExceptionClass(),
                        error->GetExceptionMsg(false));
          if (AExceptProc) AExceptProc(error->GetExceptionMsg(true));
          return;
        }
        auto meeting = Supports<IKVXExtendedMeetingUIDResult>(AResult);
        // A result that is neither an error nor a meeting UID result ends the road without calling
        // either proc.
        if (!meeting) return;
        // The UID found from the PIN replaces the meeting's UID before ReadMyStatus reads it.
        AMeetingConnectInfos->SetMeetingUID(meeting->GetUID());
        // The listing is built from the lookup's subject, start date and creator, then handed to
        // ReadMyStatus.
        TKVXPtr<IKVXMeetingListingInfos> listing = NewMeetingListingInfos();
        listing->SetServerAddress(AConnectInfos->GetVMMSAddress());
        listing->SetSubject(meeting->GetSubject());
        listing->SetStartDate(meeting->GetStartDateTime());
        listing->SetCreatorEmail(meeting->GetCreatorEmail());
        routing->ReadMyStatus(target, AConnectInfos, AProc, AExceptProc,
                              TKVXPtr<IKVXMeetingListingInfos>(listing), AMeetingConnectInfos);
      });
}

void TKVXSceneRouting::ReadMyStatus(const TStage& AStage, const TConnect& AConnectInfos,
                                    TKVXRoutProc AProc, TKVXRoutExceptProc AExceptProc,
                                    const TListing& AListing, const TMeeting& AMeeting) {
  StartRoutingCall(NewAttendeeService(AConnectInfos)->GetMyStatus(AMeeting->GetMeetingUID()),
                   [self = MakeWeakRef(this), stage = MakeWeakRef(AStage), AConnectInfos, AProc,
                    AExceptProc, AListing, AMeeting](const TKVXPtr<IKVXInterface>& AResult) {
                     auto routing = ResolveSceneRouting(self);
                     auto target = WeakRefGetAs<IKVXStageController>(stage);
                     if (!routing || !target) return;
                     if (auto error = AsWebServiceError(AResult)) {
                       UtilsLogDebug(routing.get(), "%s GetMyStatus exception %s",
                                     error->GetExceptionClass(), error->GetExceptionMsg(false));
                       if (AExceptProc) AExceptProc(error->GetExceptionMsg(true));
                       return;
                     }
                     auto status = Supports<IKVXMyStatusResult>(AResult);
                     if (!status) return;
                     // Attendees and organizers go straight on. WAITING and NONE push a host with
                     // the waiting or ask scene and pass no proc, so AProc never runs on those
                     // branches. The ask scene is also told not to send its request by itself.
                     switch (status->GetStatus()) {
                       case UserMeetingStatus::ATTENDEE:
                       case UserMeetingStatus::ORGANIZER:
                         if (AProc) AProc();
                         break;
                       case UserMeetingStatus::WAITING:
                         if (auto subStage = routing->PushEmptyHost(target, AConnectInfos))
                           routing->OpenWaitingForMeetingParticipation(subStage, AConnectInfos,
                                                                       nullptr, AListing, AMeeting);
                         break;
                       case UserMeetingStatus::NONE:
                         if (auto subStage = routing->PushEmptyHost(target, AConnectInfos))
                           routing->OpenAskForMeetingParticipation(subStage, AConnectInfos, nullptr,
                                                                   AListing, AMeeting, false);
                         break;
                     }
                   });
}

// Reads under the config lock. A missing configuration means the wizard is shown.
bool TKVXSceneRouting::DontShowMeetingWizard() {
  TKVXPtr<IKVXClientConfig> config = GlobalClientConfig();
  if (!config) return false;
  TRoutingConfigLock lock(config);
  try {
    return config->GetDontShowMeetingWizard();
  } catch (const std::exception&) {
    // Damaged GUI options: the wizard shows, as for a user who never turned it off.
    UtilsLogWarning(this, "%s", "The GUI options of the configuration could not be read");
    return false;
  }
}

// The flag is set and saved under one lock; without a global configuration nothing is stored.
void TKVXSceneRouting::SetAndSaveClientConfigFlag(bool ADontShowMeetingWizard) {
  TKVXPtr<IKVXClientConfig> config = GlobalClientConfig();
  if (!config) return;
  TRoutingConfigLock lock(config);
  config->SetDontShowMeetingWizard(ADontShowMeetingWizard);
  config->TrySave();
}

void TKVXSceneRouting::RoutMainToMeetingSetup(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
    const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) {
  // Silent mode and the user's opt-out both skip the setup and run AProc at once.
  if (FSilentMode || DontShowMeetingWizard()) {
    if (AProc) AProc();
    return;
  }
  OpenMeetingSetup(AStageController, AConnectInfos, std::move(AProc), AMeetingConnectInfos);
}

void TKVXSceneRouting::OpenMeetingSetup(const TStage& AStage, const TConnect& AConnectInfos,
                                        TKVXRoutProc AProc, const TMeeting& AMeeting) {
  TKVXMeetingSetupProc confirmed = [self = MakeWeakRef(this), stage = MakeWeakRef(AStage),
                                    AProc](const TKVXPtr<IKVXMeetingSetupController>& ASetup) {
    auto routing = ResolveSceneRouting(self);
    if (!routing) return;
    // The stored flag is the inverse of the controller's choice: "don't show" is saved as true
    // when the user unticked showing the wizard. A null controller leaves the setting as it was.
    if (ASetup) routing->SetAndSaveClientConfigFlag(!ASetup->GetShowMeetingWizard());
    // The stage's top scene is popped before AProc runs, so the caller continues from the scene
    // beneath it.
    if (auto target = WeakRefGetAs<IKVXStageController>(stage)) target->PopScene();
    if (AProc) AProc();
  };
  auto setup =
      MakeKVX<TKVXMeetingSetupSceneInfos>(AConnectInfos, std::move(confirmed), nullptr, AMeeting);
  auto model = NewConnectionHostSceneModel(AConnectInfos, false, false, KRoutingHostBackSettings,
                                           "meetingSetupScene", setup);
  // Unlike the guest setup, the setup scene is named in the host model, so the host starts with
  // it. The push's result is stored as the host controller even when it is null.
  setup->SetHostController(AStage->PushScene(KConnectionHostSceneName, model, true));
}

void TKVXSceneRouting::RoutAskToWaitingForMeetingParticipation(
    const TKVXPtr<IKVXStageController>& AStageController,
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
    const TKVXPtr<IKVXAskForMeetingParticipationSceneInfos>&
        AAskForMeetingParticipationSceneInfos) {
  const auto& ask = AAskForMeetingParticipationSceneInfos;
  // The waiting scene reports back through the ask scene's own status proc, with a null result; an
  // empty proc is skipped.
  TKVXWaitingForMeetingParticipationProc status =
      [askStatus =
           ask->GetStatusProc()](const TKVXPtr<IKVXWaitingForMeetingParticipationController>&) {
        if (askStatus) askStatus(nullptr);
      };
  TKVXPtr<IKVXInterface> waiting = MakeKVX<TKVXWaitingForMeetingParticipationSceneInfos>(
      AConnectInfos, std::move(status), ask->GetMeetingListingInfos(),
      ask->GetMeetingConnectInfos());
  // A null meeting infos counts as not anonymous.
  const bool anonymous =
      ask->GetMeetingConnectInfos() && ask->GetMeetingConnectInfos()->GetIsAnonymous();
  // The ask scene's own handler ends first.
  QueueInMainThread([stage = MakeWeakRef(AStageController), waiting, anonymous] {
    // Drops the step if the stage died before the queued task ran.
    auto target = WeakRefGetAs<IKVXStageController>(stage);
    if (!target) return;
    if (anonymous) {
      // Anonymous guests are taken back to "connectByPinScene" before the waiting scene is shown.
      target->PopUntilAndPush("waitingForMeetingParticipationScene", waiting, "connectByPinScene",
                              true);
    } else {
      // Signed-in users only lose the ask scene on top, which is replaced by the waiting scene.
      target->PopScene();
      target->PushScene("waitingForMeetingParticipationScene", waiting, true);
    }
  });
}

}  // namespace kvx
