#pragma once
// Lets one stage at a time play a notification sound, honouring the user's muting of
// notification sounds. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "config/ini/KVXIniConfig.h"
#include "ui/KVXStage.h"
#include "ui/kit/KVXSimpleWavePlayer.h"

namespace kvx {

class IKVXStagePlaySound : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{90C60167-FCDB-4276-AAA6-195DB62FC2BD}");
  virtual void PlaySound(const TKVXPtr<IKVXStageController>& AStageController,
                         const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer,
                         const std::string& AFullSoundPathName, bool AInMeeting, bool ASoundLoop,
                         int ASoundLoopDuration) = 0;
  virtual void PlayStop(const TKVXPtr<IKVXStageController>& AStageController,
                        const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer) = 0;
};

// The user's muting setting; nullopt when no client configuration is loaded.
using TKVXMuteSource = std::function<std::optional<TKVXMuteNotifications>()>;

class TKVXStagePlaySound : public TKVXInterfacedObject, public virtual IKVXStagePlaySound {
 public:
  // AMuteSource nullptr: the process's client configuration.
  explicit TKVXStagePlaySound(TKVXMuteSource AMuteSource = nullptr);
  void PlaySound(const TKVXPtr<IKVXStageController>& AStageController,
                 const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer,
                 const std::string& AFullSoundPathName, bool AInMeeting, bool ASoundLoop,
                 int ASoundLoopDuration) override;
  void PlayStop(const TKVXPtr<IKVXStageController>& AStageController,
                const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer) override;
  TKVXPtr<IKVXStageController> Owner() const { return FPlaySoundOwner; }

 private:
  TKVXMuteSource FMuteSource;
  TKVXPtr<IKVXStageController> FPlaySoundOwner;
};

}  // namespace kvx
