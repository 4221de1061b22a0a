/*
 * Holds the five values the ask-for-participation scene starts from: the connection details, the
 * meeting's listing and connect records, whether to send at once, and the callback that receives
 * the outcome. The interface exposes each value by getter and replaces all of them together
 * through Setup. The class stores them as given, and its constructor goes through the same Setup,
 * so both paths fill the fields alike.
 */
#pragma once
// The model of "askForMeetingParticipationScene": the request to send and who hears of its
// outcome. Main thread only.

#include <functional>

#include "config/credentials/KVXConnectInfos.h"
#include "scenes/connectbypin/KVXMeetingConnectInfos.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"

namespace kvx {

using TKVXAskForMeetingParticipationProc = std::function<void(const TKVXPtr<IKVXInterface>&)>;

class IKVXAskForMeetingParticipationSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6C1F3A82-05D9-4E67-B4A1-9E2C7D0F5B31}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  // The request goes without the user's click (a guest who gave a name already).
  virtual bool GetAutoSendRequest() = 0;
  virtual TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() = 0;
  virtual TKVXPtr<IKVXMeetingListingInfos> GetMeetingListingInfos() = 0;
  // Returns a copy of the stored callback. An unset callback is an empty std::function, and
  // calling it throws, so check it before calling.
  virtual TKVXAskForMeetingParticipationProc GetStatusProc() = 0;
  // Replaces every value at once; there is no setter for a single one.
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                     TKVXAskForMeetingParticipationProc AStatusProc,
                     const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
                     const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos,
                     bool AAutoSendRequest) = 0;
};

class TKVXAskForMeetingParticipationSceneInfos
    : public TKVXInterfacedObject,
      public virtual IKVXAskForMeetingParticipationSceneInfos {
 public:
  TKVXAskForMeetingParticipationSceneInfos(
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
      TKVXAskForMeetingParticipationProc AStatusProc,
      const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
      const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos, bool AAutoSendRequest) {
    // The qualified call binds to this class's own Setup directly rather than through virtual
    // dispatch.
    TKVXAskForMeetingParticipationSceneInfos::Setup(AConnectInfos, std::move(AStatusProc),
                                                    AMeetingListingInfos, AMeetingConnectInfos,
                                                    AAutoSendRequest);
  }
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  bool GetAutoSendRequest() override { return FAutoSendRequest; }
  TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() override {
    return FMeetingConnectInfos;
  }
  TKVXPtr<IKVXMeetingListingInfos> GetMeetingListingInfos() override {
    return FMeetingListingInfos;
  }
  TKVXAskForMeetingParticipationProc GetStatusProc() override { return FStatusProc; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
             TKVXAskForMeetingParticipationProc AStatusProc,
             const TKVXPtr<IKVXMeetingListingInfos>& AMeetingListingInfos,
             const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos,
             bool AAutoSendRequest) override {
    FConnectInfos = AConnectInfos;
    // Moved out of the by-value parameter rather than copied again.
    FStatusProc = std::move(AStatusProc);
    FMeetingListingInfos = AMeetingListingInfos;
    FMeetingConnectInfos = AMeetingConnectInfos;
    FAutoSendRequest = AAutoSendRequest;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  // Defaults to false, and each call to Setup overwrites it.
  bool FAutoSendRequest = false;
  TKVXPtr<IKVXMeetingConnectInfos> FMeetingConnectInfos;
  TKVXPtr<IKVXMeetingListingInfos> FMeetingListingInfos;
  TKVXAskForMeetingParticipationProc FStatusProc;
};

}  // namespace kvx
