#pragma once
// The client configuration: the legacy Config.xml model (avatar, meeting servers, proxy, audio
// and video, skin, language, display values, notification mode, GUI options, installation
// identifier), joined in the running client with config.ini (see KVXClientConfigEx).
// Any thread: field accessors hold the configuration lock one at a time; Lock/Unlock around a
// compound change.

#include <cstdint>
#include <string>

#include "config/KVXConfig.h"
#include "config/ini/KVXIniConfig.h"
#include "config/legacy/KVXAudioVideoSettings.h"
#include "config/legacy/KVXProxySettings.h"
#include "config/legacy/KVXServerDefinition.h"

namespace kvx {

class IKVXClientConfig : public virtual IKVXBaseConfig {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0DCB1EB3-885C-47F3-8D38-657E4B47D85E}");
  virtual bool GetAvatarSelected() = 0;
  virtual void SetAvatarSelected(bool Value) = 0;
  virtual std::string GetAvatarName() = 0;
  virtual void SetAvatarName(const std::string& Value) = 0;
  virtual std::string GetAvatarHead() = 0;
  virtual void SetAvatarHead(const std::string& Value) = 0;
  virtual std::string GetAvatarBody() = 0;
  virtual void SetAvatarBody(const std::string& Value) = 0;
  virtual int32_t GetTexComp() = 0;
  virtual void SetTexComp(int32_t Value) = 0;
  virtual int32_t GetCadSpeed() = 0;
  virtual void SetCadSpeed(int32_t Value) = 0;
  virtual bool GetCompatibilityMode() = 0;
  virtual void SetCompatibilityMode(bool Value) = 0;
  virtual TKVXPtr<IKVXAudioVideoSettings> GetAudioVideoSettings() = 0;
  virtual TKVXPtr<IKVXProxySettings> GetProxySettings() = 0;
  // The owned list; its operations hold the configuration lock.
  virtual TKVXPtr<TKVXRSServers> GetRSServers() = 0;
  virtual bool GetRememberMe() = 0;
  virtual void SetRememberMe(bool Value) = 0;
  virtual bool GetVVM() = 0;
  virtual void SetVVM(bool Value) = 0;
  virtual TKVXMuteNotifications GetMuteNotifications() = 0;
  virtual void SetMuteNotifications(TKVXMuteNotifications Value) = 0;
  virtual bool GetToolbarAtBottom() = 0;
  virtual void SetToolbarAtBottom(bool Value) = 0;
  // Through the GUI-options JSON text; a text that does not parse raises.
  virtual std::string GetMeetingSetupFullname() = 0;
  virtual void SetMeetingSetupFullname(const std::string& Value) = 0;
  virtual bool GetDontShowMeetingWizard() = 0;
  virtual void SetDontShowMeetingWizard(bool Value) = 0;
};

// Export and import for older client versions run by the version manager.
class IKVXClientConfigEx : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{721BD89F-2B44-4F29-A793-1398A9512480}");
  // Writes Config.xml at APath; the legacy model's file path stays changed.
  virtual void ExportClientConfig(const std::string& APath) = 0;
  virtual void ExportIniConfig(const std::string& AFile, const TKVXProtocolVersion& AVersion) = 0;
  virtual void ExportIniConfigForVersionManager(const std::string& AFile,
                                                const TKVXProtocolVersion& AVersion) = 0;
  virtual void ImportIniConfig(const std::string& AFile, const TKVXProtocolVersion& AVersion) = 0;
};

// The public meeting server offered by default: a deployment setting.
std::string DefaultPublicServerAddress();
void SetDefaultPublicServerAddress(const std::string& AAddress);

// The process-wide client configuration; set by CreateClientConfigSingleton.
TKVXPtr<IKVXClientConfig> GlobalClientConfig();
void SetGlobalClientConfig(TKVXPtr<IKVXClientConfig> AConfig);  // nullptr drops it

// Creates the legacy model with its defaults, wraps it with the config.ini model (which runs the
// migration) and stores the result in GlobalClientConfig. Errors of the migration pass on.
void CreateClientConfigSingleton(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile,
                                 const std::string& AConfigXmlFile, const std::string& AConvertPath,
                                 TKVXPtr<IKVXIniConfig> AIniConfig,
                                 TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache);

}  // namespace kvx
