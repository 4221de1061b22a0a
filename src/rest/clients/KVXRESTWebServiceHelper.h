#pragma once
// The helper every REST service object of both generations holds, made with its authentication
// for one service object by the web-service factories. The REST API clients take only the proxy
// settings retriever from it and hand it to the REST engine; the first generation's prepared HTTP
// clients come with that generation. One call at a time (the worker running it).

#include "webservices/KVXWebService.h"

namespace kvx {

// SetServicePort and the SOAP form of PrepareCall do nothing: a REST call takes its address from
// its service infos.
class IKVXRESTWebServiceHelper : public virtual IKVXWebServiceHelper {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{022DA270-F381-4B05-B5CB-9B51000896BD}");
};

}  // namespace kvx
