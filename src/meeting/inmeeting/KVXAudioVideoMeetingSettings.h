#pragma once
// What this client may send and receive during a meeting: "no" flags for video, audio and
// sharing in two scopes (the whole run, the current meeting; a flag is on when it is on in
// either), and the conference's sending and receiving sides, to which a change of the meeting
// scope is applied at once. Flags from any thread; the apply operations on the main thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class EKVXAudioVideoMeetingSettingsScope { Global, Meeting };

// The bus channels that tell which side was restarted with the new settings (payload: that side).
constexpr const char* KServerMeetingSettingsUpdated = "ServerMeetingSettingsUpdated";
constexpr const char* KClientMeetingSettingsUpdated = "ClientMeetingSettingsUpdated";

// The sending side of a meeting; registers itself with AddServer while it exists.
class IKVXAudioVideoServer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F4C2A9D1-7E35-4B80-9C6A-2D1E8B5F0A34}");
  virtual void Stop(bool AFastRestart) = 0;
  virtual void Start(bool AFastRestart) = 0;
};

// A receiving side; registers itself with AddClient while it exists.
class IKVXAudioVideoClient : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F4C2A9D1-7E35-4B80-9C6A-2D1E8B5F0A35}");
  // Stops receiving, takes the effective no-receive flags and starts again.
  virtual void ApplyMeetingSettings() = 0;
};

class IKVXAudioVideoMeetingSettings : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A2A23CCC-54BD-4CB5-A724-B5BEBA9854B2}");
  // The five flags of AScope become false; nothing is applied.
  virtual void ResetScope(EKVXAudioVideoMeetingSettingsScope AScope) = 0;
  // Set the flag of one scope; nothing is applied.
  virtual void SetNoSendVideo(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) = 0;
  virtual void SetNoReceiveVideo(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) = 0;
  virtual void SetNoSendAudio(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) = 0;
  virtual void SetNoReceiveAudio(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) = 0;
  virtual void SetNoReceiveSharing(EKVXAudioVideoMeetingSettingsScope AScope, bool AValue) = 0;
  // The effective values: on in either scope.
  virtual bool GetNoSendVideo() = 0;
  virtual bool GetNoReceiveVideo() = 0;
  virtual bool GetNoSendAudio() = 0;
  virtual bool GetNoReceiveAudio() = 0;
  virtual bool GetNoReceiveSharing() = 0;
  // Held weakly: the objects must be TKVXWeakInterfacedObject.
  virtual void AddServer(const TKVXPtr<IKVXInterface>& AServer) = 0;
  virtual void RemoveServer(const TKVXPtr<IKVXInterface>& AServer) = 0;
  virtual void AddClient(const TKVXPtr<IKVXInterface>& AClient) = 0;
  virtual void RemoveClient(const TKVXPtr<IKVXInterface>& AClient) = 0;
  // Sets the meeting scope's flag; when the effective value changed, restarts every live sending
  // side (Stop then Start, no fast restart) and announces each on the bus
  // (KServerMeetingSettingsUpdated). The bus comes from the container ("nabus" without one).
  virtual void ApplyNoSendVideoToMeeting(bool AValue) = 0;
  // The same for no-receive-video and the receiving sides (ApplyMeetingSettings,
  // KClientMeetingSettingsUpdated).
  virtual void ApplyNoReceiveVideoToMeeting(bool AValue) = 0;
};

// The settings the start-up hands to the rest of the client; nullptr before.
TKVXPtr<IKVXAudioVideoMeetingSettings> GlobalAudioVideoMeetingSettings();
void SetGlobalAudioVideoMeetingSettings(TKVXPtr<IKVXAudioVideoMeetingSettings> ASettings);

}  // namespace kvx
