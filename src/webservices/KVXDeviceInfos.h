#pragma once
// What the server is told about this installation: a persistent installation id, the platform
// family, the client's protocol version and a small metadata record (operating system,
// interface language, IANA time zone), as JSON. One process-wide object; AsJSON may run on any
// thread (refresh and rendering are done under the object's lock).

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBaseConfig;

class IKVXMetaDeviceInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5F0A3C91-D7E2-4B68-A1F4-2C9E8B6D0A73}");
  virtual std::string GetOS() = 0;
  virtual std::string GetLanguage() = 0;
  virtual std::string GetTimezone() = 0;
};

class IKVXDeviceInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C2D84E17-6B39-4F05-8A7C-E1F0B3D9264A}");
  // The stored installation id with its braces; made, stored and saved on first use.
  virtual std::string GetInstallUUID() = 0;
  virtual std::string GetPlatform() = 0;
  virtual std::string GetProtocolVersion() = 0;
  // nullptr before the first AsJSON.
  virtual TKVXPtr<IKVXMetaDeviceInfos> GetMetas() = 0;
  // {"installUid", "type", "protocolVersion", "metadata": {"os", "language", "timezone"}}.
  virtual std::string AsJSON() = 0;
};

// The process's device infos over the client configuration.
TKVXPtr<IKVXDeviceInfos> GetDeviceInfos();
// A device infos over AConfig, with the OS text and time zone given (tests).
struct TKVXDeviceInfosSources {
  std::string OS;        // empty: os-release PRETTY_NAME and the kernel release
  std::string TimeZone;  // empty: the solved local zone
};
TKVXPtr<IKVXDeviceInfos> NewDeviceInfos(TKVXPtr<IKVXBaseConfig> AConfig,
                                        TKVXDeviceInfosSources ASources = {});

// The two-letter code of a language number: 1 "en" ... 9 "hu", 0 and others empty.
std::string DeviceLanguageCode(int ALanguageNumber);

}  // namespace kvx
