#pragma once
// The one place that decides which scene comes next on the sign-in and join roads. Called on the
// main thread; web-service results come back there.

#include <functional>
#include <string>

#include "config/credentials/KVXConnectInfos.h"
#include "config/credentials/KVXSecureString.h"
#include "scenes/askformeetingparticipation/KVXAskForMeetingParticipationSceneInfos.h"
#include "scenes/connectbypin/KVXMeetingConnectInfos.h"
#include "ui/KVXStage.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"
#include "webservices/services/version/KVXVersionInfos.h"

namespace kvx {

// The road is clear: the caller goes on (usually joining the meeting).
using TKVXRoutProc = std::function<void()>;
// A step failed, with the error's text.
using TKVXRoutExceptProc = std::function<void(const std::string&)>;

class IKVXSceneRouting : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9F3B6D20-4A18-4C7E-B5E9-1D0A2C8E6F47}");
  // Pushes "connectSwitchScene" with the action the launch link and the stored server entry ask.
  virtual void RoutServerSelection(const TKVXPtr<IKVXStageController>& AStageController,
                                   const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                   const TKVXPtr<IKVXVersionInfos>& AVersion) = 0;
  virtual void RoutWaitingForUserActivation(const TKVXPtr<IKVXStageController>& AStageController,
                                            const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                            const TKVXSecureString& APassword,
                                            const std::string& AEmail) = 0;
  virtual void RoutWaitingForUserActivationRetro(
      const TKVXPtr<IKVXStageController>& AStageController,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos, const TKVXSecureString& APassword,
      const std::string& AEmail) = 0;
  // A guest's join, after the caller's handler: a stored request, a link's token or the setup.
  virtual void RoutConnectByPIN(const TKVXPtr<IKVXStageController>& AStageController,
                                const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
                                const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
                                const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) = 0;
  // A signed-in user's join: the PIN check (when given), then the user's status in the meeting.
  virtual void RoutMainToMeeting(const TKVXPtr<IKVXStageController>& AStageController,
                                 const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
                                 TKVXRoutExceptProc AExceptProc, const std::string& APINCode,
                                 const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) = 0;
  // The device setup before a join, unless the user turned it off.
  virtual void RoutMainToMeetingSetup(
      const TKVXPtr<IKVXStageController>& AStageController,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos, TKVXRoutProc AProc,
      const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) = 0;
  // From the sent request to the wait for the organizer, after the caller's handler.
  virtual void RoutAskToWaitingForMeetingParticipation(
      const TKVXPtr<IKVXStageController>& AStageController,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
      const TKVXPtr<IKVXAskForMeetingParticipationSceneInfos>&
          AAskForMeetingParticipationSceneInfos) = 0;
};

// The routing of the process, nullptr while none lives. The global does not keep it alive.
TKVXPtr<IKVXSceneRouting> GetSceneRouting();

}  // namespace kvx
