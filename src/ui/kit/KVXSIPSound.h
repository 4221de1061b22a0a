#pragma once
// The recorded prompts of the telephone gateway: their file names and, per language, their
// durations. Any thread.

#include <string>

namespace kvx {

enum class TKVXSIPSound {
  psWelcome,
  psEnter_Meeting_Id,
  psEnter_Pin_Code,
  psGoodbye,
  psLast_Attempt,
  psRetry,
  psUnable_To_Connect,
  psWrong,
  psWaiting_Confirmation,
  psRequest_Approved,
  psRequest_Denied,
  psMeeting_Not_Started
};

inline constexpr const char* KSIPSoundsFolder = "/opt/varnelserver/vgs/SIPSounds/";

const char* SIPSoundStem(TKVXSIPSound ASound);
// The enumeration name ("psWelcome").
const char* SIPSoundName(TKVXSIPSound ASound);
// By interface-language index, low 7 bits; "" for 0 and for indexes without an entry.
std::string SIPLanguageCode(int ALanguage);
// Seconds; 0 for indexes without an entry.
int SIPSoundDuration(int ALanguage, TKVXSIPSound ASound);
// The folder joined with "sipin_<code>_<stem>.wav".
std::string SIPSoundFileName(int ALanguage, TKVXSIPSound ASound);

}  // namespace kvx
