#pragma once
// The legacy Config.xml model and its no-save variant. See IKVXClientConfig.

#include <string>

#include "config/legacy/KVXClientConfig.h"

namespace kvx {

class TKVXClientConfig : public TKVXBaseConfig, public virtual IKVXClientConfig {
 public:
  static constexpr const char* CurrentFileVersion = "2.1";

  // The cache is required ("psc"). With ALoadOnCreate the file is loaded, else only the
  // defaults are set.
  TKVXClientConfig(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, bool ALoadOnCreate,
                   TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache, std::string AConvertPath,
                   std::string AConfigFilePath);

  void OpenFile(const std::string& AFile, TKVXPtr<IKVXInterface>& AResult) override;

  bool GetAvatarSelected() override;
  void SetAvatarSelected(bool Value) override;
  std::string GetAvatarName() override;
  void SetAvatarName(const std::string& Value) override;
  std::string GetAvatarHead() override;
  void SetAvatarHead(const std::string& Value) override;
  std::string GetAvatarBody() override;
  void SetAvatarBody(const std::string& Value) override;
  int32_t GetTexComp() override;
  void SetTexComp(int32_t Value) override;
  int32_t GetCadSpeed() override;
  void SetCadSpeed(int32_t Value) override;
  bool GetCompatibilityMode() override;
  void SetCompatibilityMode(bool Value) override;
  TKVXPtr<IKVXAudioVideoSettings> GetAudioVideoSettings() override { return FAudioVideoSettings; }
  TKVXPtr<IKVXProxySettings> GetProxySettings() override { return FProxySettings; }
  TKVXPtr<TKVXRSServers> GetRSServers() override { return FRSServers; }
  bool GetRememberMe() override;
  void SetRememberMe(bool Value) override;
  bool GetVVM() override;
  void SetVVM(bool Value) override;
  TKVXMuteNotifications GetMuteNotifications() override;
  void SetMuteNotifications(TKVXMuteNotifications Value) override;
  bool GetToolbarAtBottom() override;
  void SetToolbarAtBottom(bool Value) override;
  std::string GetMeetingSetupFullname() override;
  void SetMeetingSetupFullname(const std::string& Value) override;
  bool GetDontShowMeetingWizard() override;
  void SetDontShowMeetingWizard(bool Value) override;

  // From now on SaveToFile writes nothing (the model of the running client only reads).
  void SwitchToNoSave();
  // Writes the file whatever the variant (the export for older client versions).
  void WriteToFile();
  // The configuration whose Save a Save of the audio/video settings runs (held weakly): the
  // joined configuration, once this model only reads.
  void SaveSettingsThrough(const TKVXPtr<IKVXBaseConfig>& AConfig);

 protected:
  struct TNoSave {};
  TKVXClientConfig(TNoSave, TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, bool ALoadOnCreate,
                   TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache, std::string AConvertPath,
                   std::string AConfigFilePath);

  void SetDefaults() override;
  std::string GetDefaultConfigFileVersion() override { return CurrentFileVersion; }
  std::string GetDefaultGUIOptions() override;
  void LoadFromFile() override;
  void SaveToFile() override;
  bool CheckFileVersion(std::string& AVersion) override;
  void ConvertFile(const std::string& AVersion) override;

 private:
  void Init(bool ALoadOnCreate, TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache);
  std::string ReadFileVersion();

  bool FNoSave = false;
  std::string FAvatarName;
  TKVXPtr<TKVXRSServers> FRSServers;
  bool FRememberMe = true;
  bool FVVM = false;
  int32_t FTexComp = 4;
  int32_t FCadSpeed = 0;
  TKVXPtr<IKVXProxySettings> FProxySettings;
  TKVXPtr<IKVXProxySettings> FLastProxySettings;
  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  bool FCompatibilityMode = false;
  bool FAvatarSelected = false;
  TKVXPtr<IKVXAudioVideoSettings> FAudioVideoSettings;
  std::string FAvatarHead;
  std::string FAvatarBody;
  TKVXMuteNotifications FMuteNotifications = TKVXMuteNotifications::mnNever;
  bool FToolbarAtBottom = false;
};

// Reads and never writes its file.
class TKVXClientConfigNoSave : public TKVXClientConfig {
 public:
  TKVXClientConfigNoSave(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, bool ALoadOnCreate,
                         TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
                         std::string AConvertPath, std::string AConfigFilePath)
      : TKVXClientConfig(TNoSave{}, std::move(ARetryOpenFile), ALoadOnCreate,
                         std::move(AProxySettingsCache), std::move(AConvertPath),
                         std::move(AConfigFilePath)) {}
};

// A device name that begins with "default" (any case) is stored as the empty text.
std::string DeviceNameForFile(const std::string& AName);

}  // namespace kvx
