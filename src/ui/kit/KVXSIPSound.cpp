/*
 * Looks up the gateway prompts by the ordinal of TKVXSIPSound, using parallel tables for file
 * stems and enumeration names. An interface-language index, masked to its low 7 bits, picks a
 * language code and a row of durations in seconds. SIPSoundFileName joins the sounds folder, the
 * code and the stem. Each lookup casts the enumeration to an index, so the tables must stay in the
 * enumeration's declared order.
 */
#include "ui/kit/KVXSIPSound.h"

#include <fmt/printf.h>

namespace kvx {
namespace {

// One stem per sound, in enumeration order.
constexpr const char* KStems[] = {"welcome",
                                  "enter_meeting_id",
                                  "enter_pin_code",
                                  "goodbye",
                                  "last_attempt",
                                  "retry",
                                  "unable_to_connect",
                                  "wrong",
                                  "waiting_confirmation",
                                  "request_approved",
                                  "request_denied",
                                  "meeting_not_started"};
constexpr const char* KNames[] = {"psWelcome",
                                  "psEnter_Meeting_Id",
                                  "psEnter_Pin_Code",
                                  "psGoodbye",
                                  "psLast_Attempt",
                                  "psRetry",
                                  "psUnable_To_Connect",
                                  "psWrong",
                                  "psWaiting_Confirmation",
                                  "psRequest_Approved",
                                  "psRequest_Denied",
                                  "psMeeting_Not_Started"};
// Indexed by language index 0 to 9, in the same order as the duration rows.
constexpr const char* KCodes[] = {"", "en", "fr", "ar", "el", "zh", "de", "es", "cs", "hu"};
// One row per language index, in KCodes order, and one column per sound, in enumeration order; the
// values are seconds.
constexpr int KDurations[10][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 4, 4, 1, 2, 2, 2, 3, 6, 6, 6, 6},
    {4, 5, 5, 2, 3, 3, 3, 4, 6, 7, 7, 6}, {4, 6, 6, 2, 3, 3, 3, 4, 7, 8, 8, 6},
    {4, 6, 6, 1, 3, 2, 2, 4, 7, 6, 7, 6}, {4, 4, 4, 1, 3, 1, 2, 3, 6, 6, 6, 4},
    {4, 5, 5, 2, 3, 3, 3, 4, 6, 7, 7, 7}, {3, 5, 4, 1, 2, 2, 2, 3, 5, 6, 6, 5},
    {3, 6, 6, 1, 3, 2, 2, 3, 8, 6, 7, 6}, {4, 7, 6, 1, 3, 2, 2, 3, 8, 6, 7, 7}};

// 0x81 & 0x7F gives index 1, so flags in the high bits do not change the lookup.
int Index(int ALanguage) { return ALanguage & 0x7F; }

}  // namespace

const char* SIPSoundStem(TKVXSIPSound ASound) { return KStems[static_cast<size_t>(ASound)]; }
const char* SIPSoundName(TKVXSIPSound ASound) { return KNames[static_cast<size_t>(ASound)]; }

std::string SIPLanguageCode(int ALanguage) {
  const int i = Index(ALanguage);
  // The mask keeps the index in 0..127, so only the upper bound needs a check; 10 to 127 get no
  // code.
  return i < 10 ? KCodes[i] : "";
}

int SIPSoundDuration(int ALanguage, TKVXSIPSound ASound) {
  const int i = Index(ALanguage);
  return i < 10 ? KDurations[i][static_cast<size_t>(ASound)] : 0;
}

std::string SIPSoundFileName(int ALanguage, TKVXSIPSound ASound) {
  // Language 2 and psRetry give the folder followed by "sipin_fr_retry.wav".
  return KSIPSoundsFolder + fmt::sprintf("sipin_%s_%s.wav", SIPLanguageCode(ALanguage),
                                         KStems[static_cast<size_t>(ASound)]);
}

}  // namespace kvx
