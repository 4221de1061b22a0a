/*
 * Joins the legacy settings model, read from Config.xml, with the config.ini settings, and
 * publishes the joined object as the process's global client configuration under a lock. Load runs
 * the migration in a fixed order: older ini layouts and switches are rewritten, a template is
 * written when no ini file exists, an old-layout file and Config.xml are folded in and deleted,
 * and then the ini values are copied into the model. Save copies the model into the ini settings
 * and writes them; the model itself never saves. A failed delete or move throws EKVXIniFileError
 * out of Load.
 */
#include "config/KVXClientConfigEx.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "config/ini/KVXConfigTemplate.h"
#include "config/ini/KVXIniDamagedCopy.h"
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
  // fs::remove returns false for a file that is not there, so a missing file raises as well.
  if (!fs::remove(AFile, ec) || ec)
    throw EKVXIniFileError(fmt::format("Cannot delete {}: {}", AFile, ec.message()));
}

void MoveFileOrRaise(const std::string& ASource, const std::string& ATarget) {
  std::error_code ec;
  // An existing target is refused rather than replaced, so a move never writes over another file.
  if (fs::exists(ATarget, ec))
    throw EKVXIniFileError(fmt::format("Cannot move {} to {}: the file exists", ASource, ATarget));
  fs::rename(ASource, ATarget, ec);
  if (ec)
    throw EKVXIniFileError(fmt::format("Cannot move {} to {}: {}", ASource, ATarget, ec.message()));
}

// A present key with the Boolean value true; deleted when found true.
bool TakeTrueKey(IKVXIniParser& AParser, std::string_view ASection, std::string_view AKey) {
  // A key that is present but false stays in the file; only a true one is consumed.
  if (!AParser.KeyExists(ASection, AKey)) return false;
  if (!AParser.GetKey(ASection, AKey)->AsBoolean()) return false;
  AParser.DeleteKey(ASection, AKey);
  return true;
}

// Before the migration writes over a damaged file or moves it away, a copy of it is kept.
void KeepIfDamaged(IKVXIniParser& AParser, const std::string& AFile, TKVXLogSelf ASelf) {
  // When no content issue was reported, no copy is made; when the copy name comes back empty,
  // nothing is logged.
  if (AParser.GetContentIssue().empty()) return;
  const std::string copy = KeepDamagedCopy(AFile);
  if (!copy.empty())
    UtilsLogWarning(ASelf, "config.ini: the damaged \"%s\" is kept as \"%s\"", AFile, copy);
}

std::mutex GGlobalLock;
TKVXPtr<IKVXClientConfig> GGlobalClientConfig;

}  // namespace

bool IsVersionManagerCopy(IKVXIniParser& AParser) {
  // The mark is a blank item, whose comment is VVM, in the section named by the empty string; an
  // empty section is never a copy.
  const auto items = AParser.GetSectionItems("");
  auto isMark = [](const IKVXIniParser::TItem* AItem) {
    return AItem->Type() == IKVXIniParser::TItem::TType::Blank && AItem->Comment == "VVM";
  };
  // Copies made before the mark moved to the first line carry it at the end of that section.
  return !items.empty() && (isMark(items.front()) || isMark(items.back()));
}

TKVXPtr<IKVXClientConfig> GlobalClientConfig() {
  std::lock_guard l(GGlobalLock);
  return GGlobalClientConfig;
}

void SetGlobalClientConfig(TKVXPtr<IKVXClientConfig> AConfig) {
  // Declared before the guard, so it is destroyed after the guard: the replaced config is released
  // with the lock already let go, and its destructor could call GlobalClientConfig without
  // blocking on GGlobalLock.
  TKVXPtr<IKVXClientConfig> old;
  std::lock_guard l(GGlobalLock);
  old = std::exchange(GGlobalClientConfig, std::move(AConfig));
}

void CreateClientConfigSingleton(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile,
                                 const std::string& AConfigXmlFile, const std::string& AConvertPath,
                                 TKVXPtr<IKVXIniConfig> AIniConfig,
                                 TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache) {
  // Load runs inside TKVXClientConfigEx's constructor, so a migration failure throws here and the
  // global keeps its previous value.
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
  // FModel reaches the concrete model's members that this file calls only through it
  // (SwitchToNoSave, SaveSettingsThrough, LoadedFromFile, SetConfigFilePath, WriteToFile); the
  // object stays alive through FClientConfig.
  FModel = dynamic_cast<TKVXClientConfig*>(FClientConfig.get());
  KVX_ASSERT(FModel, "TKVXClientConfig");
  FModel->SwitchToNoSave();
}

TKVXClientConfigEx::TKVXClientConfigEx(TKVXPtr<IKVXClientConfig> AClientConfig,
                                       TKVXPtr<IKVXIniConfig> AIniConfig, std::string AMasterFile)
    : TKVXClientConfigExBase(std::move(AClientConfig), std::move(AIniConfig)),
      FMasterFile(std::move(AMasterFile)) {
  // The settings objects' own Save writes config.ini, not the model that no longer saves.
  FModel->SaveSettingsThrough(TKVXPtr<IKVXBaseConfig>(static_cast<IKVXClientConfig*>(this)));
  Load();
}

std::string TKVXClientConfigEx::MasterFile() const {
  return FMasterFile.empty() ? MasterConfigFile() : FMasterFile;
}

void TKVXClientConfigEx::Load() {
  // 1. The legacy model: defaults, then Config.xml when there is one.
  FClientConfig->Load();

  // V, which is P plus V170Suffix, holds an old-layout file while it is migrated; it exists from
  // step 2's move until step 5's delete.
  const std::string P = FIniConfig->GetIniFileName();
  const std::string V = P + V170Suffix;
  bool kiosk = false;
  bool hasMigratedMute = false;
  TKVXMuteNotifications migratedMute = TKVXMuteNotifications::mnNever;

  // 2. Switches and layouts of older files.
  if (FileExists(P)) {
    auto parser = MakeKVX<TKVXIniParser>();
    parser->LoadFromFile(P);
    std::string target = P;
    bool kept = false;
    // keepDamaged makes at most one copy of P per Load, and it does so before the first write or
    // move of P.
    auto keepDamaged = [&] {
      if (!std::exchange(kept, true)) KeepIfDamaged(*parser, P, this);
    };
    // A version-manager copy keeps its layout even when it has the legacy section.
    if (!IsVersionManagerCopy(*parser) && parser->SectionExists(IniLegacySection)) {
      keepDamaged();
      if (FileExists(V)) {
        // Left by an interrupted migration: its old-layout keys join this file's, which win.
        UtilsLogWarning(this, "Merging %s left by an earlier migration", V);
        auto stale = MakeKVX<TKVXIniParser>();
        stale->LoadFromFile(V);
        KeepIfDamaged(*stale, V, this);
        // Only keys missing from P are taken from V, so a key that is in both keeps P's value.
        for (auto* item : stale->GetSectionItems(IniLegacySection)) {
          if (item->Type() != IKVXIniParser::TItem::TType::Key) continue;
          auto* key = static_cast<IKVXIniParser::TItemKey*>(item);
          if (!parser->KeyExists(IniLegacySection, key->Name))
            parser->GetKey(IniLegacySection, key->Name)->Value = key->Value;
        }
        parser->SaveToFile(P);
        // V is deleted only after P has been saved with the merged keys, so the move below finds
        // no target.
        DeleteFileOrRaise(V);
      }
      // After the move P no longer exists, so step 3 writes a fresh template and step 5 reads the
      // moved file.
      MoveFileOrRaise(P, V);
      // What is left of the old file is read from where the migration reads it.
      target = V;
    }
    // The legacy KioskMode key is looked at, and deleted, only when the newer switch is not true.
    kiosk = TakeTrueKey(*parser, "Kiosk mode", "Enabled") ||
            TakeTrueKey(*parser, IniLegacySection, "KioskMode");
    if (kiosk || parser->KeyExists("", "NotificationSong")) keepDamaged();
    // The removals are written to target, which is V after a move, so they are gone from the file
    // that step 5 reads.
    if (kiosk) parser->SaveToFile(target);
    if (parser->KeyExists("", "NotificationSong")) {
      const bool song = parser->GetKey("", "NotificationSong")->AsBoolean();
      parser->DeleteKey("", "NotificationSong");
      parser->SaveToFile(target);
      hasMigratedMute = true;
      // True becomes mnNever and false becomes mnAlways; step 9 applies the value after
      // IniToModel, so it wins over the ini's own setting.
      migratedMute = song ? TKVXMuteNotifications::mnNever : TKVXMuteNotifications::mnAlways;
    }
  }

  // 3. A first start, or a 17.0 file set aside: a new file from the template.
  if (!FileExists(P)) {
    WriteConfigTemplate(P);
    FIniConfig->Load();
    // Save runs ModelToIni first, so the new file gets the model's values, whether defaults or
    // from Config.xml, in place of the template's.
    Save();
  }

  // 4.
  FIniConfig->Load();

  // 5. The 17.0 file's keys laid over the values in memory.
  if (FileExists(V)) {
    FIniConfig->LoadFrom(V, MasterFile(), TKVXProtocolVersion::FromString("17.0.0"));
    Save();
    // V is deleted only after the save returns; a throw leaves it in place for the next Load.
    DeleteFileOrRaise(V);
  }

  // 6. Config.xml's values into config.ini; a file that could not be read stays.
  const std::string X = FClientConfig->GetConfigFilePath();
  if (FileExists(X)) {
    // Config.xml is deleted only when the model reports that it was loaded from it, so an
    // unreadable file is never lost.
    if (FModel->LoadedFromFile()) {
      Save();
      DeleteFileOrRaise(X);
    } else {
      UtilsLogWarning(this, "%s could not be read and is kept; it is not migrated", X);
    }
  }

  // Steps 7 and 9 change settings after the last save; one final save covers both.
  bool saveDue = false;
  // 7.
  if (kiosk) {
    auto& k = FIniConfig->KioskMode();
    // These values go straight into the ini settings, and ModelToIni does not touch KioskMode, so
    // step 10's Save keeps them.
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
  // Copies into the model every ini setting it holds; ModelToIni is the reverse, except that VVM
  // only goes this way.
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
  // The local clear copy is overwritten once the model has it, so this copy of the plain text does
  // not outlive the call.
  std::fill(clear.begin(), clear.end(), '$');
  proxy->SetUndecodablePassword(p.Password.UndecodableForm());

  auto servers = m.GetRSServers();
  // The list stays locked for the whole rebuild; on any exception it is unlocked before
  // rethrowing.
  servers->Lock();
  try {
    servers->Clear();
    const std::string publicAddress = DefaultPublicServerAddress();
    for (const auto& item : ini.Servers()) {
      TKVXRSServer* entry = servers->Add();
      // The selected entry is the one whose non-empty name equals Server().Selected; an empty name
      // never selects.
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
  ini.Global().MuteNotifications = static_cast<int32_t>(m.GetMuteNotifications());
  ini.Global().Language = m.GetLanguage();

  auto& a = ini.AudioVideo();
  auto av = m.GetAudioVideoSettings();
  a.VideoDevice = av->GetVideoDevice();
  // Audio and speaker device names pass through DeviceNameForFile on the way to the file;
  // IniToModel takes them back unchanged.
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
  const std::string undecodable = proxy->GetUndecodablePassword();
  // For example, an empty clear password with undecodable form X keeps X as written; a non-empty
  // clear password, or both empty, is stored from the clear text.
  p.Password = clear.empty() && !undecodable.empty() ? TKVXIniSecureText::Undecodable(undecodable)
                                                     : TKVXIniSecureText::FromString(clear);
  std::fill(clear.begin(), clear.end(), '$');

  // ServersToIni reads Server().RememberMe, which was set from the model above, so it must run
  // after that line.
  ServersToIni();
}

void TKVXClientConfigEx::ServersToIni() {
  auto& ini = *FIniConfig;
  // The master file's servers keep their place, their name and what the master says of them, so
  // a save writes of them only what the user added. An entry is the master's when its address
  // is.
  TKVXIniConfigServerItems items;
  // Master items are copied, and model entries are matched to them by address; master items the
  // model no longer lists stay as they were, while every other item is rebuilt from the model.
  for (const auto& item : ini.Servers())
    if (item.Master.FromMaster) items.push_back(item);
  const size_t masterCount = items.size();
  std::vector<bool> taken(masterCount, false);
  TKVXIniConfigServerItems own;
  std::string selected;
  size_t selectedOwn = SIZE_MAX;

  auto servers = FClientConfig->GetRSServers();
  const bool remember = ini.Server().RememberMe;
  servers->Lock();
  try {
    for (int i = 0; i < servers->Count(); ++i) {
      const TKVXRSServer* entry = servers->GetItems(i);
      size_t at = 0;
      while (at < masterCount && (taken[at] || items[at].Address != entry->GetAddress())) ++at;
      TKVXIniConfigServerItem* item;
      if (at < masterCount) {
        taken[at] = true;
        item = &items[at];
        if (entry->GetIsSelected()) selected = item->Name;
      } else {
        // selectedOwn records the position in own, because own entries get their names only after
        // the loop.
        if (entry->GetIsSelected()) selectedOwn = own.size();
        item = &own.emplace_back();
        item->Address = entry->GetAddress();
      }
      item->Login = entry->GetLogin();
      item->OnlySSO = entry->GetOnlySSO();
      // Without RememberMe every password is written empty, the master items' included.
      item->Password = remember ? entry->GetPassword() : TKVXIniSecureText();
    }
  } catch (...) {
    servers->Unlock();
    throw;
  }
  servers->Unlock();

  // The user's own servers are numbered by their place after the master's, never under the name
  // of a master server (the sections would merge).
  auto masterName = [&](const std::string& AName) {
    for (size_t m = 0; m < masterCount; ++m)
      if (IniNormalizeSection(items[m].Name) == IniNormalizeSection(AName)) return true;
    return false;
  };
  // Trace: with master items named 1 and 3 and two own servers, number goes to 3, which is skipped
  // as a master name, then 4 for the first and 5 for the second; names are compared through
  // IniNormalizeSection.
  size_t number = masterCount;
  for (size_t k = 0; k < own.size(); ++k) {
    do ++number;
    while (masterName(std::to_string(number)));
    own[k].Name = std::to_string(number);
    if (k == selectedOwn) selected = own[k].Name;
    items.push_back(std::move(own[k]));
  }
  // When no model entry is selected, Selected is written empty.
  ini.Server().Selected = selected;
  ini.Servers() = std::move(items);
}

void TKVXClientConfigEx::Save() {
  // ModelToIni runs first, so what is written is the model's state laid over the ini settings.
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
  // The model keeps APath as its file path after the export.
  FModel->SetConfigFilePath(APath);
  FModel->WriteToFile();
}

void TKVXClientConfigEx::ExportIniConfig(const std::string& AFile,
                                         const TKVXProtocolVersion& AVersion) {
  FIniConfig->SaveTo(AFile, AVersion, {});
}

void TKVXClientConfigEx::ExportIniConfigForVersionManager(const std::string& AFile,
                                                          const TKVXProtocolVersion& AVersion) {
  FIniConfig->SaveTo(AFile, AVersion, TKVXIniSaveOption::soVersionManagerCopy);
}

void TKVXClientConfigEx::ImportIniConfig(const std::string& AFile,
                                         const TKVXProtocolVersion& AVersion) {
  FIniConfig->LoadFrom(AFile, MasterFile(), AVersion);
  // The imported settings are written by FIniConfig directly, not by Save, whose ModelToIni would
  // overwrite them with the model's; Load then reruns the migration, and IniToModel carries them
  // into the model.
  FIniConfig->Save();
  Load();
}

}  // namespace kvx
