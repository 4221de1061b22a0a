#include "meeting/inmeeting/KVXAudioVideoMeetingSettingsImpl.h"

#include <mutex>

namespace kvx {
namespace {
std::mutex GLock;
TKVXPtr<TKVXAudioVideoMeetingSettings> GGlobal;
}  // namespace

TKVXPtr<TKVXAudioVideoMeetingSettings> TKVXAudioVideoMeetingSettings::GetInstance() {
  static const TKVXPtr<TKVXAudioVideoMeetingSettings> instance =
      MakeKVX<TKVXAudioVideoMeetingSettings>();
  return instance;
}

TKVXPtr<TKVXAudioVideoMeetingSettings> GlobalAudioVideoMeetingSettings() {
  std::lock_guard lock(GLock);
  return GGlobal;
}

void SetGlobalAudioVideoMeetingSettings(TKVXPtr<TKVXAudioVideoMeetingSettings> ASettings) {
  std::lock_guard lock(GLock);
  GGlobal.Swap(ASettings);
}

}  // namespace kvx
