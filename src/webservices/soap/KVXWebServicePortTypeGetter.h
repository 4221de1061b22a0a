#pragma once
// Where each SOAP service lives under the server address, and how its port type is made.
// Any thread.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXWebServicePortTypeGetter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0A5F3C82-D619-4E7B-B4C8-52E9A1F6D307}");
  // The port type posting to AAddr (the endpoint URL; no WSDL is fetched).
  virtual TKVXPtr<IKVXInterface> GetServicePortType(bool UseWSDL, const std::string& Addr) = 0;
  // The service's path relative to the server address ("services/...?wsdl").
  virtual std::string GetWSDL() = 0;
};

// One getter per service, made by its binding (KVXXxxServiceBinding.h).
template <class TPortTypeImpl>
class TKVXWebServicePortTypeGetter : public TKVXInterfacedObject,
                                     public virtual IKVXWebServicePortTypeGetter {
 public:
  explicit TKVXWebServicePortTypeGetter(std::string AWSDL) : FWSDL(std::move(AWSDL)) {}
  TKVXPtr<IKVXInterface> GetServicePortType(bool, const std::string& Addr) override {
    return MakeKVX<TPortTypeImpl>(Addr);
  }
  std::string GetWSDL() override { return FWSDL; }

 private:
  const std::string FWSDL;
};

}  // namespace kvx
