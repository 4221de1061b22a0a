#pragma once
// The process-wide client configuration: joins the legacy Config.xml model and the config.ini
// model, migrates every older form into config.ini when it loads (Config.xml, a 17.0 config.ini
// set aside as ".v170", the kiosk and notification switches of older files), keeps the legacy
// model in step with config.ini and exports either file for the version manager.
// Main thread (start-up, settings, version manager); no lock of its own.

#include <string>

#include "config/legacy/KVXClientConfigImpl.h"

namespace kvx {

class IKVXIniParser;

// A copy the version manager made for an older client: the leading section starts with the
// comment "VVM". Such a file is never migrated as an old one.
bool IsVersionManagerCopy(IKVXIniParser& AParser);

class TKVXClientConfigExBase : public TKVXWeakInterfacedObject {
 public:
  TKVXPtr<IKVXClientConfig> ClientConfig() const { return FClientConfig; }
  TKVXPtr<IKVXIniConfig> IniConfig() const { return FIniConfig; }

 protected:
  // Switches the legacy model to writing nothing: from here on only the export writes
  // Config.xml.
  TKVXClientConfigExBase(TKVXPtr<IKVXClientConfig> AClientConfig,
                         TKVXPtr<IKVXIniConfig> AIniConfig);

  TKVXPtr<IKVXClientConfig> FClientConfig;
  TKVXPtr<IKVXIniConfig> FIniConfig;
  TKVXClientConfig* FModel = nullptr;  // the concrete legacy model behind FClientConfig
};

class TKVXClientConfigEx : public TKVXClientConfigExBase,
                           public virtual IKVXIniConfig,
                           public virtual IKVXClientConfigEx,
                           public virtual IKVXClientConfig {
 public:
  static constexpr const char* V170Suffix = ".v170";

  // AClientConfig must be a TKVXClientConfig. AMasterFile is the read-only master config.ini
  // (empty: the process's). Runs the migration.
  TKVXClientConfigEx(TKVXPtr<IKVXClientConfig> AClientConfig, TKVXPtr<IKVXIniConfig> AIniConfig,
                     std::string AMasterFile = {});

  // The migration, then config.ini and the legacy model in step.
  void Load() override;
  // The legacy model's values into config.ini, then config.ini saved.
  void Save() override;
  bool TrySave() override;

  // IKVXClientConfigEx
  void ExportClientConfig(const std::string& APath) override;
  void ExportIniConfig(const std::string& AFile, const TKVXProtocolVersion& AVersion) override;
  void ExportIniConfigForVersionManager(const std::string& AFile,
                                        const TKVXProtocolVersion& AVersion) override;
  void ImportIniConfig(const std::string& AFile, const TKVXProtocolVersion& AVersion) override;

  // IKVXIniConfig, passed on
  std::string GetIniFileName() override { return FIniConfig->GetIniFileName(); }
  void LoadFrom(const std::string& AUserFile, const std::string& AMasterFile,
                const TKVXProtocolVersion& AVersion) override {
    FIniConfig->LoadFrom(AUserFile, AMasterFile, AVersion);
  }
  void SaveTo(const std::string& AFileName, const TKVXProtocolVersion& AVersion,
              TKVXIniSaveOptions AOptions) override {
    FIniConfig->SaveTo(AFileName, AVersion, AOptions);
  }
  TKVXIniConfigGlobal& Global() override { return FIniConfig->Global(); }
  TKVXIniConfigAudioVideo& AudioVideo() override { return FIniConfig->AudioVideo(); }
  TKVXIniConfigKioskMode& KioskMode() override { return FIniConfig->KioskMode(); }
  TKVXIniConfigNetwork& Network() override { return FIniConfig->Network(); }
  TKVXIniConfigWebServices& WebServices() override { return FIniConfig->WebServices(); }
  TKVXIniConfigProxy& Proxy() override { return FIniConfig->Proxy(); }
  TKVXIniConfigSyslog& Syslog() override { return FIniConfig->Syslog(); }
  TKVXIniConfigMediaPipe& MediaPipe() override { return FIniConfig->MediaPipe(); }
  TKVXIniConfigScreenSharing& ScreenSharing() override { return FIniConfig->ScreenSharing(); }
  TKVXIniConfigServer& Server() override { return FIniConfig->Server(); }
  TKVXIniConfigServerItems& Servers() override { return FIniConfig->Servers(); }
  TKVXIniConfigPassiveRemoteRooms& PassiveRemoteRooms() override {
    return FIniConfig->PassiveRemoteRooms();
  }
  TKVXIniConfigWindow& Window() override { return FIniConfig->Window(); }

  // IKVXClientConfig, passed on
  void Lock() override { FClientConfig->Lock(); }
  void Unlock() override { FClientConfig->Unlock(); }
  std::string GetSkinName() override { return FClientConfig->GetSkinName(); }
  void SetSkinName(const std::string& V) override { FClientConfig->SetSkinName(V); }
  int32_t GetLanguage() override { return FClientConfig->GetLanguage(); }
  void SetLanguage(int32_t V) override { FClientConfig->SetLanguage(V); }
  std::string GetConfigFileVersion() override { return FClientConfig->GetConfigFileVersion(); }
  void SetConfigFileVersion(const std::string& V) override {
    FClientConfig->SetConfigFileVersion(V);
  }
  std::string GetConfigFilePath() override { return FClientConfig->GetConfigFilePath(); }
  std::string GetConvertPath() override { return FClientConfig->GetConvertPath(); }
  std::string GetGUIOptions() override { return FClientConfig->GetGUIOptions(); }
  void SetGUIOptions(const std::string& V) override { FClientConfig->SetGUIOptions(V); }
  std::string GetInstallUUID() override { return FClientConfig->GetInstallUUID(); }
  void SetInstallUUID(const std::string& V) override { FClientConfig->SetInstallUUID(V); }
  bool GetAvatarSelected() override { return FClientConfig->GetAvatarSelected(); }
  void SetAvatarSelected(bool V) override { FClientConfig->SetAvatarSelected(V); }
  std::string GetAvatarName() override { return FClientConfig->GetAvatarName(); }
  void SetAvatarName(const std::string& V) override { FClientConfig->SetAvatarName(V); }
  std::string GetAvatarHead() override { return FClientConfig->GetAvatarHead(); }
  void SetAvatarHead(const std::string& V) override { FClientConfig->SetAvatarHead(V); }
  std::string GetAvatarBody() override { return FClientConfig->GetAvatarBody(); }
  void SetAvatarBody(const std::string& V) override { FClientConfig->SetAvatarBody(V); }
  int32_t GetTexComp() override { return FClientConfig->GetTexComp(); }
  void SetTexComp(int32_t V) override { FClientConfig->SetTexComp(V); }
  int32_t GetCadSpeed() override { return FClientConfig->GetCadSpeed(); }
  void SetCadSpeed(int32_t V) override { FClientConfig->SetCadSpeed(V); }
  bool GetCompatibilityMode() override { return FClientConfig->GetCompatibilityMode(); }
  void SetCompatibilityMode(bool V) override { FClientConfig->SetCompatibilityMode(V); }
  TKVXPtr<IKVXAudioVideoSettings> GetAudioVideoSettings() override {
    return FClientConfig->GetAudioVideoSettings();
  }
  TKVXPtr<IKVXProxySettings> GetProxySettings() override {
    return FClientConfig->GetProxySettings();
  }
  TKVXPtr<TKVXRSServers> GetRSServers() override { return FClientConfig->GetRSServers(); }
  bool GetRememberMe() override { return FClientConfig->GetRememberMe(); }
  void SetRememberMe(bool V) override { FClientConfig->SetRememberMe(V); }
  bool GetVVM() override { return FClientConfig->GetVVM(); }
  void SetVVM(bool V) override { FClientConfig->SetVVM(V); }
  TKVXMuteNotifications GetMuteNotifications() override {
    return FClientConfig->GetMuteNotifications();
  }
  void SetMuteNotifications(TKVXMuteNotifications V) override {
    FClientConfig->SetMuteNotifications(V);
  }
  bool GetToolbarAtBottom() override { return FClientConfig->GetToolbarAtBottom(); }
  void SetToolbarAtBottom(bool V) override { FClientConfig->SetToolbarAtBottom(V); }
  std::string GetMeetingSetupFullname() override {
    return FClientConfig->GetMeetingSetupFullname();
  }
  void SetMeetingSetupFullname(const std::string& V) override {
    FClientConfig->SetMeetingSetupFullname(V);
  }
  bool GetDontShowMeetingWizard() override { return FClientConfig->GetDontShowMeetingWizard(); }
  void SetDontShowMeetingWizard(bool V) override { FClientConfig->SetDontShowMeetingWizard(V); }

 private:
  void IniToModel();
  void ModelToIni();
  void ServersToIni();
  std::string MasterFile() const;

  std::string FMasterFile;
};

}  // namespace kvx
