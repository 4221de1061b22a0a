/*
 * Implements the device infos. Each object reads or makes the installation id under the
 * configuration's own lock. AsJSON refreshes every field under the object's mutex before rendering
 * them. The metadata record is made by the first AsJSON and rewritten in place by each later one,
 * so a record already got from GetMetas shows the latest values. GetDeviceInfos builds the
 * process's object once, with default sources.
 */
#include "webservices/KVXDeviceInfos.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "config/KVXConfig.h"
#include "config/legacy/KVXClientConfig.h"
#include "foundation/di/KVXComponentAccessors.h"
#include "foundation/object/KVXGuidGenerator.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXProgramVersion.h"
#include "webservices/timezone/KVXTimeZone.h"

namespace kvx {
namespace {

class TKVXMetaDeviceInfos : public TKVXInterfacedObject, public virtual IKVXMetaDeviceInfos {
 public:
  std::string GetOS() override { return FOS; }
  std::string GetLanguage() override { return FLanguage; }
  std::string GetTimezone() override { return FTimezone; }
  std::string FOS, FLanguage, FTimezone;
};

class TKVXDeviceInfos : public TKVXInterfacedObject, public virtual IKVXDeviceInfos {
 public:
  TKVXDeviceInfos(TKVXPtr<IKVXBaseConfig> AConfig, TKVXDeviceInfosSources ASources)
      : FConfig(std::move(AConfig)), FSources(std::move(ASources)) {}

  // Without a configuration the id is empty. The configuration stays locked until return: the
  // guard's destructor unlocks it even if Save throws. So two first callers cannot both make and
  // store an id.
  std::string GetInstallUUID() override {
    if (!FConfig) return {};
    FConfig->Lock();
    struct TUnlock {
      IKVXBaseConfig* C;
      ~TUnlock() { C->Unlock(); }
    } unlock{FConfig.get()};
    std::string id = FConfig->GetInstallUUID();
    if (id.empty()) {
      id = NewRandomGuid().ToString();
      FConfig->SetInstallUUID(id);
      FConfig->Save();
    }
    return id;
  }
  std::string GetPlatform() override { return GetPlatformFamilyName(); }
  std::string GetProtocolVersion() override { return CurrentProtocolVersion().ToString(true); }
  TKVXPtr<IKVXMetaDeviceInfos> GetMetas() override {
    std::lock_guard lock(FLock);
    return FMetas;
  }

  // Lock order is FLock first, then the configuration's lock, taken inside GetInstallUUID.
  // GetInstallUUID called on its own takes only the configuration's lock.
  std::string AsJSON() override {
    std::lock_guard lock(FLock);
    const std::string id = GetInstallUUID();
    // Drops the first and last characters without checking them, so "{ab-12}" becomes "ab-12". An
    // id of 0 or 1 characters gives an empty string.
    FInstallUUID = id.size() >= 2 ? id.substr(1, id.size() - 2) : std::string();
    FPlatform = GetPlatform();
    FProtocolVersion = GetProtocolVersion();
    if (!FMetas) FMetas = MakeKVX<TKVXMetaDeviceInfos>();
    FMetas->FOS = FSources.OS.empty() ? OSVersionText() : FSources.OS;
    FMetas->FLanguage = DeviceLanguageCode(int(::kvx::GetLanguage()));
    FMetas->FTimezone =
        FSources.TimeZone.empty() ? GetTimeZoneIANASolver()->ID() : FSources.TimeZone;
    nlohmann::ordered_json j;
    j["installUid"] = FInstallUUID;
    j["type"] = FPlatform;
    j["protocolVersion"] = FProtocolVersion;
    j["metadata"] = {
        {"os", FMetas->FOS}, {"language", FMetas->FLanguage}, {"timezone", FMetas->FTimezone}};
    // Compact output (indent -1). Invalid UTF-8 in any value is replaced instead of making dump
    // throw.
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    UtilsLogInfo(this, "%s:AsJSON = %s", "TKVXDeviceInfos", text);
    return text;
  }

 private:
  const TKVXPtr<IKVXBaseConfig> FConfig;
  const TKVXDeviceInfosSources FSources;
  std::mutex FLock;
  std::string FInstallUUID, FPlatform, FProtocolVersion;
  TKVXPtr<TKVXMetaDeviceInfos> FMetas;
};

}  // namespace

std::string DeviceLanguageCode(int ALanguageNumber) {
  static constexpr const char* KCodes[] = {"",   "en", "fr", "ar", "el",
                                           "zh", "de", "es", "cs", "hu"};
  // The range check keeps other numbers from indexing past the table: 2 gives "fr", while 10 or -1
  // give "".
  return ALanguageNumber >= 0 && ALanguageNumber <= 9 ? KCodes[ALanguageNumber] : "";
}

TKVXPtr<IKVXDeviceInfos> NewDeviceInfos(TKVXPtr<IKVXBaseConfig> AConfig,
                                        TKVXDeviceInfosSources ASources) {
  return MakeKVX<TKVXDeviceInfos>(std::move(AConfig), std::move(ASources));
}

TKVXPtr<IKVXDeviceInfos> GetDeviceInfos() {
  // A function-local static, so it is built on the first call and only once, even under concurrent
  // first calls. It uses the global client configuration and empty sources, so the OS text and
  // zone are found at AsJSON time.
  static const TKVXPtr<IKVXDeviceInfos> infos = NewDeviceInfos(GlobalClientConfig());
  return infos;
}

}  // namespace kvx
