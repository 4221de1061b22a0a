#pragma once
// The result objects of failed and payload-less web-service calls, and how results are told
// apart. Error objects are made on "Webservice" workers and never changed; any thread may read
// them. While the machine sleeps (and for a moment after it wakes) error results are hidden:
// IsWebServiceError answers false and AsWebServiceError nullptr, so scenes ignore failures that
// only the suspend caused.

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXOSTools;
class TSchedulerThread;

class IKVXWebServiceError : public virtual IKVXCloneable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C6E2-5D97-4B13-A0F8-3E72B9D1C564}");
  // The user message; with ATranslateContext a message that is itself a resource-string name
  // is shown translated ("empty key" in any case becomes the re-authentication text).
  virtual std::string GetExceptionMsg(bool ATranslateContext) = 0;
  // The code of a REST error body; -1 when the error did not come from one.
  virtual int32_t GetExceptionJSonCode() = 0;
  virtual std::string GetExceptionClass() = 0;
  virtual bool IsNetworkException() = 0;
  virtual bool IsAuthenticationException() = 0;
};

class IKVXWebServiceSuccess : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2F6D8B31-94C7-4E0A-B5D2-7A18C3E9F046}");
};

class IKVXWebServiceErrorFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C37E0A95-1B64-4D2F-8E49-A6F2D05B7C18}");
  // AException may be nullptr (empty message and class).
  virtual TKVXPtr<IKVXWebServiceError> CreateWebServiceError(const std::exception* AException) = 0;
};

TKVXPtr<IKVXWebServiceErrorFactory> NewWebServiceErrorFactory();

// The error object of AIntf; nullptr when it is none or errors are hidden now.
TKVXPtr<IKVXWebServiceError> AsWebServiceError(const TKVXPtr<IKVXInterface>& AIntf);
bool IsWebServiceError(const TKVXPtr<IKVXInterface>& AIntf);
bool IsWebServiceSuccess(const TKVXPtr<IKVXInterface>& AIntf);

// Follows the OS tools' power events: a suspend hides errors, a resume shows them again
// AResumeDelayMs later (on AScheduler, nullptr for the process's). Drops the previous tools'
// registration; nullptr (at shutdown) leaves none. Main thread.
void SetWebServiceErrorOSTools(const TKVXPtr<IKVXOSTools>& AOSTools,
                               TKVXPtr<TSchedulerThread> AScheduler = nullptr,
                               uint32_t AResumeDelayMs = 1000);

// The translation of a resource-string name; the name itself when no text is known.
std::string WebServiceRSText(const std::string& AKey);

}  // namespace kvx
