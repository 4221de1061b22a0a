/*
 * Describes how a DeviceTokenInformation record is written in SOAP: its record name, the Data
 * namespace and its three fields in the listed order. The description is a function-local static,
 * built once on first use and then shared by every instance.
 */
#include "webservices/services/token/KVXTokenServiceBinding.h"

namespace kvx {

const TSoapRecordDesc& DeviceTokenInformation::SoapDesc() const {
  using R = DeviceTokenInformation;
  static const TSoapRecordDesc d{"DeviceTokenInformation",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::deviceInformation>("deviceInformation"),
                                     SoapField<&R::deviceType>("deviceType"),
                                     SoapField<&R::token>("token"),
                                 }};
  return d;
}

}  // namespace kvx
