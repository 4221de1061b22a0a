#include "config/KVXClientConfigEx.h"

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "config/ini/KVXConfigTemplate.h"
#include "config/ini/KVXIniParser.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

namespace fs = std::filesystem;

// Deleting or moving raises the system's error; the creation of the configuration fails with it.
void DeleteFileOrRaise(const std::string& AFile) {
  std::error_code ec;
  if (!fs::remove(AFile, ec) || ec)
    throw EKVXIniFileError(fmt::format("Cannot delete {}: {}", AFile, ec.message()));
}

void MoveFileOrRaise(const std::string& ASource, const std::string& ATarget) {
  std::error_code ec;
  if (fs::exists(ATarget, ec))
    throw EKVXIniFileError(fmt::format("Cannot move {} to {}: the file exists", ASource, ATarget));
  fs::rename(ASource, ATarget, ec);
  if (ec)
    throw EKVXIniFileError(fmt::format("Cannot move {} to {}: {}", ASource, ATarget, ec.message()));
}

// Written by the version manager's copy of the file: a blank item of the leading section whose
// comment is exactly "VVM" (first item of the section, or the mark that ends it).
bool IsVersionManagerCopy(IKVXIniParser& AParser) {
  const auto items = AParser.GetSectionItems("");
  if (items.empty()) return false;
  if (items.front()->Comment == "VVM") return true;
  for (auto* item : items)
    if (item->Type() == IKVXIniParser::TItem::TType::Blank && item->Comment == "VVM") return true;
  return false;
}

// A present key with the Boolean value true; deleted when found true.
bool TakeTrueKey(IKVXIniParser& AParser, std::string_view ASection, std::string_view AKey) {
  if (!AParser.KeyExists(ASection, AKey)) return false;
  if (!AParser.GetKey(ASection, AKey)->AsBoolean()) return false;
  AParser.DeleteKey(ASection, AKey);
  return true;
}

std::mutex GGlobalLock;
TKVXPtr<IKVXClientConfig> GGlobalClientConfig;

}  // namespace

TKVXPtr<IKVXClientConfig> GlobalClientConfig() {
  std::lock_guard l(GGlobalLock);
  return GGlobalClientConfig;
}

void SetGlobalClientConfig(TKVXPtr<IKVXClientConfig> AConfig) {
  TKVXPtr<IKVXClientConfig> old;
  std::lock_guard l(GGlobalLock);
  old = std::exchange(GGlobalClientConfig, std::move(AConfig));
}

void CreateClientConfigSingleton(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile,
                                 const std::string& AConfigXmlFile, const std::string& AConvertPath,
                                 TKVXPtr<IKVXIniConfig> AIniConfig,
                                 TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache) {
  auto model =
      MakeKVX<TKVXClientConfig>(std::move(ARetryOpenFile), false, std::move(AProxySettingsCache),
                                AConvertPath, AConfigXmlFile);
  auto joined = MakeKVX<TKVXClientConfigEx>(model, std::move(AIniConfig));
  SetGlobalClientConfig(TKVXPtr<IKVXClientConfig>(joined));
}

TKVXClientConfigExBase::TKVXClientConfigExBase(TKVXPtr<IKVXClientConfig> AClientConfig,
                                               TKVXPtr<IKVXIniConfig> AIniConfig)
    : FClientConfig(std::move(AClientConfig)), FIniConfig(std::move(AIniConfig)) {
  KVX_ASSERT(FClientConfig, "cc");
  KVX_ASSERT(FIniConfig, "ic");
  FModel = dynamic_cast<TKVXClientConfig*>(FClientConfig.get());
  KVX_ASSERT(FModel, "TKVXClientConfig");
  FModel->SwitchToNoSave();
}

TKVXClientConfigEx::TKVXClientConfigEx(TKVXPtr<IKVXClientConfig> AClientConfig,
                                       TKVXPtr<IKVXIniConfig> AIniConfig, std::string AMasterFile)
    : TKVXClientConfigExBase(std::move(AClientConfig), std::move(AIniConfig)),
      FMasterFile(std::move(AMasterFile)) {
  Load();
}

std::string TKVXClientConfigEx::MasterFile() const {
  return FMasterFile.empty() ? MasterConfigFile() : FMasterFile;
}

void TKVXClientConfigEx::Load() {
  // 1. The legacy model: defaults, then Config.xml when there is one.
  FClientConfig->Load();

  const std::string P = FIniConfig->GetIniFileName();
  const std::string V = P + V170Suffix;
  bool kiosk = false;
  bool hasMigratedMute = false;
  TKVXMuteNotifications migratedMute = mnNever;

  // 2. Switches and layouts of older files.
  if (FileExists(P)) {
    auto parser = MakeKVX<TKVXIniParser>();
    parser->LoadFromFile(P);
    std::string target = P;
    if (!IsVersionManagerCopy(*parser) && parser->SectionExists(IniLegacySection)) {
      if (FileExists(V)) {
        // Left by an interrupted migration: its values go in first, then this file's.
        // Left by an interrupted migration: its old-layout keys join this file's, which win.
        UtilsLogWarning(this, "Merging %s left by an earlier migration", V);
        auto stale = MakeKVX<TKVXIniParser>();
        stale->LoadFromFile(V);
        for (auto* item : stale->GetSectionItems(IniLegacySection)) {
          if (item->Type() != IKVXIniParser::TItem::TType::Key) continue;
          auto* key = static_cast<IKVXIniParser::TItemKey*>(item);
          if (!parser->KeyExists(IniLegacySection, key->Name))
            parser->GetKey(IniLegacySection, key->Name)->Value = key->Value;
        }
        parser->SaveToFile(P);
        DeleteFileOrRaise(V);
      }
      MoveFileOrRaise(P, V);
      // What is left of the old file is read from where the migration reads it.
      target = V;
    }
    kiosk = TakeTrueKey(*parser, "Kiosk mode", "Enabled") ||
            TakeTrueKey(*parser, IniLegacySection, "KioskMode");
    if (kiosk) parser->SaveToFile(target);
    if (parser->KeyExists("", "NotificationSong")) {
      const bool song = parser->GetKey("", "NotificationSong")->AsBoolean();
      parser->DeleteKey("", "NotificationSong");
      parser->SaveToFile(target);
      hasMigratedMute = true;
      migratedMute = song ? mnNever : mnAlways;
    }
  }

  // 3. A first start, or a 17.0 file set aside: a new file from the template.
  if (!FileExists(P)) {
    WriteConfigTemplate(P);
    FIniConfig->Load();
    Save();
  }

  // 4.
  FIniConfig->Load();

  // 5. The 17.0 file's keys laid over the values in memory.
  if (FileExists(V)) {
    FIniConfig->LoadFrom(V, MasterFile(), TKVXProtocolVersion::FromString("17.0.0"));
    Save();
    DeleteFileOrRaise(V);
  }

  // 6. Config.xml's values into config.ini; a file that could not be read stays.
  const std::string X = FClientConfig->GetConfigFilePath();
  if (FileExists(X)) {
    if (FModel->LoadedFromFile()) {
      Save();
      DeleteFileOrRaise(X);
    } else {
      UtilsLogWarning(this, "%s could not be read and is kept; it is not migrated", X);
    }
  }

  bool saveDue = false;
  // 7.
  if (kiosk) {
    auto& k = FIniConfig->KioskMode();
    k.FullScreen = true;
    k.FullScreenNumber = 0;
    k.DisableFileTransfer = true;
    k.DisableLaunchOnStartupOption = true;
    k.DisableSimplifiedUI = true;
    k.VirtualKeyboard = true;
    saveDue = true;
  }
  // 8.
  IniToModel();
  // 9.
  if (hasMigratedMute) {
    FClientConfig->SetMuteNotifications(migratedMute);
    saveDue = true;
  }
  // 10.
  if (saveDue) Save();
}

void TKVXClientConfigEx::IniToModel() {
  auto& ini = *FIniConfig;
  auto& m = *FClientConfig;
  m.SetVVM(ini.Global().VVM);
  m.SetRememberMe(ini.Server().RememberMe);
  m.SetGUIOptions(ini.Global().GUIOptions);
  m.SetInstallUUID(ini.Global().InstallUUID);
  m.SetToolbarAtBottom(ini.Global().ToolbarAtBottom);
  m.SetMuteNotifications(TKVXMuteNotifications(ini.Global().MuteNotifications));
  m.SetLanguage(ini.Global().Language);

  const auto& a = ini.AudioVideo();
  auto av = m.GetAudioVideoSettings();
  av->SetVideoDevice(a.VideoDevice);
  av->SetAudioDevice(a.AudioDevice);
  av->SetSpeakerDevice(a.SpeakerDevice);
  av->SetConfSendVideo(a.ConfSendVideo);
  av->SetConfSendAudio(a.ConfSendAudio);
  av->SetVideoQuality(a.VideoQuality);
  av->SetAudioOnly(a.AudioOnly);
  av->SetDenoise(a.Denoise);
  av->SetGainControl(a.GainControl);
  av->SetAEC(a.AEC);
  av->SetBFilterActif(a.BFilterActif);
  av->SetBFilterBlurringMode(a.BFilterBlurringMode);
  av->SetBFilterRadius(a.BFilterRadius);
  av->SetBFilterBackground(a.BFilterBackground);
  av->SetBFilterMinUserValue(a.BFilterMinUserValue);
  av->SetBFilterMAxBackgroundValue(a.BFilterMAxBackgroundValue);
  av->SetBFilterMinUserValueLightBlurring(a.BFilterMinUserValueLightBlurring);
  av->SetBFilterMAxBackgroundValueLightBlurring(a.BFilterMAxBackgroundValueLightBlurring);

  const auto& p = ini.Proxy();
  auto proxy = m.GetProxySettings();
  proxy->SetActive(p.Enabled);
  proxy->SetUseSystemProxySettings(p.UseSystemProxySettings);
  proxy->SetProxy(p.Host);
  proxy->SetPort(p.Port);
  proxy->SetLogin(p.Login);
  std::string clear = p.Password.ToString();
  proxy->SetPassword(clear);
  std::fill(clear.begin(), clear.end(), '$');

  auto servers = m.GetRSServers();
  servers->Lock();
  try {
    servers->Clear();
    const std::string publicAddress = DefaultPublicServerAddress();
    for (const auto& item : ini.Servers()) {
      TKVXRSServer* entry = servers->Add();
      if (!item.Name.empty() && item.Name == ini.Server().Selected) entry->SetIsSelected(true);
      entry->SetIsPublic(item.Address == publicAddress);
      entry->SetAddress(item.Address);
      entry->SetLogin(item.Login);
      entry->SetPassword(item.Password);
      entry->SetOnlySSO(item.OnlySSO);
    }
  } catch (...) {
    servers->Unlock();
    throw;
  }
  servers->Unlock();
}

void TKVXClientConfigEx::ModelToIni() {
  auto& ini = *FIniConfig;
  auto& m = *FClientConfig;
  ini.Server().RememberMe = m.GetRememberMe();
  ini.Global().GUIOptions = m.GetGUIOptions();
  ini.Global().InstallUUID = m.GetInstallUUID();
  ini.Global().ToolbarAtBottom = m.GetToolbarAtBottom();
  ini.Global().MuteNotifications = m.GetMuteNotifications();
  ini.Global().Language = m.GetLanguage();

  auto& a = ini.AudioVideo();
  auto av = m.GetAudioVideoSettings();
  a.VideoDevice = av->GetVideoDevice();
  a.AudioDevice = DeviceNameForFile(av->GetAudioDevice());
  a.SpeakerDevice = DeviceNameForFile(av->GetSpeakerDevice());
  a.ConfSendVideo = av->GetConfSendVideo();
  a.ConfSendAudio = av->GetConfSendAudio();
  a.VideoQuality = av->GetVideoQuality();
  a.Denoise = av->GetDenoise();
  a.GainControl = av->GetGainControl();
  a.AudioOnly = av->GetAudioOnly();
  a.AEC = av->GetAEC();
  a.BFilterActif = av->GetBFilterActif();
  a.BFilterBlurringMode = av->GetBFilterBlurringMode();
  a.BFilterRadius = av->GetBFilterRadius();
  a.BFilterBackground = av->GetBFilterBackground();
  a.BFilterMinUserValue = av->GetBFilterMinUserValue();
  a.BFilterMAxBackgroundValue = av->GetBFilterMAxBackgroundValue();
  a.BFilterMinUserValueLightBlurring = av->GetBFilterMinUserValueLightBlurring();
  a.BFilterMAxBackgroundValueLightBlurring = av->GetBFilterMAxBackgroundValueLightBlurring();

  auto& p = ini.Proxy();
  auto proxy = m.GetProxySettings();
  p.Enabled = proxy->GetActive();
  p.UseSystemProxySettings = proxy->GetUseSystemProxySettings();
  p.Host = proxy->GetProxy();
  p.Port = proxy->GetPort();
  p.Login = proxy->GetLogin();
  std::string clear = proxy->GetPassword();
  p.Password = TKVXIniSecureText::FromString(clear);
  std::fill(clear.begin(), clear.end(), '$');

  auto servers = m.GetRSServers();
  ini.Servers().clear();
  ini.Server().Selected.clear();
  const bool remember = ini.Server().RememberMe;
  servers->Lock();
  try {
    for (int i = 0; i < servers->Count(); ++i) {
      const TKVXRSServer* entry = servers->GetItems(i);
      TKVXIniConfigServerItem item;
      item.Name = std::to_string(i + 1);
      item.Address = entry->GetAddress();
      item.Login = entry->GetLogin();
      item.OnlySSO = entry->GetOnlySSO();
      if (remember) item.Password = entry->GetPassword();
      if (entry->GetIsSelected()) ini.Server().Selected = item.Name;
      ini.Servers().push_back(std::move(item));
    }
  } catch (...) {
    servers->Unlock();
    throw;
  }
  servers->Unlock();
}

void TKVXClientConfigEx::Save() {
  ModelToIni();
  FIniConfig->Save();
}

bool TKVXClientConfigEx::TrySave() {
  try {
    Save();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TKVXClientConfigEx::ExportClientConfig(const std::string& APath) {
  FModel->SetConfigFilePath(APath);
  FModel->WriteToFile();
}

void TKVXClientConfigEx::ExportIniConfig(const std::string& AFile,
                                         const TKVXProtocolVersion& AVersion) {
  FIniConfig->SaveTo(AFile, AVersion, 0);
}

void TKVXClientConfigEx::ExportIniConfigForVersionManager(const std::string& AFile,
                                                          const TKVXProtocolVersion& AVersion) {
  FIniConfig->SaveTo(AFile, AVersion, soVersionManagerCopy);
}

void TKVXClientConfigEx::ImportIniConfig(const std::string& AFile,
                                         const TKVXProtocolVersion& AVersion) {
  FIniConfig->LoadFrom(AFile, MasterFile(), AVersion);
  FIniConfig->Save();
  Load();
}

}  // namespace kvx
