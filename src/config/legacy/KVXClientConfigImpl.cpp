/*
 * Implements the legacy client configuration kept in Config.xml. One re-entrant lock, FLock, is
 * shared with the server list, the proxy settings and the audio/video settings, so every field
 * changes under it. Init builds these sub-objects and then either loads the file or applies the
 * defaults. LoadFromFile reads the file through the retry-open helper and the XML binding.
 * WriteToFile fills a new document under the lock and writes it after releasing the lock.
 * ConvertFile brings an older file up to the current version through a chain of XSL sheets. The
 * GUI-option members are kept inside a JSON text and parsed on every access.
 */
#include "config/legacy/KVXClientConfigImpl.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include <fmt/printf.h>

#include "config/legacy/KVX.JSON.GUIOptions.h"
#include "config/legacy/KVXAudioVideoSettingsImpl.h"
#include "config/legacy/KVXClientConfigXMLDataBinding.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

namespace {

// A read of an optional value: a failure leaves the setting as it is.
template <class F>
void Guarded(F&& AFunc) {
  // Only XML binding errors are swallowed; any other exception still propagates.
  try {
    AFunc();
  } catch (const EXMLBindingError&) {
  }
}

// Guards the deployment address, which may be read and set from any thread.
std::mutex GAddressLock;
std::string GDefaultPublicServerAddress = "https://meet.varnel.example/duva/";

}  // namespace

std::string DefaultPublicServerAddress() {
  std::lock_guard l(GAddressLock);
  return GDefaultPublicServerAddress;
}

void SetDefaultPublicServerAddress(const std::string& AAddress) {
  std::lock_guard l(GAddressLock);
  GDefaultPublicServerAddress = AAddress;
}

// Names starting with "default" in any letter case are written as empty, e.g. "Default - Speakers"
// gives "". A shorter name such as "def" is kept.
std::string DeviceNameForFile(const std::string& AName) {
  static constexpr std::string_view prefix = "default";
  if (AName.size() >= prefix.size()) {
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(AName[i])) == prefix[i];
    if (same) return {};
  }
  return AName;
}

TKVXClientConfig::TKVXClientConfig(TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile, bool ALoadOnCreate,
                                   TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
                                   std::string AConvertPath, std::string AConfigFilePath)
    : TKVXBaseConfig(std::move(ARetryOpenFile), std::move(AConvertPath),
                     std::move(AConfigFilePath)) {
  Init(ALoadOnCreate, std::move(AProxySettingsCache));
}

TKVXClientConfig::TKVXClientConfig(TNoSave, TKVXPtr<IKVXRetryOpenFile> ARetryOpenFile,
                                   bool ALoadOnCreate,
                                   TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
                                   std::string AConvertPath, std::string AConfigFilePath)
    : TKVXBaseConfig(std::move(ARetryOpenFile), std::move(AConvertPath),
                     std::move(AConfigFilePath)),
      FNoSave(true) {
  Init(ALoadOnCreate, std::move(AProxySettingsCache));
}

void TKVXClientConfig::Init(bool ALoadOnCreate,
                            TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache) {
  // The server list shares the configuration's lock.
  FRSServers = MakeKVX<TKVXRSServers>(FLock);
  FProxySettingsCache = std::move(AProxySettingsCache);
  KVX_ASSERT(FProxySettingsCache, "psc");
  // A snapshot of the proxy settings as last loaded or written; WriteToFile compares against it to
  // decide whether the proxy cache must be cleared.
  FLastProxySettings = MakeKVX<TKVXProxySettings>(nullptr, NewProxyPasswordStore());
  FProxySettings = MakeKVX<TKVXProxySettings>(FLock, NewProxyPasswordStore());
  // Both proxy objects start equal, so a first write of unchanged settings leaves the cache alone.
  FLastProxySettings->CopyTo(FProxySettings);
  FAudioVideoSettings = MakeKVX<TKVXAudioVideoSettings>(
      FLock, TKVXPtr<IKVXBaseConfig>(static_cast<IKVXBaseConfig*>(this)));
  if (ALoadOnCreate)
    Load();
  else
    SetDefaults();
}

void TKVXClientConfig::OpenFile(const std::string& AFile, TKVXPtr<IKVXInterface>& AResult) {
  AResult = LoadConfig(AFile);
}

std::string TKVXClientConfig::GetDefaultGUIOptions() {
  return TKVXJSonGUIOptions::Serialize(nullptr);
}

void TKVXClientConfig::SetDefaults() {
  std::lock_guard g(*FLock);
  TKVXBaseConfig::SetDefaults();
  FAvatarName.clear();
  FAvatarHead.clear();
  FAvatarBody.clear();
  FAvatarSelected = false;
  FTexComp = 4;
  FCadSpeed = 0;
  FMuteNotifications = TKVXMuteNotifications::mnNever;
  FToolbarAtBottom = false;
  FCompatibilityMode = false;
  FAudioVideoSettings->Reset();
  FProxySettings->Reset();
  // The defaults leave one public server at the deployment address and one private entry with no
  // address, which WriteToFile skips.
  FRSServers->SetUsePublicServer(false);
  FRememberMe = true;
  FRSServers->Clear();
  TKVXRSServer* pub = FRSServers->Add();
  pub->SetIsPublic(true);
  pub->SetAddress(DefaultPublicServerAddress());
  FRSServers->Add()->SetIsPublic(false);
}

std::string TKVXClientConfig::ReadFileVersion() {
  try {
    const std::string v = LoadConfig(GetConfigFilePath())->GetVersion();
    // A version text that is not a number reads as "-1".
    if (std::isnan(StrToFloatInvariant(v, NAN))) return "-1";
    return v;
  } catch (const std::exception&) {
    // A file that cannot be opened or read also gives "-1".
    return "-1";
  }
}

bool TKVXClientConfig::CheckFileVersion(std::string& AVersion) {
  AVersion = ReadFileVersion();
  // An older version returns false, so the file needs conversion. An equal version returns true. A
  // newer version raises with the version text.
  const double v = StrToFloatInvariant(AVersion, -1);
  const double current = StrToFloatInvariant(CurrentFileVersion, 0);
  if (v < current) return false;
  if (v == current) return true;
  throw EKVXException(AVersion);
}

void TKVXClientConfig::ConvertFile(const std::string& AVersion) {
  std::string digits;
  // Dots are dropped, so "1.9" becomes 19 and the chain runs from sheet 19 to 20, then from 20 to
  // 21.
  for (char c : AVersion)
    if (c != '.') digits += c;
  int from = -1;
  try {
    // std::stoi reads leading digits; an empty or non-numeric text throws and gives -1.
    from = std::stoi(digits);
  } catch (const std::exception&) {
    from = -1;
  }
  constexpr int target = 21;
  // The whole chain must be there before the file is touched: a partial conversion would leave
  // a file of no known version.
  if (from < 0 || from >= target)
    throw EKVXException(fmt::format("Config file version {} cannot be converted", AVersion));
  std::vector<std::string> sheets;
  for (int i = from; i < target; ++i) {
    // GetConvertPath is prefixed as it stands, so the name is ClientConfig19to20.xsl inside that
    // folder only when the path ends with a separator.
    sheets.push_back(fmt::sprintf("%sClientConfig%dto%d.xsl", GetConvertPath(), i, i + 1));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sheets.back(), ec))
      throw EKVXException(fmt::format("Config file version {} cannot be converted: {} missing",
                                      AVersion, sheets.back()));
  }
  // Each sheet rewrites the file in place, in ascending order.
  for (const auto& sheet : sheets) TransformXMLFileWithXSL(GetConfigFilePath(), sheet);
}

void TKVXClientConfig::LoadFromFile() {
  // The lock is held for the whole read; the audio/video setters take the same lock again.
  std::lock_guard g(*FLock);
  const std::string file = GetConfigFilePath();
  auto root =
      Supports<IXMLConfigType>(FRetryOpenFile->RetryOpenFile(file, TKVXPtr<IKVXFileOpener>(this)));
  if (!root) throw EXMLDocumentError("Cannot open " + file);

  SetConfigFileVersion(root->GetVersion());
  auto avatar = root->GetAvatar();
  FAvatarName = avatar->GetName();
  // A missing or unreadable Selected value leaves the avatar selected.
  FAvatarSelected = true;
  Guarded([&] { FAvatarSelected = avatar->GetSelected(); });
  FAvatarHead = avatar->GetHead();
  FAvatarBody = avatar->GetBody();

  auto servers = root->GetRSServers();
  FRSServers->Clear();
  TKVXRSServer* firstPrivate = nullptr;
  for (int i = 0; i < servers->GetCount(); ++i) {
    auto item = servers->GetRSServer(i);
    const std::string address(TrimAtOrBelowSpace(item->GetAddress()));
    // Entries whose address is blank after trimming are dropped.
    if (address.empty()) continue;
    TKVXRSServer* entry = FRSServers->Add();
    entry->SetIsPublic(item->GetIsPublic());
    entry->SetAddress(address);
    entry->SetLogin(std::string(TrimAtOrBelowSpace(item->GetLogin())));
    std::string pwd = item->GetPassword();
    entry->SetPassword(TKVXServerPassword::FromString(std::string(TrimAtOrBelowSpace(pwd))));
    // The copy of the password read from the file is overwritten once the entry holds it.
    std::fill(pwd.begin(), pwd.end(), '$');
    if (!entry->GetIsPublic() && !firstPrivate) firstPrivate = entry;
  }
  const bool usePublic = servers->GetUsePublicServer();
  FRSServers->SetUsePublicServer(usePublic);
  // When the public server is not in use, only the first private entry is selected; with two
  // private entries, the first is selected.
  if (!usePublic && firstPrivate) firstPrivate->SetIsSelected(true);
  Guarded([&] { FRememberMe = servers->GetRememberMe(); });

  FProxySettings->Load(root);
  // Taking the snapshot after loading keeps freshly loaded values from counting as a change on the
  // next write.
  FProxySettings->CopyTo(FLastProxySettings);

  auto conf = root->GetConferencing();
  auto& av = *FAudioVideoSettings;
  av.SetVideoDevice(conf->GetVideoDevice());
  av.SetAudioDevice(conf->GetAudioDevice());
  // This call may run the speaker-device handler, with the lock held.
  av.SetSpeakerDevice(conf->GetSpeakerDevice());
  av.SetConfSendVideo(conf->GetConfSendVideo());
  av.SetConfSendAudio(conf->GetConfSendAudio());
  av.SetVideoQuality(conf->GetVideoQuality());
  Guarded([&] { av.SetAutoStart(conf->GetAutoStart()); });
  Guarded([&] { av.SetDenoise(conf->GetDenoise()); });
  Guarded([&] { av.SetAEC(conf->GetAEC()); });
  // The value is reset first, so an unreadable value gives false rather than the previous one.
  FToolbarAtBottom = false;
  Guarded([&] { FToolbarAtBottom = conf->GetToolbarAtBottom(); });
  Guarded([&] { av.SetBFilterActif(conf->GetBFilterActif()); });
  Guarded([&] { av.SetBFilterBlurringMode(conf->GetBFilterBlurringMode()); });
  Guarded([&] { av.SetBFilterRadius(conf->GetBFilterRadius()); });
  Guarded([&] { av.SetBFilterBackground(conf->GetBFilterBackground()); });
  Guarded([&] { av.SetBFilterMinUserValue(conf->GetBFilterMinUserValue()); });
  Guarded([&] { av.SetBFilterMAxBackgroundValue(conf->GetBFilterMAxBackgroundValue()); });
  Guarded(
      [&] { av.SetBFilterMinUserValueLightBlurring(conf->GetBFilterMinUserValueLightBlurring()); });
  Guarded([&] {
    av.SetBFilterMAxBackgroundValueLightBlurring(conf->GetBFilterMAxBackgroundValueLightBlurring());
  });

  auto skin = root->GetSkinLang();
  SetSkinName(std::string(TrimAtOrBelowSpace(skin->GetSkinName())));
  SetLanguage(skin->GetLanguage());
  auto x3d = root->GetX3D();
  FTexComp = x3d->GetTexComp();
  FCadSpeed = x3d->GetCadSpeed();
  FCompatibilityMode = x3d->GetCompatibilityMode();

  bool song = true;
  Guarded([&] { song = root->GetNotification()->GetSong(); });
  // A missing Song value, or true, maps to mnNever; false maps to mnAlways.
  FMuteNotifications = song ? TKVXMuteNotifications::mnNever : TKVXMuteNotifications::mnAlways;

  SetGUIOptions(std::string(TrimAtOrBelowSpace(root->GetGUIOptions())));
  SetInstallUUID(std::string(TrimAtOrBelowSpace(root->GetInstallUUID())));
}

void TKVXClientConfig::SaveToFile() {
  // In no-save mode nothing is written; WriteToFile itself does not check FNoSave.
  if (FNoSave) return;
  WriteToFile();
}

void TKVXClientConfig::WriteToFile() {
  // The document is built outside the lock, filled under it, and written to disk after the lock is
  // released.
  auto root = NewConfig();
  auto doc = root->OwnerDocument();
  if (doc->GetEncoding().empty()) doc->SetEncoding("UTF-8");
  doc->SetAutoIndent(true);
  const std::string file = GetConfigFilePath();
  {
    std::lock_guard g(*FLock);
    root->SetVersion(GetConfigFileVersion());
    auto avatar = root->GetAvatar();
    avatar->SetName(FAvatarName);
    avatar->SetSelected(FAvatarSelected);
    avatar->SetHead(FAvatarHead);
    avatar->SetBody(FAvatarBody);
    auto servers = root->GetRSServers();
    for (int i = 0; i < FRSServers->Count(); ++i) {
      TKVXRSServer* entry = FRSServers->GetItems(i);
      // Entries without an address are not written.
      if (entry->GetAddress().empty()) continue;
      auto item = servers->Add();
      item->SetIsPublic(entry->GetIsPublic());
      item->SetAddress(entry->GetAddress());
      item->SetLogin(entry->GetLogin());
      item->SetPassword(entry->GetPassword().ToString());
    }
    servers->SetUsePublicServer(FRSServers->GetUsePublicServer());
    servers->SetRememberMe(FRememberMe);

    FProxySettings->Save(root);
    // The proxy cache is cleared only when the proxy settings differ from the last snapshot, which
    // then takes the new values.
    if (!FProxySettings->CompareTo(FLastProxySettings)) {
      FProxySettingsCache->Clear();
      FProxySettings->CopyTo(FLastProxySettings);
    }

    auto conf = root->GetConferencing();
    auto& av = *FAudioVideoSettings;
    conf->SetVideoDevice(av.GetVideoDevice());
    // Device names beginning with "default" are written as empty.
    conf->SetAudioDevice(DeviceNameForFile(av.GetAudioDevice()));
    conf->SetSpeakerDevice(DeviceNameForFile(av.GetSpeakerDevice()));
    conf->SetConfSendVideo(av.GetConfSendVideo());
    conf->SetConfSendAudio(av.GetConfSendAudio());
    conf->SetVideoQuality(av.GetVideoQuality());
    conf->SetDenoise(av.GetDenoise());
    conf->SetAEC(av.GetAEC());
    conf->SetAutoStart(av.GetAutoStart());
    conf->SetToolbarAtBottom(FToolbarAtBottom);
    conf->SetBFilterActif(av.GetBFilterActif());
    conf->SetBFilterBlurringMode(av.GetBFilterBlurringMode());
    conf->SetBFilterRadius(av.GetBFilterRadius());
    conf->SetBFilterBackground(av.GetBFilterBackground());
    conf->SetBFilterMinUserValue(av.GetBFilterMinUserValue());
    conf->SetBFilterMAxBackgroundValue(av.GetBFilterMAxBackgroundValue());
    conf->SetBFilterMinUserValueLightBlurring(av.GetBFilterMinUserValueLightBlurring());
    conf->SetBFilterMAxBackgroundValueLightBlurring(av.GetBFilterMAxBackgroundValueLightBlurring());

    auto skin = root->GetSkinLang();
    skin->SetSkinName(GetSkinName());
    skin->SetLanguage(GetLanguage());
    auto x3d = root->GetX3D();
    x3d->SetTexComp(FTexComp);
    x3d->SetCadSpeed(FCadSpeed);
    x3d->SetCompatibilityMode(FCompatibilityMode);
    // Only mnNever writes Song as true; every other mode writes false.
    root->GetNotification()->SetSong(FMuteNotifications == TKVXMuteNotifications::mnNever);
    root->SetGUIOptions(GetGUIOptions());
    root->SetInstallUUID(GetInstallUUID());
  }
  try {
    const auto folder = std::filesystem::path(file).parent_path();
    // Missing parent folders are created first.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    WriteFileReplacing(file, doc->SaveToXML());
  } catch (const std::exception&) {
    UtilsLogInfo(this, "%s", "Unable to create Config file: " + file);
  }
}

void TKVXClientConfig::SwitchToNoSave() {
  std::lock_guard g(*FLock);
  // From here on SaveToFile writes nothing; taking the lock keeps this change in step with the
  // other accessors.
  FNoSave = true;
}

void TKVXClientConfig::SaveSettingsThrough(const TKVXPtr<IKVXBaseConfig>& AConfig) {
  // Redirects the audio/video Save to another configuration, or to none for nullptr. This happens
  // only when the settings object is the concrete class.
  if (auto* settings = dynamic_cast<TKVXAudioVideoSettings*>(FAudioVideoSettings.get()))
    settings->SetConfig(AConfig);
}

#define KVX_CC_ACCESSOR(Type, Name, Field) \
  KVX_LOCKED_ACCESSORS(TKVXClientConfig, Type, Type, Name, Field)
#define KVX_CC_TEXT_ACCESSOR(Name, Field) \
  KVX_LOCKED_ACCESSORS(TKVXClientConfig, std::string, const std::string&, Name, Field)

// Each line defines the locked Get/Set pair for one field.
KVX_CC_ACCESSOR(bool, AvatarSelected, FAvatarSelected)
KVX_CC_TEXT_ACCESSOR(AvatarName, FAvatarName)
KVX_CC_TEXT_ACCESSOR(AvatarHead, FAvatarHead)
KVX_CC_TEXT_ACCESSOR(AvatarBody, FAvatarBody)
KVX_CC_ACCESSOR(int32_t, TexComp, FTexComp)
KVX_CC_ACCESSOR(int32_t, CadSpeed, FCadSpeed)
KVX_CC_ACCESSOR(bool, CompatibilityMode, FCompatibilityMode)
KVX_CC_ACCESSOR(bool, RememberMe, FRememberMe)
KVX_CC_ACCESSOR(bool, VVM, FVVM)
KVX_CC_ACCESSOR(TKVXMuteNotifications, MuteNotifications, FMuteNotifications)
KVX_CC_ACCESSOR(bool, ToolbarAtBottom, FToolbarAtBottom)

std::string TKVXClientConfig::GetMeetingSetupFullname() {
  // The JSON text is parsed on every call; a text that does not parse raises EKVXGUIOptionsError.
  return TKVXJSonGUIOptions::Deserialize(GetGUIOptions())->GetMeetingSetupFullname();
}
void TKVXClientConfig::SetMeetingSetupFullname(const std::string& Value) {
  // Read, change and write back are separate locked calls; the other member keeps the value read
  // here.
  auto options = TKVXJSonGUIOptions::Deserialize(GetGUIOptions());
  options->SetMeetingSetupFullname(Value);
  SetGUIOptions(TKVXJSonGUIOptions::Serialize(options));
}
bool TKVXClientConfig::GetDontShowMeetingWizard() {
  return TKVXJSonGUIOptions::Deserialize(GetGUIOptions())->GetDontShowMeetingWizard();
}
void TKVXClientConfig::SetDontShowMeetingWizard(bool Value) {
  auto options = TKVXJSonGUIOptions::Deserialize(GetGUIOptions());
  options->SetDontShowMeetingWizard(Value);
  SetGUIOptions(TKVXJSonGUIOptions::Serialize(options));
}

#undef KVX_CC_ACCESSOR
#undef KVX_CC_TEXT_ACCESSOR

}  // namespace kvx
