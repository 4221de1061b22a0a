#pragma once
// The version service: the first call to a server, without credentials. The synchronous client
// runs on the worker of one call; the asynchronous service is used on the main thread.

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/version/KVXVersionInfos.h"

namespace kvx {

// A helper that also tells the address given to SetServicePort.
class IKVXWebServiceHelperEx : public virtual IKVXWebServiceHelper {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3D8A61F0-B724-4E95-A1C6-08F5E2D9B743}");
  virtual std::string GetURL() = 0;
};

class IKVXVersionWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E6072B9A-4D15-4F38-9C2E-71B0A5D3F896}");
  // Raise EKVXWebServiceNotPrepared when no call can be made.
  virtual TKVXPtr<IKVXVersionInfos> GetVersionInfos() = 0;
  virtual TKVXPtr<IKVXVersionInfos> GetVersionInfosForPlatform(const std::string& APlatform) = 0;
};

class IKVXAsyncVersionService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{58C1E3A7-0F96-4B24-8D7A-E2B6C9F0134D}");
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetVersionInfos() = 0;
  virtual TKVXPtr<IKVXAsyncServiceOperation> GetVersionInfosForPlatform(
      const std::string& APlatform) = 0;
};

}  // namespace kvx
