#pragma once
// The application-context entries the communicator reads and fills, each a name with the
// interface of its object, so that a misspelt name or a wrong type does not compile. The
// context's own rules hold: the first registration under a name wins.

#include "foundation/di/KVXApplicationContext.h"

namespace kvx {

class IKVXCPUManager;
class IKVXCPUUsageManager;
class IKVXCommEndPointFactory;
class IKVXIniConfig;
class IKVXProxySettingsCache;
class IKVXString;

template <class TIntf>
struct TKVXContextEntry {
  const char* Name;

  // The entry's object as TIntf; nil when absent or of another interface.
  TKVXPtr<TIntf> Get(IKVXApplicationContext& AContext) const {
    return Supports<TIntf>(AContext.GetContextObjectIntf(Name));
  }
  // False when the name is taken already.
  bool Add(IKVXApplicationContext& AContext, const TKVXPtr<TIntf>& AObject) const {
    return AContext.AddContextObject(Name, TKVXPtr<IKVXInterface>(AObject));
  }
  void Remove(IKVXApplicationContext& AContext) const { AContext.RemoveContextObject(Name); }
  // Removes the entry only while it holds AObject: another owner's entry stays.
  void RemoveIfHolds(IKVXApplicationContext& AContext, const TKVXPtr<TIntf>& AObject) const {
    if (AObject && AContext.GetContextObjectIntf(Name) == TKVXPtr<IKVXInterface>(AObject))
      AContext.RemoveContextObject(Name);
  }
};

// Filled by the client's start.
inline constexpr TKVXContextEntry<IKVXIniConfig> CContextIniConfig{"IniConfig"};
inline constexpr TKVXContextEntry<IKVXProxySettingsCache> CContextProxySettingsCache{
    "proxySettingsCache"};
// Filled by the communication framework while it lives.
inline constexpr TKVXContextEntry<IKVXCommEndPointFactory> CContextCommEndPointFactory{
    "CommEndPointFactory"};
// Filled by the communicator: its CPU managers while it lives, the name of the connected
// network layer while connected.
inline constexpr TKVXContextEntry<IKVXCPUManager> CContextCPUManager{"CPUManager"};
inline constexpr TKVXContextEntry<IKVXCPUUsageManager> CContextCPUUsageManager{"CPUUsageManager"};
inline constexpr TKVXContextEntry<IKVXString> CContextNetworkLayer{"NetworkLayer"};

}  // namespace kvx
