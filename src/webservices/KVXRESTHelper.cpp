/*
 * Copies the device infos into the flat REST field record, stripping the braces from the install
 * id.
 */
#include "webservices/KVXRESTHelper.h"

namespace kvx {

TKVXDeviceInfoFields TKVXRESTHelper::GetDeviceInfoFields(const TKVXPtr<IKVXDeviceInfos>& AInfos) {
  TKVXDeviceInfoFields f;
  if (!AInfos) return f;
  f.protocolVersion = AInfos->GetProtocolVersion();
  f.type = AInfos->GetPlatform();
  f.installUid = AInfos->GetInstallUUID();
  // Strips only a braced id: "{ab}" becomes "ab", while "ab" or "{ab" stay as they are. AsJSON, by
  // contrast, always drops both ends.
  if (f.installUid.size() >= 2 && f.installUid.front() == '{' && f.installUid.back() == '}')
    f.installUid = f.installUid.substr(1, f.installUid.size() - 2);
  // metadata is filled only when GetMetas is non-null, that is, after an AsJSON has run.
  if (auto metas = AInfos->GetMetas())
    f.metadata = std::map<std::string, std::string>{{"os", metas->GetOS()},
                                                    {"language", metas->GetLanguage()},
                                                    {"timezone", metas->GetTimezone()}};
  return f;
}

}  // namespace kvx
