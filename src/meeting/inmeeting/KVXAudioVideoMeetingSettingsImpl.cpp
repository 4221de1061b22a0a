/*
 * Implements the audio-video meeting settings. Each flag is a pair of atomics, one per scope, and
 * the getters read their OR. The two Apply operations compare the effective value before and after
 * a meeting-scope write and restart registered sides only when it moved. Sides live in weak lists,
 * which RestartAVSides walks under the list lock while posting each restarted side on the bus. A
 * separate mutex-guarded pointer holds the process-wide instance.
 */
#include "meeting/inmeeting/KVXAudioVideoMeetingSettingsImpl.h"

#include <functional>
#include <mutex>

#include "foundation/di/KVXComponentAccessors.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Guards only GAVSettings; the settings object uses its own atomics and list locks.
std::mutex GAVSettingsLock;
TKVXPtr<IKVXAudioVideoMeetingSettings> GAVSettings;

// Holds a weak list's lock for the life of the guard.
class TAVSettingsListLock {
 public:
  // Lock in the constructor and Unlock in the destructor stay paired even if AProc throws.
  explicit TAVSettingsListLock(IKVXWeakRefList& AList) : FList(AList) { FList.Lock(); }
  ~TAVSettingsListLock() { FList.Unlock(); }
  TAVSettingsListLock(const TAVSettingsListLock&) = delete;
  TAVSettingsListLock& operator=(const TAVSettingsListLock&) = delete;

 private:
  IKVXWeakRefList& FList;
};

// Calls AProc with every live member of AList that supports X, under the list's lock, and
// announces each on AChannel.
template <class X>
void RestartAVSides(IKVXWeakRefList& AList, const char* AChannel,
                    const std::function<void(const TKVXPtr<X>&)>& AProc) {
  // The bus is fetched and asserted before the lock is taken, even when the list is empty.
  const TKVXPtr<IKVXBus> bus = GetBus();
  KVX_ASSERT(bus, "nabus");
  TAVSettingsListLock lock(AList);
  for (const auto& weak : AList.Snapshot()) {
    const auto side = WeakRefGetAs<X>(weak);
    // A side whose object has died yields nullptr and is neither restarted nor announced.
    if (!side) continue;
    AProc(side);
    // Sent after AProc returns, so listeners receive a side that has already been restarted.
    bus->Send(AChannel, TKVXPtr<IKVXInterface>(side));
  }
}

}  // namespace

TKVXPtr<IKVXAudioVideoMeetingSettings> GlobalAudioVideoMeetingSettings() {
  std::lock_guard lock(GAVSettingsLock);
  return GAVSettings;
}

void SetGlobalAudioVideoMeetingSettings(TKVXPtr<IKVXAudioVideoMeetingSettings> ASettings) {
  std::lock_guard lock(GAVSettingsLock);
  // The old instance ends up in ASettings and is released with the parameter, after the lock is
  // dropped.
  GAVSettings.Swap(ASettings);
}

// Both lists exist from construction and the pointers are const, so they are never null.
TKVXAudioVideoMeetingSettings::TKVXAudioVideoMeetingSettings()
    : FServerList(NewWeakRefList()), FClientList(NewWeakRefList()) {}

void TKVXAudioVideoMeetingSettings::ResetScope(EKVXAudioVideoMeetingSettingsScope AScope) {
  // Only AScope's slot is written, so the other scope's values still show through the getters.
  for (TScopedFlag* flag :
       {&FNoSendVideo, &FNoReceiveVideo, &FNoSendAudio, &FNoReceiveAudio, &FNoReceiveSharing})
    Set(*flag, AScope, false);
}

void TKVXAudioVideoMeetingSettings::SetNoSendVideo(EKVXAudioVideoMeetingSettingsScope AScope,
                                                   bool AValue) {
  Set(FNoSendVideo, AScope, AValue);
}

void TKVXAudioVideoMeetingSettings::SetNoReceiveVideo(EKVXAudioVideoMeetingSettingsScope AScope,
                                                      bool AValue) {
  Set(FNoReceiveVideo, AScope, AValue);
}

void TKVXAudioVideoMeetingSettings::SetNoSendAudio(EKVXAudioVideoMeetingSettingsScope AScope,
                                                   bool AValue) {
  Set(FNoSendAudio, AScope, AValue);
}

void TKVXAudioVideoMeetingSettings::SetNoReceiveAudio(EKVXAudioVideoMeetingSettingsScope AScope,
                                                      bool AValue) {
  Set(FNoReceiveAudio, AScope, AValue);
}

void TKVXAudioVideoMeetingSettings::SetNoReceiveSharing(EKVXAudioVideoMeetingSettingsScope AScope,
                                                        bool AValue) {
  Set(FNoReceiveSharing, AScope, AValue);
}

void TKVXAudioVideoMeetingSettings::AddServer(const TKVXPtr<IKVXInterface>& AServer) {
  FServerList->Add(AServer);
}

void TKVXAudioVideoMeetingSettings::RemoveServer(const TKVXPtr<IKVXInterface>& AServer) {
  FServerList->Remove(AServer);
}

void TKVXAudioVideoMeetingSettings::AddClient(const TKVXPtr<IKVXInterface>& AClient) {
  FClientList->Add(AClient);
}

void TKVXAudioVideoMeetingSettings::RemoveClient(const TKVXPtr<IKVXInterface>& AClient) {
  FClientList->Remove(AClient);
}

void TKVXAudioVideoMeetingSettings::ApplyNoSendVideoToMeeting(bool AValue) {
  // For example, if global no-send-video is already true, setting the meeting scope true leaves
  // the effective value true and nothing restarts.
  const bool before = GetNoSendVideo();
  Set(FNoSendVideo, EKVXAudioVideoMeetingSettingsScope::Meeting, AValue);
  if (GetNoSendVideo() == before) return;
  RestartAVSides<IKVXAudioVideoServer>(*FServerList, KServerMeetingSettingsUpdated,
                                       [](const TKVXPtr<IKVXAudioVideoServer>& AServer) {
                                         AServer->Stop(false);
                                         AServer->Start(false);
                                       });
}

void TKVXAudioVideoMeetingSettings::ApplyNoReceiveVideoToMeeting(bool AValue) {
  const bool before = GetNoReceiveVideo();
  Set(FNoReceiveVideo, EKVXAudioVideoMeetingSettingsScope::Meeting, AValue);
  if (GetNoReceiveVideo() == before) return;
  RestartAVSides<IKVXAudioVideoClient>(
      *FClientList, KClientMeetingSettingsUpdated,
      [](const TKVXPtr<IKVXAudioVideoClient>& AClient) { AClient->ApplyMeetingSettings(); });
}

}  // namespace kvx
