#pragma once
// What every REST API client shares: the four parameters of an endpoint, the endpoint tables
// that declare a client's operations once, and the rule by which callers pick an operation's
// twin under "/v1". A client is made for one call and used on the thread running it.
//
// A client's interface header holds its endpoint table, a macro KVX_REST_ENDPOINTS_<Client>(E)
// with one line E(Name, Verb, Path, IResponse, TResponse) per operation in slot order, such as
// E(LoginWithPassword, "POST", "/login/password", IUserToken, TUserToken), and declares the
// operations with KVX_REST_INTERFACE_ENDPOINTS; the class (KVXRESTServiceImpl.h) implements them
// from the same table: verb, path template and response class go to the engine.

#include "config/credentials/KVXConnectInfos.h"
#include "foundation/text/KVXProgramVersion.h"
#include "rest/engine/KVXRESTEngine.h"
#include "webservices/KVXWebService.h"

// AConnectInfos: whose token store managed calls use and renew (may be nil). ASvcInfo: the
// service infos (base URI, service headers). AReqInfo: the per-call infos, may be nil. AReq: the
// request data object, may be nil.
#define KVX_REST_ENDPOINT_PARAMS                                 \
  const ::kvx::TKVXPtr<::kvx::IKVXConnectInfos>&AConnectInfos,   \
      const ::kvx::TKVXPtr<::kvx::IKVXJX2RequestInfos>&ASvcInfo, \
      const ::kvx::TKVXPtr<::kvx::IKVXJX2RequestInfos>&AReqInfo, \
      const ::kvx::TKVXPtr<::kvx::IJX2>&AReq

#define KVX_REST_INTERFACE_ENDPOINT(Name, Verb, Path, Intf, TClass) \
  virtual ::kvx::TKVXPtr<Intf> Name(KVX_REST_ENDPOINT_PARAMS) = 0;
#define KVX_REST_INTERFACE_ENDPOINTS(Table) Table(KVX_REST_INTERFACE_ENDPOINT)

namespace kvx {

// Servers whose protocol version is below this one know an operation only in its twin under
// "/v1" (the operation whose name ends in _1).
inline const TKVXProtocolVersion& RestUnversionedPathsSince() {
  static const TKVXProtocolVersion KVersion(0, 171, 7);
  return KVersion;
}

// True when a caller must use the _1 twin for a server of AServerVersion: below 17.1.7, compared
// by major, minor and patch (program type and build ignored).
inline bool RestUsesV1Twin(const TKVXProtocolVersion& AServerVersion) {
  return AServerVersion < RestUnversionedPathsSince();
}

}  // namespace kvx
