/*
 * Turns the program's arguments into a TKVXLaunchParameters. Each argument is tried in turn as an
 * invitation link, the silent switch, a configuration file, a named flag, and then a named value;
 * the first match wins. ParseParameters clears the per-start fields before each parse, so a new
 * command line replaces the last one.
 */
#include "meeting/KVXLaunchParameters.h"

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUrl.h"

namespace kvx {
namespace {

std::string StripQuotes(std::string_view text) {
  // Quotes are removed only as a pair at both ends: a lone "" becomes empty, while a single quote
  // character stays.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string Trim(std::string text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  // Empty or all-whitespace text gives an empty string.
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

void TKVXLaunchParameters::Clear() {
  for (auto* s :
       {&FKVXURL, &FRSAddress, &FLogin, &FPassword, &FUniqueMeetingId, &FShortMeetingId, &FPinCode,
        &FAction, &FNickName, &FVideoBusID, &FPresentationToShareBusID, &FShareToPresentationBusID})
    s->clear();
  // The language goes back to the system default, since a link may have set it.
  FLanguage = TKVXLanguages::wlSystem;
  for (auto* b : {&FSilentMode, &FStartHidden, &FNoVideo, &FNoUIRendering, &FNoVideoServer,
                  &FNoGatewayRemotecontrols, &FLogMeetingActivity, &FNoSharingOnPodium})
    *b = false;
}

void TKVXLaunchParameters::ParseParameters(const std::optional<TKVXParameterList>& AParameters) {
  Clear();
  // An empty optional leaves everything cleared.
  if (!AParameters) return;
  for (const auto& argument : *AParameters) ParseParameter(argument);
}

void TKVXLaunchParameters::ParseLink(const std::string& ALink) {
  // The link is kept even when it does not parse; the other fields then keep their cleared values.
  FKVXURL = ALink;
  TKVXInvitationLink link;
  if (!ParseInvitationLink(ALink, link)) return;
  FRSAddress = link.ServerUrl;
  FLogin = link.Login;
  FPassword = link.Password;
  FUniqueMeetingId = link.UniqueMeetingId;
  FShortMeetingId = link.ShortMeetingId;
  FPinCode = link.PinCode;
  FAction = link.Action;
  FNickName = link.NickName;
  FLanguage = link.Language;
}

bool TKVXLaunchParameters::ParseParameter(const std::string& AArgument) {
  // This is tested before the switches, so any argument starting with this prefix is taken as a
  // link.
  if (StartsTextAscii(AArgument, "kvx")) {
    ParseLink(AArgument);
    return true;
  }
  if (SameTextAscii(AArgument, "/silent")) {
    FSilentMode = true;
    return true;
  }
  if (StartsTextAscii(AArgument, "config=")) {
    // 7 is the length of "config="; the value is unquoted but not trimmed.
    FConfigFileName = StripQuotes(std::string_view(AArgument).substr(7));
    return true;
  }
  struct TSwitch {
    std::string_view Name;
    bool TKVXLaunchParameters::*Field;
  };
  static constexpr TSwitch KSwitches[] = {
      {"/StartHidden", &TKVXLaunchParameters::FStartHidden},
      {"/SubProcess", &TKVXLaunchParameters::FSubProcess},
      {"/NoVideo", &TKVXLaunchParameters::FNoVideo},
      {"/NoUIRendering", &TKVXLaunchParameters::FNoUIRendering},
      {"/NoVideoServer", &TKVXLaunchParameters::FNoVideoServer},
      {"/NoGatewayRemoteControls", &TKVXLaunchParameters::FNoGatewayRemotecontrols},
      {"/LogMeetingActivity", &TKVXLaunchParameters::FLogMeetingActivity},
      {"/NoSharingOnPodium", &TKVXLaunchParameters::FNoSharingOnPodium},
      {"/debug", &TKVXLaunchParameters::FDebug},
      {"/noVVM", &TKVXLaunchParameters::FNoVVM},
      {"/debugTheme", &TKVXLaunchParameters::FDebugTheme},
  };
  for (const auto& s : KSwitches) {
    // The whole argument must match, so "/NoVideo2" sets nothing.
    if (SameTextAscii(AArgument, s.Name)) {
      this->*s.Field = true;
      return true;
    }
  }
  struct TValue {
    std::string_view Prefix;
    std::string TKVXLaunchParameters::*Field;
  };
  static constexpr TValue KValues[] = {
      {"VideoBusID=", &TKVXLaunchParameters::FVideoBusID},
      {"PresentationToShareBusID=", &TKVXLaunchParameters::FPresentationToShareBusID},
      {"ShareToPresentationBusID=", &TKVXLaunchParameters::FShareToPresentationBusID},
  };
  for (const auto& v : KValues) {
    if (StartsTextAscii(AArgument, v.Prefix)) {
      // The value is trimmed on both sides of the quote removal. For example, " "abc "" after the
      // prefix becomes ""abc "", then "abc ", then "abc".
      this->*v.Field = Trim(StripQuotes(Trim(AArgument.substr(v.Prefix.size()))));
      return true;
    }
  }
  return false;
}

std::string MaskLaunchParameter(std::string_view AArgument) {
  return MaskInvitationLinkSecrets(AArgument);
}

std::optional<TKVXParameterList> BuildLaunchParameterList(int argc, const char* const* argv) {
  // A single argument is only the program path, so nothing is returned.
  if (argc <= 1) return std::nullopt;
  TKVXParameterList list(argv + 1, argv + argc);
  UtilsLogDebug(nullptr, "There is %d parameters on %s command line:", int(list.size()),
                std::string(argv[0] ? argv[0] : ""));
  for (size_t i = 0; i < list.size(); ++i)
    UtilsLogDebug(nullptr, "[Parameter #%d]: [%s]", int(i + 1), MaskLaunchParameter(list[i]));
  return list;
}

bool HasSwitch(const std::optional<TKVXParameterList>& AParameters, std::string_view ASwitch) {
  // No list means no switch.
  return AParameters &&
         std::any_of(AParameters->begin(), AParameters->end(),
                     [&](const std::string& p) { return SameTextAscii(p, ASwitch); });
}

}  // namespace kvx
