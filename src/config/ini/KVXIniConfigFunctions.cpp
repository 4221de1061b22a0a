/*
 * Keeps one registry of converter functions, looked up by a qualified name split at its last dot
 * into a holder and a function name. Each holder keeps field functions and record functions in
 * separate maps. The registry is a function-local static whose constructor registers the built-in
 * converters, so any lookup finds them before other registrations. Each add and each find takes
 * the same mutex, and a find returns a copy of the function rather than a reference into the map.
 */
#include "config/ini/KVXIniConfigFunctions.h"

#include <map>
#include <mutex>

#include "config/ini/KVXIniPasswordBridge.h"

namespace kvx {

namespace {

struct THolder {
  std::map<std::string, TKVXIniFieldFunction, std::less<>> Fields;
  std::map<std::string, TKVXIniRecordFunction, std::less<>> Records;
};

// The split is at the last dot, so "KVXIniConfig.Proxy._.DecodePassword" gives holder
// "KVXIniConfig.Proxy._" and name "DecodePassword". A name without a dot returns false, so add
// ignores it and find returns empty.
bool SplitName(std::string_view q, std::string_view& holder, std::string_view& name) {
  const size_t dot = q.rfind('.');
  if (dot == std::string_view::npos) return false;
  holder = q.substr(0, dot);
  name = q.substr(dot + 1);
  return true;
}

// A value that is not int32_t counts as 0, which the converter turns into -1.
TKVXIniValue MaxBitrateFunction(const TKVXIniValue& v) {
  const auto* i = std::get_if<int32_t>(&v);
  return TKVXIniValue(ConvertConfigMaxBitrateToInternal(i ? *i : 0));
}

// Any value that is not secure text passes through unchanged.
TKVXIniValue DecodePasswordFunction(const TKVXIniValue& v) {
  const auto* s = std::get_if<TKVXIniSecureText>(&v);
  if (!s) return v;
  return TKVXIniValue(UnprotectIniProxyPassword(*s));
}

TKVXIniValue EncodePasswordFunction(const TKVXIniValue& v) {
  const auto* s = std::get_if<TKVXIniSecureText>(&v);
  if (!s) return v;
  return TKVXIniValue(ProtectIniProxyPassword(*s));
}

// This function is called for its side effect; a value that is not a bool counts as false.
TKVXIniValue CryptProtectFunction(const TKVXIniValue& v) {
  const auto* b = std::get_if<bool>(&v);
  SetIniCryptProtectLocalMachine(b && *b);
  return v;
}

class TRegistry {
 public:
  TRegistry() {
    AddField("KVXIniConfig.ScreenSharing._.ConvertConfigMaxBitrateToInternal", MaxBitrateFunction);
    AddField("KVXIniConfig.Proxy._.DecodePassword", DecodePasswordFunction);
    AddField("KVXIniConfig.Proxy._.EncodePassword", EncodePasswordFunction);
    AddField("KVXIniConfig.CryptProtect._.SetCryptProtectLocalMachine", CryptProtectFunction);
  }

  void AddField(std::string_view q, TKVXIniFieldFunction f) {
    std::string_view holder, name;
    if (!SplitName(q, holder, name)) return;
    std::lock_guard lock(FLock);
    // operator[] creates the holder on first use, and a later registration under the same name
    // replaces the earlier one.
    FHolders[std::string(holder)].Fields[std::string(name)] = std::move(f);
  }
  void AddRecord(std::string_view q, TKVXIniRecordFunction f) {
    std::string_view holder, name;
    if (!SplitName(q, holder, name)) return;
    std::lock_guard lock(FLock);
    FHolders[std::string(holder)].Records[std::string(name)] = std::move(f);
  }
  template <class F>
  F Find(std::string_view q, std::map<std::string, F, std::less<>> THolder::*which) {
    std::string_view holder, name;
    if (!SplitName(q, holder, name)) return {};
    std::lock_guard lock(FLock);
    auto h = FHolders.find(holder);
    if (h == FHolders.end()) return {};
    auto& functions = h->second.*which;
    auto f = functions.find(name);
    return f == functions.end() ? F() : f->second;
  }

 private:
  std::mutex FLock;
  std::map<std::string, THolder, std::less<>> FHolders;
};

TRegistry& Registry() {
  static TRegistry r;
  return r;
}

}  // namespace

void RegisterConfigFunction(std::string_view AQualifiedName, TKVXIniFieldFunction AFunction) {
  Registry().AddField(AQualifiedName, std::move(AFunction));
}

void RegisterConfigRecordFunction(std::string_view AQualifiedName,
                                  TKVXIniRecordFunction AFunction) {
  Registry().AddRecord(AQualifiedName, std::move(AFunction));
}

TKVXIniFieldFunction FindConfigFunction(std::string_view AQualifiedName) {
  return Registry().Find(AQualifiedName, &THolder::Fields);
}

TKVXIniRecordFunction FindConfigRecordFunction(std::string_view AQualifiedName) {
  return Registry().Find(AQualifiedName, &THolder::Records);
}

int32_t ConvertConfigMaxBitrateToInternal(int32_t AValue) {
  // Zero and negative values give -1. The int64_t product cannot overflow near INT32_MAX. For
  // example, 1000 gives 100000 / 128 = 781, truncated.
  if (AValue <= 0) return -1;
  // v / 1.28 in exact integer arithmetic: a double 1.28 would turn 128 into 99.
  return int32_t(int64_t(AValue) * 100 / 128);
}

}  // namespace kvx
