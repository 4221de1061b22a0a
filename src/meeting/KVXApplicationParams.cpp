/*
 * Holds one process-wide set of invitation parameters. FillIn empties everything and then stores
 * the new values. Empty wipes the texts that carry secrets before clearing them.
 */
#include "meeting/KVXApplicationParams.h"

#include "foundation/text/KVXStrUtils.h"

namespace kvx {

void TKVXApplicationParams::FillIn(std::string_view AKVXUrl, std::string_view AVMMSAddress,
                                   TKVXLanguages ALanguage, std::string_view ANickname,
                                   std::string_view AAction, std::string_view APinCodeId,
                                   std::string_view AShortMeetingId, std::string_view AMeetingId,
                                   const TKVXSecureString& APassword, std::string_view ALogin) {
  // Empty runs first, so the previous password and link are wiped before they are replaced.
  Empty();
  FInitialized = true;
  FKVXUrl = TrimAtOrBelowSpace(AKVXUrl);
  // The server address is stored untrimmed, unlike the other texts.
  FVMMSAddress = AVMMSAddress;
  FLanguage = ALanguage;
  FNickname = TrimAtOrBelowSpace(ANickname);
  FAction = TrimAtOrBelowSpace(AAction);
  FPinCodeId = TrimAtOrBelowSpace(APinCodeId);
  FShortMeetingId = TrimAtOrBelowSpace(AShortMeetingId);
  FUniqueMeetingId = TrimAtOrBelowSpace(AMeetingId);
  FPassword = APassword;
  FLogin = TrimAtOrBelowSpace(ALogin);
}

void TKVXApplicationParams::Empty() {
  // The link holds the password and the PIN in its query.
  TKVXSecureString::Wipe(FKVXUrl);
  TKVXSecureString::Wipe(FPinCodeId);
  FPassword.Finalize();
  for (std::string* text : {&FKVXUrl, &FVMMSAddress, &FLogin, &FUniqueMeetingId, &FShortMeetingId,
                            &FPinCodeId, &FAction, &FNickname})
    text->clear();
}

TKVXApplicationParams& GetApplicationParams() {
  // The instance is constructed on the first call, and every caller shares it.
  static TKVXApplicationParams params;
  return params;
}

}  // namespace kvx
