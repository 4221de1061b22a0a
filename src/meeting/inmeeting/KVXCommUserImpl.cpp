/*
 * Builds, serializes and logs comm users. The constructor stamps a random session GUID and starts
 * an inactivity chronometer that network activity restarts. Serialize and Unserialize carry only
 * the four wire fields.
 */
#include "meeting/inmeeting/KVXCommUserImpl.h"

#include "comm/remote/KVXContentReader.h"
#include "comm/remote/KVXRemoteWire.h"
#include "foundation/object/KVXGuidGenerator.h"
#include "meeting/inmeeting/KVXInMeetingRightsManager.h"

namespace kvx {

std::string CommUserToString(IKVXCommUser& AUser) {
  std::string rights;
  for (const auto name : InMeetingRightNames(AUser.GetRights())) {
    // A separator precedes every name after the first; with no rights, the text ends right after
    // the label.
    if (!rights.empty()) rights += "\r\n            ";
    rights += name;
  }
  return AUser.GetNickName() + " (" + AUser.GetLogin() +
         ")\r\nSession ID: " + std::to_string(AUser.GetSessionID()) + "\r\nRights:     " + rights;
}

TKVXCommUser::TKVXCommUser(int32_t ASessionID, std::string ALogin, TKVXInMeetingRights ARights,
                           int64_t AAccessTokenId, std::string ANickName, TKVXPtr<IKVXClock> AClock)
    : FSessionID(ASessionID),
      FSessionGUID(NewRandomGuid()),
      FNickname(std::move(ANickName)),
      FAccessTokenId(AAccessTokenId),
      FRights(ARights),
      FLogin(std::move(ALogin)),
      FInactivityChronometer(NewChronometer(std::move(AClock))) {
  FInactivityChronometer->Start();
}

void TKVXCommUser::HasNetworkActivity() {
  FInactivityChronometer->Stop();
  FInactivityChronometer->Start();
}

int64_t TKVXCommUser::GetLastNetworkInactiviyDuration() {
  return FInactivityChronometer->GetElapsedTime();
}

std::string TKVXCommUser::Serialize() {
  // 13 is 4 bytes for the session id, 1 for rights and 4 for each string length. For example,
  // nickname "ab" and login "cd" give 17.
  TKVXRemotePayloadWriter writer(13 + FNickname.size() + FLogin.size());
  writer.Int(FSessionID, 4);
  writer.AnsiString(FNickname);
  // Only one byte of rights is written, matching the Byte read in Unserialize.
  writer.Int(FRights, 1);
  writer.AnsiString(FLogin);
  const TKVXBytes bytes = writer.Take();
  return std::string(bytes.begin(), bytes.end());
}

void TKVXCommUser::Unserialize(const std::string& AFrom, int) {
  TKVXContentReader reader("IKVXCommUser", AFrom);
  const int32_t sessionID = reader.Int32();
  std::string nickname = reader.Utf8String();
  const uint8_t rights = reader.Byte();
  std::string login = reader.Utf8String();
  // All four fields are read into locals before any member is assigned, so a read error leaves the
  // object unchanged.
  FSessionID = sessionID;
  FNickname = std::move(nickname);
  FRights = TKVXInMeetingRights(rights);
  FLogin = std::move(login);
}

}  // namespace kvx
