/*
 * Declares the port interfaces a caller uses for the contact and server services, and
 * implementations that turn each method into a named SOAP operation through the inherited Invoke.
 * It also declares the records those operations send and receive, and getters that bind each
 * implementation to its WSDL path. A caller obtains a port through a getter and then calls its
 * methods; the XML layouts of the records are described in the matching source.
 */
#pragma once
// The SOAP contracts of the contact and server services. Used by the worker thread of one call.

#include <memory>
#include <string>
#include <vector>

#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

class ContactServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B9D04F62-1E75-4A38-9C0B-6F2E8D3A1C57}");
  virtual bool requestContact(const std::string& arg0) = 0;
  virtual std::vector<std::unique_ptr<ContactInfos>> getMyContactList() = 0;
  virtual std::vector<std::unique_ptr<ContactInfos>> getMyPendingReceivedContact() = 0;
  virtual bool respondToContactRequest(const std::string& arg0, bool arg1) = 0;
  virtual void deleteContact(const std::string& arg0) = 0;
};

// Each method passes the operation name to Invoke, together with the item record name for list
// replies, along with its arguments. Invoke is instantiated with the declared return type, and
// void operations discard the reply.
class TContactServicePortTypeImpl : public TKVXSoapPortType, public virtual ContactServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  using TContacts = std::vector<std::unique_ptr<ContactInfos>>;
  bool requestContact(const std::string& arg0) override {
    return Invoke<bool>({"requestContact"}, arg0);
  }
  // The contact lists come back as vectors of owned records; an item may be null, and the service
  // layer skips such items.
  TContacts getMyContactList() override {
    return Invoke<TContacts>({"getMyContactList", "ContactInfos"});
  }
  TContacts getMyPendingReceivedContact() override {
    return Invoke<TContacts>({"getMyPendingReceivedContact", "ContactInfos"});
  }
  bool respondToContactRequest(const std::string& arg0, bool arg1) override {
    return Invoke<bool>({"respondToContactRequest"}, arg0, arg1);
  }
  void deleteContact(const std::string& arg0) override { Invoke<void>({"deleteContact"}, arg0); }
};

// One media server as sent by setListPingableVCS: its name and its ping value.
class PingableServer : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> name_;
  TSoapValue<int32_t> pingValue;
};

class ArrayOfPingableServer : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::unique_ptr<PingableServer>>> items;
};

class ArrayOfString : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::string>> items;
};

enum class GatewayStateType : uint8_t {
  SCHEDULED,
  NEW,
  STARTING,
  STARTED,
  STOPPING,
  STOPPED,
  FAILED
};
// The wire strings are listed in the enumerators' order, one for each.
KVX_SOAP_ENUM(GatewayStateType, "SCHEDULED", "NEW", "STARTING", "STARTED", "STOPPING", "STOPPED",
              "FAILED");
enum class GatewayTypeType : uint8_t {
  H323_SIP_IN,
  H323_OUT,
  SIP_OUT,
  PSTN_OUT,
  PSTN_IN,
  REC,
  WEBRTC
};
KVX_SOAP_ENUM(GatewayTypeType, "H323_SIP_IN", "H323_OUT", "SIP_OUT", "PSTN_OUT", "PSTN_IN", "REC",
              "WEBRTC");

// Gateway records of the server's vocabulary; no operation carries them.
class GatewayConfigElement : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> key;
  TSoapValue<std::string> value;
};
class TGatewayInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::unique_ptr<GatewayConfigElement>>> config;
  TSoapValue<int64_t> gatewayId;
  TSoapValue<GatewayStateType> state;
  TSoapValue<GatewayTypeType> type_;
};
class GatewayServerInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::vector<std::unique_ptr<GatewayConfigElement>>> infos;
  TSoapValue<std::string> serverId;
  TSoapValue<std::vector<GatewayTypeType>> types_;
};

// setListPingableVCS sends a whole ArrayOfPingableServer record, and getServers returns one
// ArrayOfString owned by the caller.
class ServerServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{62F8A1D3-C04E-4B97-A5E6-1D9B7C0F2E84}");
  virtual void setListPingableVCS(const ArrayOfPingableServer& arg0) = 0;
  // The reply may be null; the service layer then reports no servers.
  virtual std::unique_ptr<ArrayOfString> getServers() = 0;
  virtual void setPreferredVCS(const std::string& arg0) = 0;
};

class TServerServicePortTypeImpl : public TKVXSoapPortType, public virtual ServerServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  void setListPingableVCS(const ArrayOfPingableServer& arg0) override {
    Invoke<void>({"setListPingableVCS"}, arg0);
  }
  std::unique_ptr<ArrayOfString> getServers() override {
    return Invoke<std::unique_ptr<ArrayOfString>>({"getServers"});
  }
  void setPreferredVCS(const std::string& arg0) override {
    Invoke<void>({"setPreferredVCS"}, arg0);
  }
};

// Each getter pairs the port implementation with the WSDL path of its service.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewContactServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TContactServicePortTypeImpl>>(
      "services/ContactService?wsdl");
}
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewServerServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TServerServicePortTypeImpl>>(
      "services/ServerService?wsdl");
}

}  // namespace kvx
