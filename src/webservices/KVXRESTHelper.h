#pragma once
// The sign-in data the REST layer sends: the device description of every login request, from
// the process's device infos. The REST layer turns it into its data object. Any thread.

#include <map>
#include <optional>
#include <string>

#include "webservices/KVXDeviceInfos.h"

namespace kvx {

struct TKVXDeviceInfoFields {
  std::string protocolVersion;
  std::string type;
  std::string installUid;  // without the enclosing braces
  // "os", "language" and "timezone"; absent until the device infos rendered their metadata.
  std::optional<std::map<std::string, std::string>> metadata;
};

class TKVXRESTHelper {
 public:
  static TKVXDeviceInfoFields GetDeviceInfoFields(const TKVXPtr<IKVXDeviceInfos>& AInfos);
  static TKVXDeviceInfoFields GetDeviceInfoFields() {
    return GetDeviceInfoFields(GetDeviceInfos());
  }
};

}  // namespace kvx
