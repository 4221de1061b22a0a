#pragma once
// The base of every REST API client class (KVXRESTService.h): it keeps the helper given to it and
// sends each endpoint through the REST engine with the helper's proxy settings retriever.

#include "rest/clients/KVXRESTService.h"
#include "rest/clients/KVXRESTWebServiceHelper.h"
#include "rest/engine/KVXRESTEngineImpl.h"

// One operation of a client class from its endpoint table row.
#define KVX_REST_CLASS_ENDPOINT(Name, Verb, Path, Intf, TClass)                \
  ::kvx::TKVXPtr<Intf> Name(KVX_REST_ENDPOINT_PARAMS) override {               \
    return ::kvx::TKVXPtr<Intf>(                                               \
        Execute<TClass>(Verb, Path, AConnectInfos, ASvcInfo, AReqInfo, AReq)); \
  }
#define KVX_REST_CLASS_ENDPOINTS(Table) Table(KVX_REST_CLASS_ENDPOINT)

namespace kvx {

class TKVXRESTService : public TKVXInterfacedObject, public virtual IKVXWebService {
 public:
  static constexpr const char* ContentTypeJSON = "application/json";

  // Stores AWebServiceHelper as it is given.
  explicit TKVXRESTService(TKVXPtr<IKVXRESTWebServiceHelper> AWebServiceHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override;

 protected:
  // The engine's call for response class T, content type "application/json"; never nil.
  template <class T>
  TKVXPtr<T> Execute(const char* AVerb, const char* APath, KVX_REST_ENDPOINT_PARAMS) {
    return TRestEngine::ExecuteRequest<T>(AVerb, APath, AConnectInfos, ASvcInfo, AReqInfo,
                                          ContentTypeJSON, AReq, Retriever());
  }

 private:
  TKVXPtr<IKVXProxySettingsRetriever> Retriever() const;

  const TKVXPtr<IKVXRESTWebServiceHelper> FWebServiceHelper;
};

}  // namespace kvx
