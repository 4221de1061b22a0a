/*
 * Declares the concrete model: one member per config.ini record plus the server and passive-room
 * lists, handed out by reference through the interface accessors. LoadFrom fills them from the
 * user and master parsers, and SaveTo writes them back. FMasterValues carries from one to the
 * other what each record took from the master file.
 */
#pragma once
// The config.ini model: the user's file, overridden key by key by the read-only master file
// beside the program. No lock (see IKVXIniConfig).

#include <map>
#include <string>

#include "config/ini/KVXIniConfig.h"

namespace kvx {

class IKVXIniParser;

class TKVXIniConfig : public TKVXInterfacedObject, public IKVXIniConfig {
 public:
  TKVXIniConfig(std::string AIniFileName, std::string AMasterIniFileName);

  std::string GetIniFileName() override { return FIniFileName; }
  void Load() override;
  void Save() override;
  void LoadFrom(const std::string& AUserFile, const std::string& AMasterFile,
                const TKVXProtocolVersion& AVersion) override;
  void SaveTo(const std::string& AFileName, const TKVXProtocolVersion& AVersion,
              TKVXIniSaveOptions AOptions) override;
  TKVXIniConfigGlobal& Global() override { return FGlobal; }
  TKVXIniConfigAudioVideo& AudioVideo() override { return FAudioVideo; }
  TKVXIniConfigKioskMode& KioskMode() override { return FKioskMode; }
  TKVXIniConfigNetwork& Network() override { return FNetwork; }
  TKVXIniConfigWebServices& WebServices() override { return FWebServices; }
  TKVXIniConfigProxy& Proxy() override { return FProxy; }
  TKVXIniConfigSyslog& Syslog() override { return FSyslog; }
  TKVXIniConfigMediaPipe& MediaPipe() override { return FMediaPipe; }
  TKVXIniConfigScreenSharing& ScreenSharing() override { return FScreenSharing; }
  TKVXIniConfigServer& Server() override { return FServer; }
  TKVXIniConfigServerItems& Servers() override { return FServers; }
  TKVXIniConfigPassiveRemoteRooms& PassiveRemoteRooms() override { return FPassiveRemoteRooms; }
  TKVXIniConfigWindow& Window() override { return FWindow; }

 private:
  // The key is the address of the record's descriptor, so each record type has one entry, created
  // empty on first use. Load fills it and Save reads it back.
  template <class R>
  TKVXIniMasterValues& MasterOf() {
    return FMasterValues[&R::Descriptor()];
  }
  // Used when a file of another version has no servers. It keeps the user's own servers whole and
  // keeps master servers only with the credentials the user added.
  TKVXIniConfigServerItems UserServerItems() const;
  // Puts the master's servers first and copies user credentials onto the master entry with the
  // same address. The remaining user servers are renumbered after them.
  void MergeServers(IKVXIniParser& U, IKVXIniParser* M, bool AKeep,
                    const TKVXProtocolVersion& AVersion);
  // Puts master rooms first, then the user's. When both files have rooms, a later room whose login
  // matches an earlier one, ignoring case, is dropped.
  void MergePassiveRemoteRooms(IKVXIniParser& U, IKVXIniParser* M, bool AKeep,
                               const TKVXProtocolVersion& AVersion);

  std::string FIniFileName;
  std::string FMasterIniFileName;
  TKVXIniConfigGlobal FGlobal;
  TKVXIniConfigAudioVideo FAudioVideo;
  TKVXIniConfigKioskMode FKioskMode;
  TKVXIniConfigNetwork FNetwork;
  TKVXIniConfigWebServices FWebServices;
  TKVXIniConfigProxy FProxy;
  TKVXIniConfigSyslog FSyslog;
  TKVXIniConfigMediaPipe FMediaPipe;
  TKVXIniConfigScreenSharing FScreenSharing;
  TKVXIniConfigWindow FWindow;
  TKVXIniConfigServer FServer;
  TKVXIniConfigServerItems FServers;
  TKVXIniConfigPassiveRemoteRooms FPassiveRemoteRooms;
  // Per record type, the values the last load took from the master file.
  std::map<const TKVXIniRecordDesc*, TKVXIniMasterValues> FMasterValues;
};

TKVXPtr<IKVXIniConfig> MakeIniConfig(const std::string& AIniFileName,
                                     const std::string& AMasterIniFileName);

}  // namespace kvx
