#pragma once
// The failures of web-service calls, mapped to error objects by class (KVXWebServiceError.h):
// a SOAP fault, a SOAP transport status, an error body of the first-generation REST services,
// and the layer's own refusals. Any thread.

#include <string>

#include "foundation/reports/KVXException.h"

namespace kvx {

// A SOAP fault: the fault string as message, and the fault's detail element as XML text (empty
// when the fault has none).
class ERemotableException : public EKVXException {
 public:
  ERemotableException(const std::string& AFaultString, std::string AFaultDetail = {},
                      std::string AFaultCode = {})
      : EKVXException(AFaultString),
        FFaultDetail(std::move(AFaultDetail)),
        FFaultCode(std::move(AFaultCode)) {}
  const std::string& FaultDetail() const { return FFaultDetail; }
  const std::string& FaultCode() const { return FFaultCode; }

 private:
  std::string FFaultDetail;
  std::string FFaultCode;
};

// A SOAP exchange that ended in an HTTP status other than a fault; 0 when no status line came.
class ESOAPHTTPException : public EKVXException {
 public:
  ESOAPHTTPException(const std::string& AMessage, int AStatusCode)
      : EKVXException(AMessage), FStatusCode(AStatusCode) {}
  int StatusCode() const { return FStatusCode; }

 private:
  int FStatusCode;
};

// An error body of the first-generation REST services: "%d: %s" (code, server message).
class EKVXJSonExceptionResult : public EKVXException {
 public:
  EKVXJSonExceptionResult(int ACode, const std::string& AServerMessage)
      : EKVXException(CreateFmt("%d: %s", ACode, AServerMessage)), FCode(ACode) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

// No client could be made for the server address (the message).
KVX_DECLARE_EXCEPTION(EKVXWebServiceCreationFailed, EKVXException);
// A call that ended without raising and without a result.
KVX_DECLARE_EXCEPTION(EKVXWebServiceNoResult, EKVXException);
// A synchronous client whose port type could not be prepared: no call was made.
KVX_DECLARE_EXCEPTION(EKVXWebServiceNotPrepared, EKVXException);

}  // namespace kvx
