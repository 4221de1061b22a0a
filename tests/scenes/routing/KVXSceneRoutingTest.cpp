// The scene routing against stand-in attendee and token services: the connect switch's action,
// the guest road with stored requests and link tokens, the signed-in road with its status check
// and the device setup, and the activation roads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "KVXScenesTestSupport.h"
#include "KVXTestTempDir.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"
#include "config/legacy/KVXClientConfigImpl.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/os/KVXFileSystem.h"
#include "meeting/KVXApplicationParams.h"
#include "meeting/KVXLaunchParameters.h"
#include "scenes/askformeetingparticipation/KVXAskForMeetingParticipationSceneInfos.h"
#include "scenes/authselection/KVXAuthSelectionSceneInfos.h"
#include "scenes/connectionhost/KVXConnectionHostControllerImpl.h"
#include "scenes/connectswitch/KVXConnectSwitchSceneInfos.h"
#include "scenes/meetingsetup/KVXMeetingSetupSceneInfos.h"
#include "scenes/routing/KVXSceneRoutingImpl.h"
#include "scenes/useractivation/KVXWaitingForUserActivationSceneInfos.h"
#include "scenes/waitingformeetingparticipation/KVXWaitingForMeetingParticipationSceneInfos.h"
#include "webservices/errors/KVXWebServiceError.h"
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"

namespace kvx::test {
namespace {

using TCalls = std::vector<std::string>;

// Delivers its result on a later turn of the main loop, as the pool's operations do.
class TFakeOperation : public TKVXWeakInterfacedObject, public virtual IKVXAsyncServiceOperation {
 public:
  explicit TFakeOperation(TKVXPtr<IKVXInterface> AResult) : FResult(std::move(AResult)) {}
  // Keeps the observer and queues the delivery instead of calling it now, so a result never
  // arrives inside the caller's own call.
  TKVXPtr<IKVXAsyncServiceOperation> Start(const TKVXPtr<IKVXObserver>& AObserver) override {
    FObserver = AObserver;
    // The lambda holds a strong reference, so the operation lives until the turn runs. It moves
    // the observer out, so the result is delivered at most once. If Unlink ran before the turn,
    // the observer is null and the result is dropped.
    QueueInMainThread([self = TKVXPtr<TFakeOperation>(this)] {
      TKVXPtr<IKVXObserver> observer = std::move(self->FObserver);
      if (observer) observer->Update(self->FResult);
    });
    return TKVXPtr<IKVXAsyncServiceOperation>(this);
  }
  void Unlink() override { FObserver = nullptr; }

 private:
  // Null when the test scripted no result; the observer is then updated with null.
  TKVXPtr<IKVXInterface> FResult;
  TKVXPtr<IKVXObserver> FObserver;
};

// A fixed answer to GetMyStatus. Clone copies only the status.
class TFakeMyStatus : public TKVXInterfacedObject, public virtual IKVXMyStatusResult {
 public:
  explicit TFakeMyStatus(UserMeetingStatus AStatus) : FStatus(AStatus) {}
  UserMeetingStatus GetStatus() override { return FStatus; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TFakeMyStatus>(FStatus); }

 private:
  UserMeetingStatus FStatus;
};

// A fixed answer to GetWaitingRequestStatus. Clone copies only the status.
class TFakeRequestStatus : public TKVXInterfacedObject,
                           public virtual IKVXWaitingRequestStatusResult {
 public:
  explicit TFakeRequestStatus(WaitingUserStatus AStatus) : FStatus(AStatus) {}
  WaitingUserStatus GetStatus() override { return FStatus; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TFakeRequestStatus>(FStatus); }

 private:
  WaitingUserStatus FStatus;
};

// A fixed meeting found by PIN. MainToMeetingWithAPinReadsTheMeetingFirst expects the status query
// that follows to use its UID, and expects its subject, creator and start to reach the listing.
class TFakeMeetingUID : public TKVXInterfacedObject, public virtual IKVXExtendedMeetingUIDResult {
 public:
  std::string GetUID() override { return "UID-42"; }
  std::string GetSubject() override { return "Weekly"; }
  TKVXLocalDateTime GetStartDateTime() override { return {1234}; }
  std::string GetCreatorEmail() override { return "owner@example.com"; }
  MeetingState GetState() override { return MeetingState::STARTED; }
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TFakeMeetingUID>(); }
};

// Turns a standard exception into the web-service error object the routing receives on failure.
// Its message is the text the tests look for in the log and in the caller's error handler.
TKVXPtr<IKVXInterface> ErrorResult(const char* AMessage) {
  const std::runtime_error error(AMessage);
  return NewWebServiceErrorFactory()->CreateWebServiceError(&error);
}

// The attendee service: one scripted result per operation, every call recorded.
class TFakeAttendeeService : public TKVXInterfacedObject,
                             public virtual IKVXAsyncMeetingAttendeeService,
                             public virtual IKVXAsyncServiceFactory {
 public:
  // The service is its own factory: each created service is this same object, so every call lands
  // in one Calls list.
  TKVXPtr<IKVXAsyncService> CreateAsyncService() override {
    return TKVXPtr<IKVXAsyncService>(this);
  }
  void SetUp(const std::string&, const TKVXSecureString&, const std::string&) override {}
  // Only the connect-infos form of SetUp is recorded, with its address, so the tests see each time
  // the routing prepares the service.
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& AInfos) override {
    Calls.push_back("SetUp(" + AInfos->GetVMMSAddress() + ")");
  }
  TOp GetMeetingUID(const std::string& ASUMI, const std::string& APinCode) override {
    return Op("GetMeetingUID(" + ASUMI + "," + APinCode + ")", "GetMeetingUID");
  }
  TOp GetMyStatus(const std::string& AMeetingUID) override {
    return Op("GetMyStatus(" + AMeetingUID + ")", "GetMyStatus");
  }
  TOp GetWaitingRequestStatus(const std::string& ARequestUID) override {
    return Op("GetWaitingRequestStatus(" + ARequestUID + ")", "GetWaitingRequestStatus");
  }
  // Calls the tests do not script are recorded under a plain name and looked up under the kind
  // "-", which no test fills, so their operations deliver null.
  TOp GetInfos(const std::string&) override { return Op("GetInfos", "-"); }
  TOp PostJoinMeeting(const std::string&) override { return Op("PostJoinMeeting", "-"); }
  TOp PostAnonymousJoinMeeting(const std::string&, const std::string&) override {
    return Op("PostAnonymousJoinMeeting", "-");
  }
  TOp PatchWaitingUserStatus(const std::string&, WaitingUserStatus, const std::string&) override {
    return Op("PatchWaitingUserStatus", "-");
  }
  TOp DeleteAttendees(const std::string&, const TKeys&) override { return Op("Delete", "-"); }
  TOp PatchAttendeesStatus(const std::string&, UserMeetingStatus, const TKeys&) override {
    return Op("PatchAttendeesStatus", "-");
  }
  TOp GetWaitingList(const std::string&) override { return Op("GetWaitingList", "-"); }
  TOp GetUserMe() override { return Op("GetUserMe", "-"); }
  TOp GetUserMeFeatures() override { return Op("GetUserMeFeatures", "-"); }

  // Scripted results keyed by operation kind. A missing key gives an operation that delivers null.
  std::map<std::string, TKVXPtr<IKVXInterface>> Results;
  TCalls Calls;

 private:
  // Records the call text, then wraps the scripted result in a new operation. Results is read on
  // every call, so changing it between routings changes later answers.
  TOp Op(const std::string& ACall, const std::string& AKind) {
    Calls.push_back(ACall);
    return MakeKVX<TFakeOperation>(Results.count(AKind) ? Results[AKind] : nullptr);
  }
};

// Records refreshMyToken with both arguments and answers with Result, which stays null unless a
// test sets it.
class TFakeTokenService : public TKVXInterfacedObject, public virtual IKVXAsyncTokenService {
 public:
  void SetUp(const std::string&, const TKVXSecureString&, const std::string&) override {}
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>&) override {}
  TKVXPtr<IKVXAsyncServiceOperation> refreshMyToken(const std::string& AToken,
                                                    const std::string& ARequest) override {
    Calls.push_back("refreshMyToken(" + AToken + "," + ARequest + ")");
    return MakeKVX<TFakeOperation>(Result);
  }
  TKVXPtr<IKVXInterface> Result;
  TCalls Calls;
};

// Meeting connect infos held in memory. Every getter returns the last value set, and nothing is
// checked.
class TFakeMeetingConnectInfos : public TKVXInterfacedObject,
                                 public virtual IKVXMeetingConnectInfos {
 public:
  TFakeMeetingConnectInfos(std::string AAddress, std::string AMeetingUID)
      : FAddress(std::move(AAddress)), FMeetingUID(std::move(AMeetingUID)) {}
  std::string GetVMMSAddress() override { return FAddress; }
  void SetVMMSAddress(const std::string& A) override { FAddress = A; }
  std::string GetMeetingUID() override { return FMeetingUID; }
  void SetMeetingUID(const std::string& A) override { FMeetingUID = A; }
  bool GetIsAnonymous() override { return FAnonymous; }
  void SetIsAnonymous(bool A) override { FAnonymous = A; }
  std::string GetFullname() override { return FFullname; }
  void SetFullname(const std::string& A) override { FFullname = A; }
  std::string GetRequestUID() override { return FRequestUID; }
  void SetRequestUID(const std::string& A) override { FRequestUID = A; }
  TKVXPtr<IKVXUserToken> GetUserToken() override { return FToken; }
  void SetUserToken(const TKVXPtr<IKVXUserToken>& A) override { FToken = A; }
  // Goes through the assignment below, which copies only the fields, so the base object is left as
  // it is.
  void Reset() override { *this = TFakeMeetingConnectInfos("", ""); }
  void Assign(const TKVXPtr<IKVXMeetingConnectInfos>& A) override {
    if (!A) return;
    FAddress = A->GetVMMSAddress();
    FMeetingUID = A->GetMeetingUID();
    FAnonymous = A->GetIsAnonymous();
    FFullname = A->GetFullname();
    FRequestUID = A->GetRequestUID();
    auto t = A->GetUserToken();
    // The token is rebuilt from the source's refresh and session parts, with an empty fifth
    // argument whatever the source holds. With no source token, FToken becomes null.
    FToken = t ? MakeKVX<TKVXUserToken>(t->GetRefreshToken(), t->GetRefreshTokenExpiryDelay(),
                                        t->GetSessionToken(), t->GetSessionTokenExpiryDelay(), "")
               : nullptr;
  }
  TFakeMeetingConnectInfos& operator=(const TFakeMeetingConnectInfos& A) {
    FAddress = A.FAddress;
    FMeetingUID = A.FMeetingUID;
    FAnonymous = A.FAnonymous;
    FFullname = A.FFullname;
    FRequestUID = A.FRequestUID;
    FToken = A.FToken;
    return *this;
  }

 private:
  std::string FAddress, FMeetingUID;
  bool FAnonymous = false;
  std::string FFullname, FRequestUID;
  TKVXPtr<IKVXUserToken> FToken;
};

// Lookups search Entries by address and meeting UID and return the first match or null. Additions
// are only recorded as "address UID session" text and never reach Entries.
class TFakeRequestStorage : public TKVXInterfacedObject,
                            public virtual IKVXAnonymousRequestStorage {
 public:
  TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos(const std::string& AAddress,
                                                          const std::string& AMeetingUID) override {
    for (const auto& [address, infos] : Entries)
      if (address == AAddress && infos->GetMeetingUID() == AMeetingUID) return infos;
    return nullptr;
  }
  void AddMeetingConnectInfos(const std::string& AAddress,
                              const TKVXPtr<IKVXMeetingConnectInfos>& AValue) override {
    Added.push_back(AAddress + " " + AValue->GetMeetingUID() + " " +
                    AValue->GetUserToken()->GetSessionToken());
  }
  std::vector<std::pair<std::string, TKVXPtr<IKVXMeetingConnectInfos>>> Entries;
  std::vector<std::string> Added;
};

// Handed to the setup scene's valid proc. Only GetShowMeetingWizard varies; the tests pass false
// for "don't show again".
class TFakeSetupController : public TKVXInterfacedObject,
                             public virtual IKVXMeetingSetupController {
 public:
  explicit TFakeSetupController(bool AShow) : FShow(AShow) {}
  bool GetShowMeetingWizard() override { return FShow; }
  void Initialize() override {}
  void Activate() override {}
  void Deactivate() override {}
  void StageShow() override {}
  void StageHide() override {}
  TKVXPtr<IKVXSceneView> GetSceneView() override { return nullptr; }
  std::string GetSceneName() override { return "meetingSetupScene"; }

 private:
  bool FShow;
};

// Collects debug and warning lines. Has searches every line for a substring, so tests can assert
// on log text without matching whole lines.
class TDebugRecorder : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view AMsg) override { Lines.emplace_back(AMsg); }
  void LogWarning(TKVXLogSelf, std::string_view AMsg) override { Lines.emplace_back(AMsg); }
  bool Has(const std::string& APart) const {
    for (const auto& line : Lines)
      if (line.find(APart) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines;
};

// Launch parameters that can be registered in the context and later read back as this exact type.
class TTestLaunchParameters : public TKVXClientLaunchParameters, public TKVXObject {};

class SceneRoutingTest : public SceneStageFixture {
 protected:
  // The base fixture builds the stage and context first. The application parameters, log hook,
  // config and request storage are set next, and MakeRouting runs last, over all of them.
  void SetUp() override {
    SceneStageFixture::SetUp();
    // The application parameters are global, so launch data left by an earlier test is cleared.
    GetApplicationParams().Empty();
    Log_ = MakeKVX<TDebugRecorder>();
    SetGlobalUtilsLog(Log_);
    // The config file lives in the test's temporary folder, so anything saved can be reread within
    // the same test.
    Config = MakeKVX<TKVXClientConfig>(MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>()), false,
                                       MakeKVX<TKVXProxySettingsCache>(), "", Dir / "Config.xml");
    SetGlobalClientConfig(Config);
    ConnectInfos->SetVMMSAddress(KServer);
    Storage = MakeKVX<TFakeRequestStorage>();
    SetAnonymousRequestStorage(Storage);
    Meeting = MakeKVX<TFakeMeetingConnectInfos>(KServer, "M1");
    MakeRouting(false);
  }
  void TearDown() override {
    // Dropping the fixture's reference must leave no routing registered globally for the next
    // test.
    Routing = nullptr;
    EXPECT_FALSE(GetSceneRouting());
    SetAnonymousRequestStorage(nullptr);
    SetGlobalClientConfig(nullptr);
    GetApplicationParams().Empty();
    SceneStageFixture::TearDown();
    SetGlobalUtilsLog(nullptr);
  }
  // A routing over a context whose launch parameters are silent or not.
  void MakeRouting(bool ASilent) {
    // The old routing is released before a new one is built, since building a second while one is
    // live throws, as OneRoutingAtATime shows.
    Routing = nullptr;
    // A removed object passes to the remover's care.
    auto* previous = Context->GetContextObjectAs<TTestLaunchParameters>("LaunchParameters");
    Context->RemoveContextObject("LaunchParameters");
    delete previous;
    auto params = std::make_unique<TTestLaunchParameters>();
    // /silent is the only parameter used; an empty list gives parameters that are not silent.
    params->ParseParameters(ASilent ? TKVXParameterList{"/silent"} : TKVXParameterList{});
    ASSERT_TRUE(Context->AddContextObject("LaunchParameters", params));
    // Attendees serves as the service factory. The fixture holds both services, so they outlive
    // every routing built here.
    Routing = MakeKVX<TKVXSceneRouting>(TKVXPtr<IKVXAsyncServiceFactory>(Attendees), Context,
                                        TKVXPtr<IKVXAsyncTokenService>(Tokens));
  }
  // Adds one server entry for KServer. The tests pass an empty login and password to get an entry
  // with nothing to log in with.
  TKVXRSServer* AddEntry(const std::string& ALogin, const std::string& APassword, bool AOnlySSO) {
    TKVXRSServer* entry = Config->GetRSServers()->Add();
    entry->SetAddress(KServer);
    entry->SetLogin(ALogin);
    entry->SetPassword(TKVXServerPassword::FromString(APassword));
    entry->SetOnlySSO(AOnlySSO);
    return entry;
  }
  // Each call of the returned proc adds one to ProcCalls, which the tests read to see whether the
  // routing reached the join.
  TKVXRoutProc CountingProc() {
    return [this] { ++ProcCalls; };
  }
  TKVXPtr<IKVXStageController> SubStageOf(const TKVXPtr<IKVXSceneController>& AHost) {
    auto* host = dynamic_cast<TKVXConnectionHostController*>(AHost.get());
    return host ? host->GetSubStageController() : nullptr;
  }
  // Stores a guest request REQ-7 for meeting M1 on KServer, named Ann, with an old session token.
  // What the routing then does depends on the status each test scripts for
  // GetWaitingRequestStatus.
  void StoreApprovedRequest() {
    auto stored = MakeKVX<TFakeMeetingConnectInfos>(KServer, "M1");
    stored->SetRequestUID("REQ-7");
    stored->SetIsAnonymous(true);
    stored->SetFullname("Ann");
    stored->SetUserToken(MakeKVX<TKVXUserToken>("r", 60, "old-session", 60, ""));
    Storage->Entries.push_back({KServer, TKVXPtr<IKVXMeetingConnectInfos>(stored)});
  }

  static constexpr const char* KServer = "https://meet.example";
  TTempDir Dir;
  TKVXPtr<TDebugRecorder> Log_;
  TKVXPtr<TKVXClientConfig> Config;
  TKVXPtr<IKVXConnectInfos> ConnectInfos = NewConnectInfos();
  TKVXPtr<TFakeAttendeeService> Attendees = MakeKVX<TFakeAttendeeService>();
  TKVXPtr<TFakeTokenService> Tokens = MakeKVX<TFakeTokenService>();
  TKVXPtr<TFakeRequestStorage> Storage;
  TKVXPtr<TFakeMeetingConnectInfos> Meeting;
  TKVXPtr<TKVXSceneRouting> Routing;
  int ProcCalls = 0;
};

// Only GetPinCodeEnabled varies. In the switch table, a PIN from the link leads to caaConnectByPin
// only when it is true.
class TFakeVersion : public TKVXInterfacedObject, public virtual IKVXVersionInfos {
 public:
  explicit TFakeVersion(bool APinCodeEnabled) : FPin(APinCodeEnabled) {}
  TKVXProtocolVersion GetProtocolVersion() override { return {}; }
  std::string GetUpdPath() override { return {}; }
  std::string GetInstallerUrl() override { return {}; }
  std::string GetHelpPath() override { return {}; }
  bool GetDelegateAuth() override { return false; }
  std::string GetCustomThemeUrl() override { return {}; }
  std::string GetCustomThemeSig() override { return {}; }
  std::string GetSupportPath() override { return {}; }
  std::string GetServerName() override { return {}; }
  bool GetPinCodeEnabled() override { return FPin; }
  bool GetFreeRegistrationEnabled() override { return false; }
  std::string GetSsoUrl() override { return {}; }
  std::string GetSsoCustomText() override { return {}; }
  bool GetOTPEnabled() override { return false; }
  int32_t GetTOTPLength() override { return 6; }
  void Assign(const TKVXPtr<IKVXVersionInfos>&) override {}
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TFakeVersion>(FPin); }

 private:
  bool FPin;
};

// One row of the connect switch table. Action and the Link fields go into the launch data, and
// Expected is the automatic action the connect switch scene's model must carry.
struct TSwitchCase {
  const char* Title;
  const char* Action;
  // Entry: login, stored password ("WC:" + text: protected form of the text), only-SSO.
  bool HasEntry;
  const char* EntryLogin;
  const char* EntryPassword;
  bool OnlySSO;
  bool Silent;
  const char* LinkLogin;
  const char* LinkPassword;
  const char* LinkPin;
  bool PinEnabled;
  TKVXConnectSwitchAutoAction Expected;
};

TEST_F(SceneRoutingTest, ServerSelectionChoosesTheConnectSwitchAction) {
  using A = TKVXConnectSwitchAutoAction;
  const TSwitchCase cases[] = {
      {"createAccount beats stored credentials", "createAccount", true, "bob", "jwt:t", false,
       false, "", "", "", true, A::caaCreateAccount},
      {"action compared with case", "CreateAccount", false, "", "", false, false, "", "", "", true,
       A::caaNone},
      {"otpLogin", "otpLogin", true, "bob", "pw", false, false, "", "", "", true, A::caaLoginOTP},
      {"otpSignup", "otpSignup", false, "", "", false, false, "", "", "", true,
       A::caaConfirmAccountOtp},
      {"plain remember-me token", "", true, "bob", "saml_remember_me:x", false, false, "", "", "",
       true, A::caaLoginWithRememberMeToken},
      {"wc: over jwt: beats only-SSO", "", true, "bob", "WC:jwt:abc", true, false, "", "", "", true,
       A::caaLoginWithRememberMeToken},
      {"wc: over a password: only-SSO", "", true, "bob", "WC:secret", true, false, "", "", "", true,
       A::caaLoginSSO},
      {"undecodable wc: is no token", "", true, "bob", "wc:%%%", false, false, "", "", "", true,
       A::caaLoginWithPassword},
      {"stored login", "", true, "bob", "", false, false, "", "", "", true,
       A::caaLoginWithPassword},
      {"link PIN with PINs enabled", "", false, "", "", false, false, "", "", " 123 ", true,
       A::caaConnectByPin},
      {"link PIN with PINs disabled", "", false, "", "", false, false, "", "", "123", false,
       A::caaNone},
      {"silent login, password and PIN id", "", false, "", "", false, true, "gw", "pw", "9", true,
       A::caaConnectByPin},
      {"silent login and password", "", false, "", "", false, true, "gw", "pw", "", true,
       A::caaLoginWithPassword},
      {"silent without a login joins by PIN", "", false, "", "", false, true, "", "", "", true,
       A::caaConnectByPin},
      {"nothing known", "", true, "", "", false, false, "", "", "", true, A::caaNone},
  };
  // Produces the protected form of a "WC:" password for the entry's account name, so the routing
  // reads that form from the config.
  TKVXSecurePasswordStore store;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // Each row starts from an empty server list and gets a fresh routing with its own launch
    // parameters, so rows do not affect each other.
    Config->GetRSServers()->Clear();
    std::string password = c.EntryPassword;
    // Only the upper-case prefix is encoded. The lower-case "wc:%%%" row is stored as typed, to
    // give a protected form that cannot be decoded.
    if (password.rfind("WC:", 0) == 0)
      password = store
                     .EncodePassword(PasswordAccountName(c.EntryLogin, KServer),
                                     TKVXSecureString::FromString(password.substr(3)))
                     .ToString();
    if (c.HasEntry) AddEntry(c.EntryLogin, password, c.OnlySSO);
    GetApplicationParams().FillIn("kvx://x/", KServer, TKVXLanguages::wlSystem, "", c.Action,
                                  c.LinkPin, "", "", TKVXSecureString::FromString(c.LinkPassword),
                                  c.LinkLogin);
    MakeRouting(c.Silent);
    // The route pushes the connect switch scene before returning, so its model is read without
    // RunQueued.
    Routing->RoutServerSelection(Main, ConnectInfos, MakeKVX<TFakeVersion>(c.PinEnabled));
    auto model = ModelOf<IKVXConnectSwitchSceneInfos>("connectSwitchScene");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetAutoAction(), c.Expected);
    EXPECT_EQ(model->GetConnectInfos().get(), ConnectInfos.get());
    // Pops the connect switch scene so the next row starts from home again.
    Main->PopScene();
  }
  // The undecodable row must have logged that the protected text could not be turned back.
  EXPECT_TRUE(Log_->Has("could not be turned back"));
}

TEST_F(SceneRoutingTest, StoredApprovedRequestJoinsWithARenewedTokenAfterTheCallersHandler) {
  StoreApprovedRequest();
  Attendees->Results["GetWaitingRequestStatus"] =
      MakeKVX<TFakeRequestStatus>(WaitingUserStatus::APPROVED);
  Tokens->Result = MakeKVX<TKVXUserToken>("r2", 600, "new-session", 300, "remember");
  // The route only queues its work; the first assertion after it relies on that.
  Routing->RoutConnectByPIN(Main, ConnectInfos, CountingProc(), nullptr, Meeting);
  EXPECT_TRUE(Attendees->Calls.empty());  // not inside the caller's handler
  RunQueued();
  // The service is prepared for the server, then asked for the status of the stored request's UID.
  EXPECT_EQ(Attendees->Calls,
            (TCalls{"SetUp(https://meet.example)", "GetWaitingRequestStatus(REQ-7)"}));
  // The refresh uses the stored old session token and the same request UID.
  EXPECT_EQ(Tokens->Calls, TCalls{"refreshMyToken(old-session,REQ-7)"});
  EXPECT_EQ(Meeting->GetFullname(), "Ann");
  // Meeting was filled from the stored request, which brought the name Ann, and was then given the
  // refreshed token.
  EXPECT_EQ(Meeting->GetUserToken()->GetSessionToken(), "new-session");
  // Empty, although the refresh result was built with a non-empty fifth argument.
  EXPECT_EQ(Meeting->GetUserToken()->GetRememberMeToken(), "");
  // The renewed request is written back to storage with its new session token.
  EXPECT_EQ(Storage->Added, std::vector<std::string>{"https://meet.example M1 new-session"});
  // An approved request runs the join proc once and pushes no host.
  EXPECT_EQ(ProcCalls, 1);
  EXPECT_EQ(Names(Main), std::vector<std::string>{"home"});
}

TEST_F(SceneRoutingTest, PendingStoredRequestWaitsInAHost) {
  StoreApprovedRequest();
  Attendees->Results["GetWaitingRequestStatus"] =
      MakeKVX<TFakeRequestStatus>(WaitingUserStatus::PENDING);
  Tokens->Result = MakeKVX<TKVXUserToken>("r2", 600, "new-session", 300, "");
  Routing->RoutConnectByPIN(Main, ConnectInfos, CountingProc(), nullptr, Meeting);
  RunQueued();
  // A pending request opens a host whose only scene is the waiting scene, and the waiting scene
  // shares the same Meeting object.
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
  EXPECT_EQ(Names(TopSubStage()), std::vector<std::string>{"waitingForMeetingParticipationScene"});
  auto waiting =
      ModelOf<IKVXWaitingForMeetingParticipationSceneInfos>("waitingForMeetingParticipationScene");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->GetMeetingConnectInfos().get(),
            static_cast<IKVXMeetingConnectInfos*>(Meeting.get()));
  // Admitted: the token is renewed, then the join goes on.
  waiting->GetStatusProc()(nullptr);
  RunQueued();
  // After the waiting scene's status proc fires: exactly one refresh, then one join.
  EXPECT_EQ(Tokens->Calls.size(), 1u);
  EXPECT_EQ(ProcCalls, 1);
}

// Status and Refresh are what the two services answer. LogLine, when not empty, must appear in the
// log.
struct TFreshSetupCase {
  const char* Title;
  TKVXPtr<IKVXInterface> Status;
  TKVXPtr<IKVXInterface> Refresh;
  const char* LogLine;
};

TEST_F(SceneRoutingTest, RejectedOrFailedStoredRequestsStartAFreshSetup) {
  const TFreshSetupCase cases[] = {
      {"rejected", MakeKVX<TFakeRequestStatus>(WaitingUserStatus::REJECTED), nullptr, ""},
      {"failed status", ErrorResult("status down"), nullptr, "GetWaitingRequestStatus exception"},
      {"failed refresh", MakeKVX<TFakeRequestStatus>(WaitingUserStatus::APPROVED),
       ErrorResult("token down"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // Storage is emptied and refilled for each row, so each row sees exactly one stored request.
    Storage->Entries.clear();
    StoreApprovedRequest();
    Attendees->Results["GetWaitingRequestStatus"] = c.Status;
    Tokens->Result = c.Refresh;
    Log_->Lines.clear();
    Routing->RoutConnectByPIN(Main, ConnectInfos, CountingProc(), nullptr, Meeting);
    RunQueued();
    EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
    EXPECT_EQ(Names(TopSubStage()), std::vector<std::string>{"meetingSetupScene"});
    // An empty LogLine skips the log check; only the failed status row names a line.
    if (*c.LogLine) {
      EXPECT_TRUE(Log_->Has(c.LogLine));
    }
    auto setup = ModelOf<IKVXMeetingSetupSceneInfos>("meetingSetupScene");
    ASSERT_TRUE(setup);
    // The setup model's host controller is the host on top of the main stage, so the next scenes
    // go onto that same host.
    EXPECT_EQ(setup->GetHostController().get(), Main->GetLastScene().get());
    // Confirmed: the guest is asked for a name on the same host, the request sent at once.
    setup->GetValidProc()(MakeKVX<TFakeSetupController>(true));
    EXPECT_EQ(Names(TopSubStage()),
              (std::vector<std::string>{"meetingSetupScene", "askForMeetingParticipationScene"}));
    auto ask = ModelOf<IKVXAskForMeetingParticipationSceneInfos>("askForMeetingParticipationScene");
    EXPECT_TRUE(ask->GetAutoSendRequest());
    // The guest is sent to ask for participation rather than to the join, so the proc has not run.
    EXPECT_EQ(ProcCalls, 0);
    // Popping the host and draining the loop leaves only home for the next row.
    Main->PopScene();
    RunQueued();
  }
}

TEST_F(SceneRoutingTest, LinkPasswordBecomesAOneHourSessionToken) {
  // The link brings a name, a password and a request UID. The routing turns the password into the
  // session token without calling any service.
  GetApplicationParams().FillIn("kvx://meet.example/?p=tok", KServer, TKVXLanguages::wlSystem,
                                "Guest", "", "", "", "", TKVXSecureString::FromString("link-token"),
                                "REQ-9");
  Routing->RoutConnectByPIN(Main, ConnectInfos, CountingProc(), nullptr, Meeting);
  RunQueued();
  EXPECT_EQ(ProcCalls, 1);
  auto token = Meeting->GetUserToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->GetSessionToken(), "link-token");
  // 3600 seconds is one hour. The token has no refresh part.
  EXPECT_EQ(token->GetSessionTokenExpiryDelay(), 3600);
  EXPECT_EQ(token->GetRefreshTokenExpiryDelay(), 0);
  EXPECT_EQ(token->GetRefreshToken(), "");
  EXPECT_EQ(Meeting->GetRequestUID(), "REQ-9");
  EXPECT_EQ(Meeting->GetFullname(), "Guest");
  EXPECT_TRUE(Meeting->GetIsAnonymous());
  // The password and the link URL are cleared from the global parameters once used.
  EXPECT_TRUE(GetApplicationParams().Password().IsEmpty());
  EXPECT_TRUE(GetApplicationParams().KVXUrl().empty());
  EXPECT_TRUE(Attendees->Calls.empty());
  EXPECT_EQ(Names(Main), std::vector<std::string>{"home"});
}

// Result is the answer to GetMyStatus. Procs, Main and Sub are the expected join count and stage
// names, and Except is a substring of the error text, empty when no error is expected.
struct TStatusCase {
  const char* Title;
  TKVXPtr<IKVXInterface> Result;
  int Procs;
  std::vector<std::string> Main;
  std::vector<std::string> Sub;
  std::string Except;
};

TEST_F(SceneRoutingTest, MainToMeetingFollowsTheUsersStatus) {
  using S = UserMeetingStatus;
  const std::vector<std::string> home = {"home"}, hosted = {"home", "connectionHostScene"};
  const TStatusCase cases[] = {
      {"attendee", MakeKVX<TFakeMyStatus>(S::ATTENDEE), 1, home, {}, ""},
      {"organizer", MakeKVX<TFakeMyStatus>(S::ORGANIZER), 1, home, {}, ""},
      {"waiting",
       MakeKVX<TFakeMyStatus>(S::WAITING),
       0,
       hosted,
       {"waitingForMeetingParticipationScene"},
       ""},
      {"none", MakeKVX<TFakeMyStatus>(S::NONE), 0, hosted, {"askForMeetingParticipationScene"}, ""},
      {"failure", ErrorResult("no status"), 0, home, {}, "no status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    ProcCalls = 0;
    std::string except;
    // The same routing is reused across rows; only the scripted status changes.
    Attendees->Results["GetMyStatus"] = c.Result;
    Routing->RoutMainToMeeting(
        Main, ConnectInfos, CountingProc(), [&except](const std::string& AText) { except = AText; },
        "", Meeting);
    RunQueued();
    EXPECT_EQ(ProcCalls, c.Procs);
    EXPECT_EQ(Names(Main), c.Main);
    if (!c.Sub.empty()) {
      EXPECT_EQ(Names(TopSubStage()), c.Sub);
    }
    // Error text must appear exactly when one is expected. The find below then always passes for
    // an empty Except, since an empty string is found at position 0.
    EXPECT_EQ(except.empty(), c.Except.empty());
    EXPECT_NE(except.find(c.Except), std::string::npos);
    if (!c.Except.empty()) {
      EXPECT_TRUE(Log_->Has("GetMyStatus exception") && Log_->Has("no status"));
    }
    // Only the hosted rows pushed something; popping the host restores home for the next row.
    if (Names(Main).size() > 1) Main->PopScene();
  }
  // The ask scene of a signed-in user waits for the user's click.
  EXPECT_FALSE(ModelOf<IKVXAskForMeetingParticipationSceneInfos>("askForMeetingParticipationScene")
                   ->GetAutoSendRequest());
}

TEST_F(SceneRoutingTest, MainToMeetingWithAPinReadsTheMeetingFirst) {
  Attendees->Results["GetMeetingUID"] = MakeKVX<TFakeMeetingUID>();
  Attendees->Results["GetMyStatus"] = MakeKVX<TFakeMyStatus>(UserMeetingStatus::NONE);
  Routing->RoutMainToMeeting(Main, ConnectInfos, CountingProc(), nullptr, "4711", Meeting);
  RunQueued();
  // The PIN is first turned into a meeting UID, using the meeting's own UID M1 and the PIN. The
  // status is then asked for the UID the server returned, and each call prepares the service
  // again.
  EXPECT_EQ(Attendees->Calls, (TCalls{"SetUp(https://meet.example)", "GetMeetingUID(M1,4711)",
                                      "SetUp(https://meet.example)", "GetMyStatus(UID-42)"}));
  auto ask = ModelOf<IKVXAskForMeetingParticipationSceneInfos>("askForMeetingParticipationScene");
  ASSERT_TRUE(ask);
  auto listing = ask->GetMeetingListingInfos();
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->GetSubject(), "Weekly");
  EXPECT_EQ(listing->GetCreatorEmail(), "owner@example.com");
  EXPECT_EQ(listing->GetServerAddress(), KServer);
  EXPECT_EQ(listing->GetStartDate(), TKVXLocalDateTime{1234});
  // The PIN must not reach the log.
  EXPECT_FALSE(Log_->Has("4711"));

  std::string except;
  // A failed PIN lookup reaches both the caller's error handler and the log.
  Attendees->Results["GetMeetingUID"] = ErrorResult("bad pin");
  Routing->RoutMainToMeeting(
      Main, ConnectInfos, CountingProc(), [&except](const std::string& AText) { except = AText; },
      "1", Meeting);
  RunQueued();
  EXPECT_NE(except.find("bad pin"), std::string::npos);
  EXPECT_TRUE(Log_->Has("GetMeetingUID exception") && Log_->Has("bad pin"));
}

TEST_F(SceneRoutingTest, MeetingSetupIsSkippedWhenTurnedOffOrSilent) {
  Config->SetDontShowMeetingWizard(true);
  // With the wizard turned off, the proc runs at once, with no loop turn and no scene pushed.
  Routing->RoutMainToMeetingSetup(Main, ConnectInfos, CountingProc(), Meeting);
  EXPECT_EQ(ProcCalls, 1);
  Config->SetDontShowMeetingWizard(false);
  // A silent routing also skips the setup, even though the flag is off again.
  MakeRouting(true);
  Routing->RoutMainToMeetingSetup(Main, ConnectInfos, CountingProc(), Meeting);
  EXPECT_EQ(ProcCalls, 2);
  EXPECT_EQ(Names(Main), std::vector<std::string>{"home"});
}

TEST_F(SceneRoutingTest, ConfirmedSetupSavesTheFlagAndLeavesTheHost) {
  Routing->RoutMainToMeetingSetup(Main, ConnectInfos, CountingProc(), Meeting);
  // Not yet: the setup waits in a host for the user.
  EXPECT_EQ(ProcCalls, 0);
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
  EXPECT_EQ(Names(TopSubStage()), std::vector<std::string>{"meetingSetupScene"});
  auto setup = ModelOf<IKVXMeetingSetupSceneInfos>("meetingSetupScene");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->GetHostController().get(), Main->GetLastScene().get());
  EXPECT_EQ(setup->GetMeetingConnectInfos().get(),
            static_cast<IKVXMeetingConnectInfos*>(Meeting.get()));

  setup->GetValidProc()(MakeKVX<TFakeSetupController>(false));  // "don't show again"
  // The proc runs at once, and the host is gone without a loop turn.
  EXPECT_EQ(ProcCalls, 1);
  EXPECT_EQ(Names(Main), std::vector<std::string>{"home"});
  // A second config reads the same file, so the flag must have been saved to disk and not only
  // held in memory.
  auto reread =
      MakeKVX<TKVXClientConfig>(MakeKVX<TKVXRetryOpenFile>(MakeKVX<TKVXFileSystem>()), true,
                                MakeKVX<TKVXProxySettingsCache>(), "", Dir / "Config.xml");
  EXPECT_TRUE(reread->GetDontShowMeetingWizard());
}

TEST_F(SceneRoutingTest, AskLeadsToWaitingAfterTheCallersHandler) {
  int asked = 0;
  // The waiting scene must call the caller's status proc unchanged, with null.
  TKVXAskForMeetingParticipationProc onStatus = [&asked](const TKVXPtr<IKVXInterface>& AArg) {
    EXPECT_FALSE(AArg);
    ++asked;
  };
  // Home, PIN, setup and ask are on the stage, so the guest route has scenes to unwind.
  Main->PushScene("connectByPinScene", nullptr, false);
  Main->PushScene("meetingSetupScene", nullptr, false);
  Main->PushScene("askForMeetingParticipationScene", nullptr, false);
  Meeting->SetIsAnonymous(true);
  auto guestAsk = MakeKVX<TKVXAskForMeetingParticipationSceneInfos>(ConnectInfos, onStatus, nullptr,
                                                                    Meeting, true);
  Routing->RoutAskToWaitingForMeetingParticipation(Main, ConnectInfos, guestAsk);
  // Nothing changes until the main loop turns.
  EXPECT_EQ(Names(Main).size(), 4u);
  RunQueued();
  // A guest goes back to the PIN scene, then waits.
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectByPinScene",
                                                   "waitingForMeetingParticipationScene"}));
  ModelOf<IKVXWaitingForMeetingParticipationSceneInfos>("waitingForMeetingParticipationScene")
      ->GetStatusProc()(nullptr);
  EXPECT_EQ(asked, 1);

  // A signed-in user's ask scene is replaced.
  Main->PushScene("askForMeetingParticipationScene", nullptr, false);
  Meeting->SetIsAnonymous(false);
  // A signed-in user without automatic sending: only the ask scene is replaced, so the earlier
  // waiting scene stays below the new one.
  Routing->RoutAskToWaitingForMeetingParticipation(
      Main, ConnectInfos,
      MakeKVX<TKVXAskForMeetingParticipationSceneInfos>(ConnectInfos, nullptr, nullptr, Meeting,
                                                        false));
  RunQueued();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectByPinScene",
                                                   "waitingForMeetingParticipationScene",
                                                   "waitingForMeetingParticipationScene"}));
}

TEST_F(SceneRoutingTest, ActivationRoutesAndTheLinkActivationStoresTheAccount) {
  const TKVXSecureString protectedPassword = TKVXSecureString::FromString("wc:protected");
  // The sign-up route passes the protected password on as given; it is compared by value.
  Routing->RoutWaitingForUserActivation(Main, ConnectInfos, protectedPassword, "new@example.com");
  auto code = ModelOf<IKVXWaitingForUserActivationSceneInfos>("waitingForUserActivationScene");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->GetMode(), TKVXWaitingForUserActivationSceneMode::smSignup);
  EXPECT_EQ(code->GetSignupEmail(), "new@example.com");
  EXPECT_TRUE(code->GetSignupPassword() == protectedPassword);

  // An entry with no login, which the link activation fills in.
  AddEntry("", "", false);
  ConnectInfos->SetErrorState(TKVXConnectInfosErrorState::esUserIsDisabled);
  Main->PushScene("connectSwitchScene", nullptr, false);
  Routing->RoutWaitingForUserActivationRetro(Main, ConnectInfos, protectedPassword,
                                             "new@example.com");
  auto link =
      ModelOf<IKVXWaitingForUserActivationRetroSceneInfos>("waitingForUserActivationRetroScene");
  ASSERT_TRUE(link);
  // Running the retro scene's proc stores the account, turns remember-me on, clears the error
  // state and pushes auth selection set to log in with a password.
  link->GetProc()();
  TKVXRSServer* entry = Config->GetRSServers()->GetRSServerByAddress(KServer);
  EXPECT_EQ(entry->GetLogin(), "new@example.com");
  EXPECT_EQ(entry->GetPassword().ToString(), "wc:protected");
  EXPECT_TRUE(Config->GetRememberMe());
  EXPECT_EQ(ConnectInfos->GetErrorState(), TKVXConnectInfosErrorState::esNone);
  // The retro scene does not remain on the stack; auth selection sits above the connect switch.
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "waitingForUserActivationScene",
                                                   "connectSwitchScene", "authSelectionScene"}));
  EXPECT_EQ(ModelOf<IKVXAuthSelectionSceneInfos>("authSelectionScene")->GetAutoAction(),
            TKVXAuthSelectionAutoAction::saaLoginWithPassword);
}

TEST_F(SceneRoutingTest, OneRoutingAtATime) {
  EXPECT_EQ(GetSceneRouting().get(), static_cast<IKVXSceneRouting*>(Routing.get()));
  // While one routing is registered, building another throws and leaves the registered one in
  // place.
  EXPECT_ANY_THROW(MakeKVX<TKVXSceneRouting>(TKVXPtr<IKVXAsyncServiceFactory>(Attendees), Context,
                                             TKVXPtr<IKVXAsyncTokenService>(Tokens)));
  EXPECT_EQ(GetSceneRouting().get(), static_cast<IKVXSceneRouting*>(Routing.get()));
}

}  // namespace
}  // namespace kvx::test
