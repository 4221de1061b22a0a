#pragma once
// The local user's meeting state behind the meeting connection service's answers. "Connected"
// and "connecting" are never both true, and leaving a meeting or starting a new connection
// forgets the unique id and the organizer flag. Main thread (the services that move it assert
// it).

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXLocalUserMeetingContext : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B5C1E7A3-2F84-4D06-9E3B-61A8D4C0F527}");
  virtual bool GetConnected() = 0;
  virtual bool GetConnecting() = 0;
  virtual int64_t GetMeetingId() = 0;
  virtual std::string GetMeetingName() = 0;
  virtual std::string GetMeetingCreator() = 0;
  virtual std::string GetUniqueMeetingId() = 0;
  virtual bool GetIsOrganizer() = 0;
  // Also ends "connecting"; false also forgets the unique id and the organizer flag.
  virtual void SetConnected(bool Value) = 0;
  // True also ends "connected" and forgets the unique id and the organizer flag.
  virtual void SetConnecting(bool Value) = 0;
  virtual void SetMeetingId(int64_t Value) = 0;
  virtual void SetMeetingName(const std::string& Value) = 0;
  virtual void SetMeetingCreator(const std::string& Value) = 0;
  virtual void SetUniqueMeetingId(const std::string& Value) = 0;
  virtual void SetIsOrganizer(bool Value) = 0;
  virtual bool GetIsCall() = 0;
  virtual void SetIsCall(bool Value) = 0;
  virtual bool GetAudioOnly() = 0;
  virtual void SetAudioOnly(bool Value) = 0;
};

}  // namespace kvx
