#pragma once
// The metadata of one REST API call and of its outcome, and the two bases of the request and
// response data objects. The request infos are filled by the caller before the call; the response
// infos by the engine on the calling thread, then read on the main thread through a clone.

#include "foundation/object/KVXJX2.h"
#include "rest/REST.CommonUtils.h"

namespace kvx {

// Managed: whether the call carries the bearer token. Tag: the caller's own value, carried back
// through the response's Request. Headers: extra headers, name to value. Path: values of the path
// placeholders, name without braces to value. Query: query parameters. BaseURI: the service's
// base address, text.
#define KVX_JX2_FIELDS_KVXJX2RequestInfos(F) \
  F(Scalar, Managed)                         \
  F(Scalar, Tag)                             \
  F(ValueDic, Headers)                       \
  F(ValueDic, Path)                          \
  F(ValueDic, Query)                         \
  F(Scalar, BaseURI)
KVX_JX2_INTERFACE(
    IKVXJX2RequestInfos, IJX2, KVX_JX2_FIELDS_KVXJX2RequestInfos,
    static constexpr TKVXGuid IID = KVX_GUID("{7DC1FC00-E473-44BD-A88D-F7A4F707F711}"););

// Success: the status was 200 to 299. StatusCode: the HTTP status, -1 when no status line came.
// StatusText: the status line, or the message of the failure that ended the call. Body: the
// response text unchanged. Request: the per-call request infos. RestExceptionData: the detail of
// an error body.
#define KVX_JX2_FIELDS_KVXJX2ResponseInfos(F)   \
  F(Scalar, Success)                            \
  F(Scalar, StatusCode)                         \
  F(Scalar, StatusText)                         \
  F(Scalar, Body)                               \
  F(Object, Request, IJX2, TKVXJX2RequestInfos) \
  F(Object, RestExceptionData, IRestExceptionData, TRestExceptionData)
KVX_JX2_INTERFACE(
    IKVXJX2ResponseInfos, IJX2, KVX_JX2_FIELDS_KVXJX2ResponseInfos,
    static constexpr TKVXGuid IID = KVX_GUID("{0AEB6F04-6D27-4137-A571-1A2E2D5599A9}"););

class IKVXJX2Response : public virtual IJX2 {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7C74F604-6750-4B14-94B9-FA8C2AD9A73E}");
  // Nil for an object that reading or cloning made as an item or nested object.
  virtual TKVXPtr<IKVXJX2ResponseInfos> GetInfos() = 0;
};

class IKVXJX2Request : public virtual IJX2 {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{373FD4A9-B2F7-4A81-A6D3-721079357DE9}");
};

class IRestEngine : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{22FA8A9E-4E22-4C72-886A-A50878C1B4C8}");
};

}  // namespace kvx
