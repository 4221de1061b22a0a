/*
 * Holds the local user's meeting fields as plain members with inline accessors. Only the two
 * connection setters, defined in KVXLocalUserMeetingContextImpl.cpp, touch more than one field.
 */
#pragma once
// The local user's meeting context. Main thread.

#include "meeting/connection/KVXLocalUserMeetingContext.h"

namespace kvx {

// No lock guards the fields, so every call must stay on one thread.
class TKVXLocalUserMeetingContext : public TKVXInterfacedObject,
                                    public virtual IKVXLocalUserMeetingContext {
 public:
  bool GetConnected() override { return FConnected; }
  bool GetConnecting() override { return FConnecting; }
  int64_t GetMeetingId() override { return FMeetingId; }
  std::string GetMeetingName() override { return FMeetingName; }
  std::string GetMeetingCreator() override { return FMeetingCreator; }
  std::string GetUniqueMeetingId() override { return FUniqueMeetingId; }
  bool GetIsOrganizer() override { return FIsOrganizer; }
  void SetConnected(bool Value) override;
  void SetConnecting(bool Value) override;
  void SetMeetingId(int64_t Value) override { FMeetingId = Value; }
  void SetMeetingName(const std::string& Value) override { FMeetingName = Value; }
  void SetMeetingCreator(const std::string& Value) override { FMeetingCreator = Value; }
  void SetUniqueMeetingId(const std::string& Value) override { FUniqueMeetingId = Value; }
  void SetIsOrganizer(bool Value) override { FIsOrganizer = Value; }
  bool GetIsCall() override { return FIsCall; }
  void SetIsCall(bool Value) override { FIsCall = Value; }
  bool GetAudioOnly() override { return FAudioOnly; }
  void SetAudioOnly(bool Value) override { FAudioOnly = Value; }

 private:
  // Both flags start false, and after either connection setter they are never both true.
  bool FConnected = false;
  bool FConnecting = false;
  // Stays 0 until SetMeetingId is called. Neither connection setter resets it, the name, the
  // creator, or the call and audio-only flags.
  int64_t FMeetingId = 0;
  std::string FMeetingName;
  std::string FMeetingCreator;
  // SetConnected(false) and SetConnecting(true) clear this, together with FIsOrganizer. Set both
  // after connecting starts, or they are lost.
  std::string FUniqueMeetingId;
  bool FIsOrganizer = false;
  bool FIsCall = false;
  bool FAudioOnly = false;
};

}  // namespace kvx
