/*
 * Lets one stage controller at a time own sound playback. PlaySound records the caller as owner
 * and plays; PlayStop from that same owner stops the player and frees ownership. While an owner is
 * held, every other PlaySound call is ignored, even after a non-looping sound has ended.
 */
#include "ui/kit/KVXStagePlaySound.h"

#include "config/legacy/KVXClientConfig.h"

namespace kvx {

TKVXStagePlaySound::TKVXStagePlaySound(TKVXMuteSource AMuteSource)
    : FMuteSource(AMuteSource ? std::move(AMuteSource) : [] {
        TKVXPtr<IKVXClientConfig> config = GlobalClientConfig();
        return config ? std::optional(config->GetMuteNotifications()) : std::nullopt;
      }) {}

void TKVXStagePlaySound::PlaySound(const TKVXPtr<IKVXStageController>& AStageController,
                                   const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer,
                                   const std::string& AFullSoundPathName, bool AInMeeting,
                                   bool ASoundLoop, int ASoundLoopDuration) {
  const std::optional<TKVXMuteNotifications> mute = FMuteSource();
  // Playing is allowed with no configuration, with mnNever, or with mnInMeeting outside a meeting;
  // mnInMeeting inside a meeting and any other setting stay silent.
  const bool mayPlay = !mute || *mute == TKVXMuteNotifications::mnNever ||
                       (*mute == TKVXMuteNotifications::mnInMeeting && !AInMeeting);
  if (!mayPlay || FPlaySoundOwner || AFullSoundPathName.empty() || !AWavePlayer) return;
  FPlaySoundOwner = AStageController;
  AWavePlayer->Play(AFullSoundPathName, ASoundLoop, ASoundLoopDuration);
}

void TKVXStagePlaySound::PlayStop(const TKVXPtr<IKVXStageController>& AStageController,
                                  const TKVXPtr<IKVXSimpleWavePlayer>& AWavePlayer) {
  // Calls from a controller that does not own playback are ignored.
  if (!FPlaySoundOwner || FPlaySoundOwner != AStageController) return;
  if (AWavePlayer) AWavePlayer->Stop();
  FPlaySoundOwner = nullptr;
}

}  // namespace kvx
