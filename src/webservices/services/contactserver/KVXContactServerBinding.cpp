/*
 * Describes how each SOAP record of the contact and server services maps its members to XML
 * element names and namespaces. Each description is a function-local static that is built once on
 * first use and then shared by every instance of the record.
 */
#include "webservices/services/contactserver/KVXContactServerBinding.h"

namespace kvx {

const TSoapRecordDesc& PingableServer::SoapDesc() const {
  // The member name_ is written as the element "name".
  static const TSoapRecordDesc d{"PingableServer",
                                 TSoapNs::Data,
                                 {SoapField<&PingableServer::name_>("name", KOptNil),
                                  SoapField<&PingableServer::pingValue>("pingValue")}};
  return d;
}

const TSoapRecordDesc& ArrayOfPingableServer::SoapDesc() const {
  // The single field describes the whole vector, with "PingableServer" as the element name of its
  // items.
  static const TSoapRecordDesc d{
      "ArrayOfPingableServer",
      TSoapNs::Data,
      {SoapField<&ArrayOfPingableServer::items>("PingableServer", TSoapFlag::sfOpt)}};
  return d;
}

const TSoapRecordDesc& ArrayOfString::SoapDesc() const {
  // Unlike the other records, this one sits in the service namespace rather than the data
  // namespace.
  static const TSoapRecordDesc d{"ArrayOfString",
                                 TSoapNs::Service,
                                 {SoapField<&ArrayOfString::items>("string", TSoapFlag::sfOpt)}};
  return d;
}

const TSoapRecordDesc& GatewayConfigElement::SoapDesc() const {
  static const TSoapRecordDesc d{"GatewayConfigElement",
                                 TSoapNs::Model,
                                 {SoapField<&GatewayConfigElement::key>("key", KOptNil),
                                  SoapField<&GatewayConfigElement::value>("value", KOptNil)}};
  return d;
}

const TSoapRecordDesc& TGatewayInfos::SoapDesc() const {
  using R = TGatewayInfos;
  // The list config has items typed GatewayConfigElement, and type_ maps to the element "type".
  static const TSoapRecordDesc d{
      "TGatewayInfos",
      TSoapNs::Data,
      {
          SoapField<&R::config>("config", KOptNil, TSoapNs::None, "GatewayConfigElement"),
          SoapField<&R::gatewayId>("gatewayId", KOptNil),
          SoapField<&R::state>("state", KOptNil),
          SoapField<&R::type_>("type", KOptNil),
      }};
  return d;
}

const TSoapRecordDesc& GatewayServerInfos::SoapDesc() const {
  using R = GatewayServerInfos;
  // The fourth argument names the item type of each list, GatewayConfigElement and
  // GatewayTypeType; types_ is written as "types".
  static const TSoapRecordDesc d{
      "GatewayServerInfos",
      TSoapNs::Data,
      {
          SoapField<&R::infos>("infos", KOptNil, TSoapNs::None, "GatewayConfigElement"),
          SoapField<&R::serverId>("serverId", KOptNil),
          SoapField<&R::types_>("types", KOptNil, TSoapNs::None, "GatewayTypeType"),
      }};
  return d;
}

}  // namespace kvx
