/*
 * Declares the settings class: five two-slot flags indexed by scope, inline getters that OR the
 * two slots, and weak lists of sending and receiving sides created once per object.
 */
#pragma once
// The process-wide audio-video meeting settings (TKVXSingleton<TKVXAudioVideoMeetingSettings>).
// Flags from any thread; each list of sides has its own lock, held while the sides are
// restarted, so that a side that unregisters waits for a restart under way.

#include <array>
#include <atomic>

#include "foundation/object/KVXWeakRef.h"
#include "meeting/inmeeting/KVXAudioVideoMeetingSettings.h"

namespace kvx {

class TKVXAudioVideoMeetingSettings : public TKVXInterfacedObject,
                                      public virtual IKVXAudioVideoMeetingSettings {
 public:
  TKVXAudioVideoMeetingSettings();

  void ResetScope(EKVXAudioVideoMeetingSettingsScope AScope) override;
  void SetNoSendVideo(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) override;
  void SetNoReceiveVideo(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) override;
  void SetNoSendAudio(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) override;
  void SetNoReceiveAudio(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) override;
  void SetNoReceiveSharing(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) override;
  bool GetNoSendVideo() override { return Effective(FNoSendVideo); }
  bool GetNoReceiveVideo() override { return Effective(FNoReceiveVideo); }
  bool GetNoSendAudio() override { return Effective(FNoSendAudio); }
  bool GetNoReceiveAudio() override { return Effective(FNoReceiveAudio); }
  bool GetNoReceiveSharing() override { return Effective(FNoReceiveSharing); }
  void AddServer(const TKVXPtr<IKVXInterface>& AServer) override;
  void RemoveServer(const TKVXPtr<IKVXInterface>& AServer) override;
  void AddClient(const TKVXPtr<IKVXInterface>& AClient) override;
  void RemoveClient(const TKVXPtr<IKVXInterface>& AClient) override;
  void ApplyNoSendVideoToMeeting(bool AValue) override;
  void ApplyNoReceiveVideoToMeeting(bool AValue) override;

 private:
  // One flag in both scopes.
  using TScopedFlag = std::array<std::atomic<bool>, 2>;
  // Slot 0 is Global and slot 1 is Meeting, following the enum's order. The two atomics are loaded
  // separately.
  static bool Effective(const TScopedFlag& AFlag) { return AFlag[0] || AFlag[1]; }
  static void Set(TScopedFlag& AFlag, EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) {
    // The enum value is the index, so adding a scope needs a larger array.
    AFlag[static_cast<size_t>(AScope)] = AValue;
  }

  // All false at start. Each slot is its own atomic, so one flag can be set from any thread while
  // another is read.
  TScopedFlag FNoSendVideo{}, FNoReceiveVideo{}, FNoSendAudio{}, FNoReceiveAudio{},
      FNoReceiveSharing{};
  // These are weak lists, so a registered side that is destroyed drops out of restarts without
  // calling Remove.
  const TKVXPtr<IKVXWeakRefList> FServerList;
  const TKVXPtr<IKVXWeakRefList> FClientList;
};

}  // namespace kvx
