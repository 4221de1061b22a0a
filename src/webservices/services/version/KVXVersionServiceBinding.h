/*
 * Declares the version service's two SOAP operations, a port type that calls them by operation
 * name and returns the answer text, and a getter for that port type built with the service's WSDL
 * path.
 */
#pragma once
// The SOAP contract of the version service. Used by the worker thread of one call.

#include <string>

#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

class VersionServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7B0D4E61-95A3-4C2F-8E17-A6C3F0B9D248}");
  virtual std::string getVersionInfos() = 0;
  virtual std::string getVersionInfosForPlatform(const std::string& arg0) = 0;
};

class TVersionServicePortTypeImpl : public TKVXSoapPortType, public virtual VersionServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  // The returned text is the raw "name=value" answer that ParseVersionAnswer reads.
  std::string getVersionInfos() override { return Invoke<std::string>({"getVersionInfos"}); }
  std::string getVersionInfosForPlatform(const std::string& arg0) override {
    return Invoke<std::string>({"getVersionInfosForPlatform"}, arg0);
  }
};

using TKVXVersionServicePortTypeGetter = TKVXWebServicePortTypeGetter<TVersionServicePortTypeImpl>;
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewVersionServicePortTypeGetter() {
  return MakeKVX<TKVXVersionServicePortTypeGetter>("services/VersionService?wsdl");
}

}  // namespace kvx
