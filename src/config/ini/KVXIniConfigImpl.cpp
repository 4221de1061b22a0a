#include "config/ini/KVXIniConfigImpl.h"

#include <mutex>
#include <unordered_map>

#include "config/ini/KVXIniConfigEngine.h"
#include "config/ini/KVXIniDamagedCopy.h"
#include "config/ini/KVXIniParser.h"
#include "foundation/os/KVXFileWrite.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

size_t FieldIndex(const TKVXIniRecordDesc& ADesc, std::string_view AName) {
  const TKVXIniFieldDesc* f = ADesc.FindField(AName);
  return f ? size_t(f - ADesc.Fields.data()) : SIZE_MAX;
}

struct TLegacyRoomKeys {
  const char* Login;
  const char* Title;
};
constexpr TLegacyRoomKeys LegacyRoomKeys[3] = {
    {"PassiveRemoteRoom", "PassiveRemoteRoomTitle"},
    {"PassiveRemoteRoom1", "PassiveRemoteRoomTitle1"},
    {"PassiveRemoteRoom2", "PassiveRemoteRoomTitle2"},
};

// Every sub-section of the record's pattern, read into fresh items in file order. AMaster marks
// the items as defined by the master file.
template <class R>
std::vector<R> ReadSubSectionItems(IKVXIniParser* AParser, bool AFromMaster,
                                   const TKVXProtocolVersion& AVersion, TKVXLogSelf ASelf) {
  std::vector<R> items;
  if (!AParser) return items;
  const std::string prefix = IniSubSectionPrefix(R::Descriptor().Section->FName);
  TKVXIniReadContext ctx;
  ctx.User = AFromMaster ? nullptr : AParser;
  ctx.Master = AFromMaster ? AParser : nullptr;
  // A fresh item has nothing to keep: it takes its defaults and its name from the section.
  ctx.KeepMode = false;
  ctx.Version = AVersion;
  ctx.LogSelf = ASelf;
  for (IKVXIniParser::TItemSection* section : AParser->GetSubSections(prefix)) {
    R item;
    ReadIniSection(ctx, item, section->Section, &item.Master);
    item.Master.FromMaster = AFromMaster;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

TKVXIniConfig::TKVXIniConfig(std::string AIniFileName, std::string AMasterIniFileName)
    : FIniFileName(std::move(AIniFileName)), FMasterIniFileName(std::move(AMasterIniFileName)) {
  if (!FileExists(FIniFileName))
    UtilsLogWarning(this, "Config file \"%s\" does not exists!", FIniFileName);
}

void TKVXIniConfig::Load() {
  UtilsLogInfo(this, "Loading config.ini: %s", FIniFileName);
  LoadFrom(FIniFileName, FMasterIniFileName, CurrentProtocolVersion());
}

void TKVXIniConfig::Save() {
  UtilsLogInfo(this, "Saving config.ini: %s", FIniFileName);
  SaveTo(FIniFileName, CurrentProtocolVersion(), TKVXIniSaveOption::soReloadExisting);
}

void TKVXIniConfig::LoadFrom(const std::string& AUserFile, const std::string& AMasterFile,
                             const TKVXProtocolVersion& AVersion) {
  // A file that cannot be read is left alone on disk and taken as empty: the settings fall back
  // to their defaults. A damaged one gives every setting that still parses.
  auto load = [this](IKVXIniParser& AParser, const std::string& AFile, bool AUser) {
    try {
      AParser.LoadFromFile(AFile);
    } catch (const EKVXIniFileNotFound&) {
      if (AUser) throw;
      AParser.Clear();
      return false;
    } catch (const EKVXIniFileError& e) {
      UtilsLogWarning(this, "config.ini: cannot read \"%s\" (%s); its settings are ignored", AFile,
                      e.what());
      AParser.Clear();
      return false;
    }
    const std::string issue = AParser.GetContentIssue();
    if (!issue.empty())
      UtilsLogWarning(this, "config.ini: \"%s\" is damaged (%s); the settings that parse are used",
                      AFile, issue);
    return true;
  };

  TKVXPtr<TKVXIniParser> user = MakeKVX<TKVXIniParser>();
  load(*user, AUserFile, true);
  TKVXPtr<TKVXIniParser> master;
  if (FileExists(AMasterFile)) {
    master = MakeKVX<TKVXIniParser>();
    if (!load(*master, AMasterFile, false)) master = nullptr;
  }

  const bool keep = AVersion != CurrentProtocolVersion();
  TKVXIniReadContext ctx;
  ctx.User = user.get();
  ctx.Master = master.get();
  ctx.KeepMode = keep;
  ctx.Version = AVersion;
  ctx.LogSelf = this;
  ReadIniSection(ctx, FGlobal, {}, &MasterOf<TKVXIniConfigGlobal>());
  ReadIniSection(ctx, FAudioVideo, {}, &MasterOf<TKVXIniConfigAudioVideo>());
  ReadIniSection(ctx, FKioskMode, {}, &MasterOf<TKVXIniConfigKioskMode>());
  ReadIniSection(ctx, FNetwork, {}, &MasterOf<TKVXIniConfigNetwork>());
  ReadIniSection(ctx, FWebServices, {}, &MasterOf<TKVXIniConfigWebServices>());
  ReadIniSection(ctx, FProxy, {}, &MasterOf<TKVXIniConfigProxy>());
  ReadIniSection(ctx, FSyslog, {}, &MasterOf<TKVXIniConfigSyslog>());
  ReadIniSection(ctx, FMediaPipe, {}, &MasterOf<TKVXIniConfigMediaPipe>());
  ReadIniSection(ctx, FScreenSharing, {}, &MasterOf<TKVXIniConfigScreenSharing>());
  ReadIniSection(ctx, FWindow, {}, &MasterOf<TKVXIniConfigWindow>());
  ReadIniSection(ctx, FServer, {}, &MasterOf<TKVXIniConfigServer>());

  MergeServers(*user, master.get(), keep, AVersion);
  MergePassiveRemoteRooms(*user, master.get(), keep, AVersion);

  if (AVersion < IniLayout1710()) {
    TKVXIniConfigPassiveRemoteRooms rooms;
    for (const auto& keys : LegacyRoomKeys) {
      if (user->KeyExists(IniLegacySection, keys.Title) &&
          user->KeyExists(IniLegacySection, keys.Login)) {
        TKVXIniConfigPassiveRemoteRoom room;
        room.Title = user->GetKey(IniLegacySection, keys.Title)->Value;
        room.Login = user->GetKey(IniLegacySection, keys.Login)->Value;
        rooms.push_back(std::move(room));
      }
    }
    if (!rooms.empty() || !keep) FPassiveRemoteRooms = std::move(rooms);
  }
}

// What the user holds of a server list: the own servers whole, of the master's only the
// credentials the user added.
TKVXIniConfigServerItems TKVXIniConfig::UserServerItems() const {
  using R = TKVXIniConfigServerItem;
  const size_t login = FieldIndex(R::Descriptor(), "Login");
  const size_t password = FieldIndex(R::Descriptor(), "Password");
  TKVXIniConfigServerItems items;
  for (const R& item : FServers) {
    if (!item.Master.FromMaster) {
      R copy = item;
      copy.Master = {};
      items.push_back(std::move(copy));
    } else if (!item.Master.Values.count(login) || !item.Master.Values.count(password)) {
      R added;
      added.Name = item.Name;
      added.Address = item.Address;
      if (!item.Master.Values.count(login)) added.Login = item.Login;
      if (!item.Master.Values.count(password)) added.Password = item.Password;
      if (!added.Login.empty() || !added.Password.IsEmpty()) items.push_back(std::move(added));
    }
  }
  return items;
}

void TKVXIniConfig::MergeServers(IKVXIniParser& U, IKVXIniParser* M, bool AKeep,
                                 const TKVXProtocolVersion& AVersion) {
  using R = TKVXIniConfigServerItem;
  std::vector<R> userItems = ReadSubSectionItems<R>(&U, false, AVersion, this);
  // A file of another version that holds no server (an older layout has no place for them)
  // leaves the user's servers as they were.
  if (AKeep && userItems.empty()) userItems = UserServerItems();
  if (!M) {
    FServers = std::move(userItems);
    return;
  }
  std::vector<R> result = ReadSubSectionItems<R>(M, true, AVersion, this);
  // Addresses are expected to be unique in the master file; of two alike the first takes the
  // user's credentials.
  std::unordered_map<std::string, size_t> byAddress;
  for (size_t i = 0; i < result.size(); ++i) byAddress.emplace(result[i].Address, i);

  const size_t login = FieldIndex(R::Descriptor(), "Login");
  const size_t password = FieldIndex(R::Descriptor(), "Password");
  std::vector<R> appended;
  for (R& item : userItems) {
    auto found = byAddress.find(item.Address);
    if (found != byAddress.end()) {
      R& target = result[found->second];
      target.Login = item.Login;
      target.Password = item.Password;
      target.Master.Values.erase(login);  // the user's own now
      target.Master.Values.erase(password);
    } else {
      appended.push_back(item);
    }
  }
  // The user's own servers are numbered on after the master's, never under a master server's
  // name: the two sections would merge in the user's file.
  const size_t masterCount = result.size();
  auto masterName = [&](const std::string& AName) {
    for (size_t i = 0; i < masterCount; ++i)
      if (IniNormalizeSection(result[i].Name) == IniNormalizeSection(AName)) return true;
    return false;
  };
  size_t next = masterCount;
  for (R& item : appended) {
    do ++next;
    while (masterName(std::to_string(next)));
    item.Name = std::to_string(next);
    result.push_back(std::move(item));
  }
  FServers = std::move(result);
}

void TKVXIniConfig::MergePassiveRemoteRooms(IKVXIniParser& U, IKVXIniParser* M, bool AKeep,
                                            const TKVXProtocolVersion& AVersion) {
  using R = TKVXIniConfigPassiveRemoteRoom;
  std::vector<R> userRooms = ReadSubSectionItems<R>(&U, false, AVersion, this);
  // As for the servers: a file of another version without rooms leaves the user's as they were.
  if (AKeep && userRooms.empty())
    for (const R& room : FPassiveRemoteRooms)
      if (!room.Master.FromMaster) userRooms.push_back(room);
  FPassiveRemoteRooms.clear();
  std::vector<R> masterRooms = ReadSubSectionItems<R>(M, true, AVersion, this);
  std::vector<R> rooms = std::move(masterRooms);
  const bool both = !rooms.empty() && !userRooms.empty();
  for (R& room : userRooms) rooms.push_back(std::move(room));
  if (!both) {
    FPassiveRemoteRooms = std::move(rooms);
    return;
  }
  // Only duplicates go; every kept room keeps its own title.
  std::vector<std::string> seen;
  for (R& room : rooms) {
    const std::string login = AsciiLower(room.Login);
    if (std::find(seen.begin(), seen.end(), login) != seen.end()) continue;
    seen.push_back(login);
    FPassiveRemoteRooms.push_back(std::move(room));
  }
}

void TKVXIniConfig::SaveTo(const std::string& AFileName, const TKVXProtocolVersion& AVersion,
                           TKVXIniSaveOptions AOptions) {
  TKVXPtr<TKVXIniParser> target = MakeKVX<TKVXIniParser>();
  if (HasFlag(AOptions, TKVXIniSaveOption::soReloadExisting) && FileExists(AFileName)) {
    target->LoadFromFile(AFileName);
    // What parsed is written back; the file as it was stays in a copy of its own.
    if (!target->GetContentIssue().empty()) {
      const std::string copy = KeepDamagedCopy(AFileName);
      if (!copy.empty())
        UtilsLogWarning(this, "config.ini: the damaged \"%s\" is kept as \"%s\"", AFileName, copy);
    }
  }

  TKVXIniConfigGlobal global = FGlobal;
  global.config_version = AVersion.ToString(false);
  TKVXIniWriteContext ctx;
  ctx.Target = target.get();
  ctx.Version = AVersion;
  ctx.LogSelf = this;
  if (HasFlag(AOptions, TKVXIniSaveOption::soVersionManagerCopy)) {
    global.AutoUpdate = false;
    ctx.Flags |= TKVXIniWriterFlag::wfAllFields;
    // The version manager's mark is the first line of its copy, whatever the layout.
    const auto leading = target->GetSectionItems("");
    if (leading.empty() || leading.front()->Comment != "VVM") target->AddBlank("", "VVM");
  }
  if (AVersion < IniLayout1710()) ctx.Flags |= TKVXIniWriterFlag::wfLegacyLayout;

  WriteIniSection(ctx, global, {}, &MasterOf<TKVXIniConfigGlobal>());
  WriteIniSection(ctx, FAudioVideo, {}, &MasterOf<TKVXIniConfigAudioVideo>());
  WriteIniSection(ctx, FKioskMode, {}, &MasterOf<TKVXIniConfigKioskMode>());
  WriteIniSection(ctx, FNetwork, {}, &MasterOf<TKVXIniConfigNetwork>());
  WriteIniSection(ctx, FWebServices, {}, &MasterOf<TKVXIniConfigWebServices>());
  WriteIniSection(ctx, FProxy, {}, &MasterOf<TKVXIniConfigProxy>());
  WriteIniSection(ctx, FSyslog, {}, &MasterOf<TKVXIniConfigSyslog>());
  WriteIniSection(ctx, FMediaPipe, {}, &MasterOf<TKVXIniConfigMediaPipe>());
  WriteIniSection(ctx, FScreenSharing, {}, &MasterOf<TKVXIniConfigScreenSharing>());
  WriteIniSection(ctx, FWindow, {}, &MasterOf<TKVXIniConfigWindow>());
  WriteIniSection(ctx, FServer, {}, &MasterOf<TKVXIniConfigServer>());

  const bool allFields = HasFlag(ctx.Flags, TKVXIniWriterFlag::wfAllFields);
  auto eraseSubSections = [&](const std::string& APrefix) {
    std::vector<std::string> names;
    for (auto* section : target->GetSubSections(APrefix)) names.push_back(section->Section);
    for (const auto& name : names) target->EraseSection(name);
  };

  {
    using R = TKVXIniConfigServerItem;
    const TKVXIniRecordDesc& desc = R::Descriptor();
    if (!desc.NoSave || allFields) {
      const std::string prefix = IniSubSectionPrefix(desc.Section->FName);
      eraseSubSections(prefix);
      const size_t address = FieldIndex(desc, "Address");
      for (size_t i = 0; i < FServers.size(); ++i) {
        const R& item = FServers[i];
        TKVXIniMasterValues master = item.Master;
        if (master.FromMaster) {
          // A server of the master file goes into the user's file only for what the user added
          // (credentials); its address ties it to the master's entry.
          const R empty;
          bool own = false;
          for (size_t f = 0; f < desc.Fields.size() && !own; ++f) {
            if (desc.Fields[f].SubSectionName || f == address) continue;
            const TKVXIniValue v = desc.Fields[f].Get(&item);
            auto m = master.Values.find(f);
            own = m == master.Values.end() ? v != desc.Fields[f].Get(&empty) : v != m->second;
          }
          if (!own) continue;
          master.Values.erase(address);
        }
        const std::string name = item.Name.empty() ? std::to_string(i + 1) : item.Name;
        WriteIniSection(ctx, item, prefix + "." + name, &master);
      }
    }
  }
  {
    using R = TKVXIniConfigPassiveRemoteRoom;
    const TKVXIniRecordDesc& desc = R::Descriptor();
    if (!desc.NoSave || allFields) {
      const std::string prefix = IniSubSectionPrefix(desc.Section->FName);
      eraseSubSections(prefix);
      for (size_t i = 0; i < FPassiveRemoteRooms.size(); ++i) {
        const R& room = FPassiveRemoteRooms[i];
        if (room.Master.FromMaster) continue;  // the master file keeps defining it
        const std::string name = room.Title.empty() ? std::to_string(i + 1) : room.Title;
        WriteIniSection(ctx, room, prefix + "." + name, &room.Master);
      }
    }
  }

  if (AVersion < IniLayout1710()) {
    // Older programs read their rooms from the user's file only, so all of them go there.
    for (size_t i = 0; i < FPassiveRemoteRooms.size() && i < 3; ++i) {
      target->GetKey(IniLegacySection, LegacyRoomKeys[i].Login)->Value =
          FPassiveRemoteRooms[i].Login;
      target->GetKey(IniLegacySection, LegacyRoomKeys[i].Title)->Value =
          FPassiveRemoteRooms[i].Title;
    }
  }

  target->SaveToFile(AFileName);
}

TKVXPtr<IKVXIniConfig> MakeIniConfig(const std::string& AIniFileName,
                                     const std::string& AMasterIniFileName) {
  return MakeKVX<TKVXIniConfig>(AIniFileName, AMasterIniFileName);
}

namespace {
std::mutex GIniConfigLock;
TKVXPtr<IKVXIniConfig> GIniConfig;
}  // namespace

TKVXPtr<IKVXIniConfig> GlobalIniConfig() {
  std::lock_guard lock(GIniConfigLock);
  if (!GIniConfig) GIniConfig = MakeIniConfig(UserConfigFile(), MasterConfigFile());
  return GIniConfig;
}

void SetGlobalIniConfig(TKVXPtr<IKVXIniConfig> AConfig) {
  std::lock_guard lock(GIniConfigLock);
  GIniConfig = std::move(AConfig);
}

}  // namespace kvx
