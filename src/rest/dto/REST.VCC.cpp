/*
 * Builds the device description that login requests send, and answers feature queries on a user's
 * record. GetDeviceInfoDto copies the fields that TKVXRESTHelper derives from the device infos
 * into a new TDeviceInfoDto. UserFeatureIsOn applies one strict rule to the features dictionary.
 */
#include "rest/dto/REST.VCC.h"

#include "rest/dto/REST.VCC.Impl.h"
#include "rest/json/KVXJX2Containers.h"
#include "webservices/KVXRESTHelper.h"

namespace kvx {

TKVXPtr<IDeviceInfoDto> GetDeviceInfoDto() { return GetDeviceInfoDto(GetDeviceInfos()); }

TKVXPtr<IDeviceInfoDto> GetDeviceInfoDto(const TKVXPtr<IKVXDeviceInfos>& AInfos) {
  const TKVXDeviceInfoFields fields = TKVXRESTHelper::GetDeviceInfoFields(AInfos);
  auto dto = MakeKVX<TDeviceInfoDto>();
  dto->SetinstallUid(fields.installUid);
  dto->Settype(fields.type);
  dto->SetprotocolVersion(fields.protocolVersion);
  // Without the detail record, metadata stays unset and is left out of the request body.
  if (fields.metadata) {
    auto metadata = MakeKVX<TIJX2StrValueDic>();
    // The detail record's order, not the map's.
    for (const char* key : {"os", "language", "timezone"})
      metadata->AddOrSetValue(key, fields.metadata->at(key));
    dto->Setmetadata(TKVXPtr<IJX2StrValueDic>(metadata));
  }
  return TKVXPtr<IDeviceInfoDto>(dto);
}

bool UserFeatureIsOn(const TKVXPtr<IJX2StrValueDic>& AFeatures, const std::string& AName) {
  // Each step must hold: the dictionary exists, the key is present, and the value is text equal to
  // "true". So "TRUE" or a JSON boolean true reads as off.
  TValue value;
  return AFeatures && AFeatures->TryGetValue(AName, value) && value.Kind() == TValueKind::vkText &&
         value.Get<std::string>() == "true";
}

bool UserFeatureIsOn(const TKVXPtr<IUserMeDto>& AUser, const std::string& AName) {
  return AUser && UserFeatureIsOn(AUser->Getfeatures(), AName);
}

}  // namespace kvx
