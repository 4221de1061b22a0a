#pragma once
// The client's command line read into one object: switches, gateway bus ids and the fields of
// an invitation link. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/object/KVXInterface.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

using TKVXParameterList = std::vector<std::string>;

class TKVXLaunchParameters : public TKVXInterfacedObject {
 public:
  // Empties the link fields, the bus ids and the language, and the per-start switches;
  // sub-process, debug, no-VVM, debug-theme and the configuration file survive.
  void Clear();
  // Clear, then each argument in order.
  void ParseParameters(const std::optional<TKVXParameterList>& AParameters);

  const std::string& KVXURL() const { return FKVXURL; }
  const std::string& RSAddress() const { return FRSAddress; }
  const std::string& Login() const { return FLogin; }
  const std::string& Password() const { return FPassword; }
  const std::string& UniqueMeetingId() const { return FUniqueMeetingId; }
  const std::string& ShortMeetingId() const { return FShortMeetingId; }
  const std::string& PinCode() const { return FPinCode; }
  const std::string& Action() const { return FAction; }
  const std::string& NickName() const { return FNickName; }
  bool SilentMode() const { return FSilentMode; }
  bool StartHidden() const { return FStartHidden; }
  bool SubProcess() const { return FSubProcess; }
  bool NoVideo() const { return FNoVideo; }
  bool NoUIRendering() const { return FNoUIRendering; }
  bool NoVideoServer() const { return FNoVideoServer; }
  bool NoGatewayRemotecontrols() const { return FNoGatewayRemotecontrols; }
  bool LogMeetingActivity() const { return FLogMeetingActivity; }
  const std::string& VideoBusID() const { return FVideoBusID; }
  const std::string& PresentationToShareBusID() const { return FPresentationToShareBusID; }
  const std::string& ShareToPresentationBusID() const { return FShareToPresentationBusID; }
  bool Debug() const { return FDebug; }
  bool NoVVM() const { return FNoVVM; }
  bool DebugTheme() const { return FDebugTheme; }
  const std::string& ConfigFileName() const { return FConfigFileName; }
  TKVXLanguages Language() const { return FLanguage; }
  bool NoSharingOnPodium() const { return FNoSharingOnPodium; }

 protected:
  // One argument; false when it matched nothing.
  virtual bool ParseParameter(const std::string& AArgument);

 private:
  void ParseLink(const std::string& ALink);

  std::string FKVXURL, FRSAddress, FLogin, FPassword, FUniqueMeetingId, FShortMeetingId, FPinCode,
      FAction, FNickName;
  bool FSilentMode = false, FStartHidden = false, FSubProcess = false, FNoVideo = false,
       FNoUIRendering = false, FNoVideoServer = false, FNoGatewayRemotecontrols = false,
       FLogMeetingActivity = false;
  std::string FVideoBusID, FPresentationToShareBusID, FShareToPresentationBusID;
  bool FDebug = false, FNoVVM = false, FDebugTheme = false;
  std::string FConfigFileName;
  TKVXLanguages FLanguage = TKVXLanguages::wlSystem;
  bool FNoSharingOnPodium = false;
};

class TKVXClientLaunchParameters : public TKVXLaunchParameters {};

// The program arguments (without the program path), or nothing when there are none; logs them
// at debug level with every secret value masked.
std::optional<TKVXParameterList> BuildLaunchParameterList(int argc, const char* const* argv);
// An argument as it may be logged: the secrets of an invitation link become "***"
// (MaskInvitationLinkSecrets).
std::string MaskLaunchParameter(std::string_view AArgument);

// A whole argument equal to ASwitch regardless of case ("/silent", "/SubProcess").
bool HasSwitch(const std::optional<TKVXParameterList>& AParameters, std::string_view ASwitch);

}  // namespace kvx
