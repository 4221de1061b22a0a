/*
 * Declares the model of the scene that waits for the organizer's answer to a participation
 * request, together with a controller interface and the callback type that receives that
 * controller. The model stores connect infos, the status callback, and the meeting listing and
 * connect infos. The implementation's constructor hands them to its own Setup, and each getter
 * returns its stored field.
 */
#pragma once
// The model of "waitingForMeetingParticipationScene": the request waiting for the organizer and
// who hears of its outcome. Main thread only.

#include <functional>

#include "config/credentials/KVXConnectInfos.h"
#include "scenes/connectbypin/KVXMeetingConnectInfos.h"
#include "ui/KVXScene.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"

namespace kvx {

// Adds nothing to IKVXSceneController but its IID, by which this scene's controller is told apart;
// that IID must stay distinct from the model's IID just below.
class IKVXWaitingForMeetingParticipationController : public virtual IKVXSceneController {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6C1F3A82-05D9-4E67-B4A1-9E2C7D0F5B32}");
};

using TKVXWaitingForMeetingParticipationProc =
    std::function<void(const TKVXPtr<IKVXWaitingForMeetingParticipationController>&)>;

class IKVXWaitingForMeetingParticipationSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6C1F3A82-05D9-4E67-B4A1-9E2C7D0F5B33}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() = 0;
  virtual TKVXPtr<IKVXMeetingListingInfos> GetMeetingListingInfos() = 0;
  // Gives the stored std::function; it is empty if Setup received none, and calling an empty one
  // throws std::bad_function_call.
  virtual TKVXWaitingForMeetingParticipationProc GetStatusProc() = 0;
  // Takes the listing infos before the meeting infos, the reverse of the field order below, so
  // callers must pass them in this order.
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                     TKVXWaitingForMeetingParticipationProc AStatusProc,
                     const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
                     const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) = 0;
};

class TKVXWaitingForMeetingParticipationSceneInfos
    : public TKVXInterfacedObject,
      public virtual IKVXWaitingForMeetingParticipationSceneInfos {
 public:
  TKVXWaitingForMeetingParticipationSceneInfos(
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
      TKVXWaitingForMeetingParticipationProc AStatusProc,
      const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
      const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) {
    // The qualified call binds to this class's Setup without virtual dispatch.
    TKVXWaitingForMeetingParticipationSceneInfos::Setup(AConnectInfos, std::move(AStatusProc),
                                                        AMeetingListingInfos, AMeetingConnectInfos);
  }
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() override {
    return FMeetingConnectInfos;
  }
  TKVXPtr<IKVXMeetingListingInfos> GetMeetingListingInfos() override {
    return FMeetingListingInfos;
  }
  TKVXWaitingForMeetingParticipationProc GetStatusProc() override { return FStatusProc; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
             TKVXWaitingForMeetingParticipationProc AStatusProc,
             const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
             const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) override {
    FConnectInfos = AConnectInfos;
    // Moved in, so the by-value AStatusProc is empty afterwards.
    FStatusProc = std::move(AStatusProc);
    FMeetingListingInfos = AMeetingListingInfos;
    FMeetingConnectInfos = AMeetingConnectInfos;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  TKVXPtr<IKVXMeetingConnectInfos> FMeetingConnectInfos;
  TKVXPtr<IKVXMeetingListingInfos> FMeetingListingInfos;
  TKVXWaitingForMeetingParticipationProc FStatusProc;
};

}  // namespace kvx
