#pragma once
// The process-wide audio/video meeting settings: what this client may send and receive during a
// meeting. Any thread.

#include <atomic>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class TKVXAudioVideoMeetingSettings : public TKVXInterfacedObject {
 public:
  // Made at first call and kept for the process.
  static TKVXPtr<TKVXAudioVideoMeetingSettings> GetInstance();

  bool GetNoReceiveVideo() const { return FNoReceiveVideo; }
  void SetNoReceiveVideo(bool AValue) { FNoReceiveVideo = AValue; }
  bool GetNoSendVideo() const { return FNoSendVideo; }
  void SetNoSendVideo(bool AValue) { FNoSendVideo = AValue; }
  bool GetNoReceiveSharing() const { return FNoReceiveSharing; }
  void SetNoReceiveSharing(bool AValue) { FNoReceiveSharing = AValue; }

 private:
  std::atomic<bool> FNoReceiveVideo{false};
  std::atomic<bool> FNoSendVideo{false};
  std::atomic<bool> FNoReceiveSharing{false};
};

// The settings the start-up hands to the rest of the client; nullptr before.
TKVXPtr<TKVXAudioVideoMeetingSettings> GlobalAudioVideoMeetingSettings();
void SetGlobalAudioVideoMeetingSettings(TKVXPtr<TKVXAudioVideoMeetingSettings> ASettings);

}  // namespace kvx
