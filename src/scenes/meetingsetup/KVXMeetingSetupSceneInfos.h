/*
 * Defines the meeting setup scene's model and the controller interface that its confirm callback
 * receives. The model holds the account's and the meeting's connect infos, the callback run on
 * confirmation, and the host scene's controller. Callers may pass a null host controller at
 * construction and fill it in later through SetHostController, once the host has been pushed and
 * its controller is known. The constructor forwards to Setup, so a later Setup call replaces all
 * four values by the same rules.
 */
#pragma once
// The model of "meetingSetupScene", the device setup before joining. Main thread only.

#include <functional>

#include "config/credentials/KVXConnectInfos.h"
#include "scenes/connectbypin/KVXMeetingConnectInfos.h"
#include "ui/KVXScene.h"

namespace kvx {

class IKVXMeetingSetupController : public virtual IKVXSceneController {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2D9C4E71-B083-4A5F-96E2-0F1B7C3D8A41}");
  // The user's "show this before every meeting" choice.
  virtual bool GetShowMeetingWizard() = 0;
};

// Called with the setup scene's controller when the user confirms.
using TKVXMeetingSetupProc = std::function<void(const TKVXPtr<IKVXMeetingSetupController>&)>;

class IKVXMeetingSetupSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2D9C4E71-B083-4A5F-96E2-0F1B7C3D8A42}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() = 0;
  // The host scene's controller, set once the host is pushed.
  virtual TKVXPtr<IKVXSceneController> GetHostController() = 0;
  virtual void SetHostController(const TKVXPtr<IKVXSceneController>& AHostController) = 0;
  virtual TKVXMeetingSetupProc GetValidProc() = 0;
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                     const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos,
                     TKVXMeetingSetupProc AValidProc,
                     const TKVXPtr<IKVXSceneController>& AHostController) = 0;
};

class TKVXMeetingSetupSceneInfos : public TKVXInterfacedObject,
                                   public virtual IKVXMeetingSetupSceneInfos {
 public:
  // The argument order differs from Setup's: the valid proc and host controller come before the
  // meeting infos here, and the constructor reorders them when forwarding.
  TKVXMeetingSetupSceneInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                             TKVXMeetingSetupProc AValidProc,
                             const TKVXPtr<IKVXSceneController>& AHostController,
                             const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos) {
    // The qualified name binds the call to this class's Setup. Inside a constructor a virtual call
    // would resolve here anyway, so no derived override can run before its object exists.
    TKVXMeetingSetupSceneInfos::Setup(AConnectInfos, AMeetingConnectInfos, std::move(AValidProc),
                                      AHostController);
  }
  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  TKVXPtr<IKVXMeetingConnectInfos> GetMeetingConnectInfos() override {
    return FMeetingConnectInfos;
  }
  TKVXPtr<IKVXSceneController> GetHostController() override { return FHostController; }
  void SetHostController(const TKVXPtr<IKVXSceneController>& AHostController) override {
    FHostController = AHostController;
  }
  // Returns a copy of the stored std::function. That copy is empty when no proc was given, so
  // callers must test it before calling.
  TKVXMeetingSetupProc GetValidProc() override { return FValidProc; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
             const TKVXPtr<IKVXMeetingConnectInfos>& AMeetingConnectInfos,
             TKVXMeetingSetupProc AValidProc,
             const TKVXPtr<IKVXSceneController>& AHostController) override {
    FConnectInfos = AConnectInfos;
    FMeetingConnectInfos = AMeetingConnectInfos;
    // The parameter is already the caller's copy, so it is moved rather than copied again.
    FValidProc = std::move(AValidProc);
    FHostController = AHostController;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  TKVXPtr<IKVXMeetingConnectInfos> FMeetingConnectInfos;
  // May be null. The routing's meeting setup code sets it right after pushing the host, and
  // SetHostController overwrites it without checking.
  TKVXPtr<IKVXSceneController> FHostController;
  TKVXMeetingSetupProc FValidProc;
};

}  // namespace kvx
