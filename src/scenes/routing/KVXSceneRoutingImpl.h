/*
 * Declares the routing object that carries the user from one scene to the next. Each public Rout*
 * entry takes the stage to show scenes on, the connection details and the data of its route. Most
 * private steps pass the same stage, connection, callback, listing and meeting arguments onward.
 * The routing keeps the attendee-service factory, the token service, the application context, a
 * password store and one flag, FSilentMode. Only RefreshGuestToken takes its stage as an
 * IKVXWeakRef, and only RoutMainToMeeting and ReadMyStatus take an exception callback.
 */
#pragma once
// The scene routing of the process (see KVXSceneRouting.h). Main thread only. Every asynchronous
// step keeps its arguments in its closure until its result arrives; closures hold stages and
// the routing weakly, so a stage or routing that went meanwhile simply ends the road.

#include <string>

#include "config/credentials/KVXSecurePasswordStore.h"
#include "foundation/di/KVXApplicationContext.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "scenes/routing/KVXSceneRouting.h"
#include "webservices/KVXFirstRestWebServices.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/services/token/KVXTokenWebService.h"

namespace kvx {

// Derives from the weak-interfaced base, the kind of object the closures described above can hold
// weakly; IKVXSceneRouting is inherited virtually.
class TKVXSceneRouting : public TKVXWeakInterfacedObject, public virtual IKVXSceneRouting {
 public:
  // One at a time ("TKVXSceneRouting is a singleton"); its global is cleared when it goes. The
  // factory makes IKVXAsyncMeetingAttendeeService ("ama"); the token service ("ats") and the
  // context ("c") are required.
  TKVXSceneRouting(TKVXPtr<IKVXAsyncServiceFactory> AAsyncMeetingAttendeeWebServiceFactory,
                   TKVXPtr<IKVXApplicationContext> AApplicationContext,
                   TKVXPtr<IKVXAsyncTokenService> ATokenService);
  ~TKVXSceneRouting() override;

  // Receives the version information alongside the connection details and takes no callback of its
  // own.
  void RoutServerSelection(const TKVXPtr<IKVXStageController>& AStageController,
                           const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                           const TKVXPtr<IKVXVersionInfos>& AVersion) override;
  // Takes the values the code scene's Setup stores, apart from the mode: connect infos, the
  // protected password and the e-mail.
  void RoutWaitingForUserActivation(const TKVXPtr<IKVXStageController>& AStageController,
                                    const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                    const TKVXSecureString& APassword,
                                    const std::string& AEmail) override;
  // Same arguments as RoutWaitingForUserActivation; the link scene's model also holds a proc,
  // which is not a parameter here.
  void RoutWaitingForUserActivationRetro(const TKVXPtr<IKVXStageController>& AStageController,
                                         const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                         const TKVXSecureString& APassword,
                                         const std::string& AEmail) override;
  // Entry of the connect-by-PIN road; AProc and the listing and meeting infos are the values the
  // private steps below carry along.
  void RoutConnectByPIN(const TKVXPtr<IKVXStageController>& AStageController,
                        const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
                        const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
                        const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) override;
  // Besides AProc it takes AExceptProc and the PIN as text; ReadMyStatus is the one private step
  // with the same pair of callbacks.
  void RoutMainToMeeting(const TKVXPtr<IKVXStageController>& AStageController,
                         const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
                         TKVXRoutExceptProc AExceptProc, const std::string& APINCode,
                         const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) override;
  void RoutMainToMeetingSetup(
      const TKVXPtr<IKVXStageController>& AStageController,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
      const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) override;
  // Takes the ask-for-participation scene's infos whole, rather than the separate listing and
  // meeting infos the other routes take.
  void RoutAskToWaitingForMeetingParticipation(
      const TKVXPtr<IKVXStageController>& AStageController,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
      const TKVXPtr<IKVXAskForMeetingParticipationSceneInfos>&
          AAskForMeetingParticipationSceneInfos) override;

 private:
  using TStage = TKVXPtr<IKVXStageController>;
  using TConnect = TKVXPtr<IKVXConnectInfos>;
  using TListing = TKVXPtr<IKVXMeetingListingInfos>;
  using TMeeting = TKVXPtr<IKVXMeetingConnectInfos>;

  void ConnectByPINNow(const TStage& AStage, const TConnect& AConnectInfos, TKVXRoutProc AProc,
                       const TListing& AListing, const TMeeting& AMeeting);
  // Takes the stage as an IKVXWeakRef, so this step does not itself keep the stage alive; the
  // reference has to be resolved before use, and a stage that went is to be expected.
  void RefreshGuestToken(const TKVXPtr<IKVXWeakRef>& AStage, const TConnect& AConnectInfos,
                         TKVXRoutProc AProc, const TListing& AListing, const TMeeting& AMeeting);
  void RoutAnonymousMeetingConnection(const TStage& AStage, const TConnect& AConnectInfos,
                                      TKVXRoutProc AProc, const TListing& AListing,
                                      const TMeeting& AMeeting);
  void OpenANonymousMeetingSetup(const TStage& AStage, const TConnect& AConnectInfos,
                                 TKVXRoutProc AProc, const TListing& AListing,
                                 const TMeeting& AMeeting);
  // AAutoSendRequest is the only flag among the private steps; the other arguments match the
  // neighbouring steps.
  void OpenAskForMeetingParticipation(const TStage& AStage, const TConnect& AConnectInfos,
                                      TKVXRoutProc AProc, const TListing& AListing,
                                      const TMeeting& AMeeting, bool AAutoSendRequest);
  void OpenWaitingForMeetingParticipation(const TStage& AStage, const TConnect& AConnectInfos,
                                          TKVXRoutProc AProc, const TListing& AListing,
                                          const TMeeting& AMeeting);
  void ReadMyStatus(const TStage& AStage, const TConnect& AConnectInfos, TKVXRoutProc AProc,
                    TKVXRoutExceptProc AExceptProc, const TListing& AListing,
                    const TMeeting& AMeeting);
  // Unlike the steps above, it takes no listing infos.
  void OpenMeetingSetup(const TStage& AStage, const TConnect& AConnectInfos, TKVXRoutProc AProc,
                        const TMeeting& AMeeting);
  // Pushes a host without a first scene (logo and settings hidden, back always leaving) and
  // gives its sub-stage; nullptr when the push failed.
  TStage PushEmptyHost(const TStage& AStage, const TConnect& AConnectInfos);
  // Returns an attendee service, the type the constructor's comment says the factory makes, for
  // the given connection details.
  TKVXPtr<IKVXAsyncMeetingAttendeeService> NewAttendeeService(const TConnect& AConnectInfos);
  bool DontShowMeetingWizard();
  void SetAndSaveClientConfigFlag(bool ADontShowMeetingWizard);

  TKVXPtr<IKVXAsyncServiceFactory> FAsyncMeetingAttendeeWebServiceFactory;
  TKVXPtr<IKVXAsyncTokenService> FTokenService;
  // Starts false; no constructor parameter sets it.
  bool FSilentMode = false;
  TKVXPtr<IKVXApplicationContext> FApplicationContext;
  // Not among the constructor's parameters, unlike the other three pointers.
  TKVXPtr<IKVXSecurePasswordStore> FSecurePasswordStore;
};

}  // namespace kvx
