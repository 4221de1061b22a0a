/*
 * The class implements each endpoint table row through TKVXRESTService::Execute, and the factory
 * builds one such client per call.
 */
#pragma once
// The sign-in client (KVXLoginServiceREST.h) and its factory.

#include "rest/clients/KVXLoginServiceREST.h"
#include "rest/clients/KVXRESTServiceFactoryImpl.h"
#include "rest/clients/KVXRESTServiceImpl.h"
#include "rest/dto/REST.VCC.Impl.h"

namespace kvx {

class TKVXLoginServiceREST : public TKVXRESTService, public virtual IKVXLoginServiceREST {
 public:
  using TKVXRESTService::TKVXRESTService;
  // Expands one override per table row, so a new row needs no edit here.
  KVX_REST_CLASS_ENDPOINTS(KVX_REST_ENDPOINTS_LoginServiceREST)
};

class TKVXLoginServiceRESTFactoryImpl : public TKVXRESTServiceFactoryOf<TKVXLoginServiceREST> {
 public:
  using TKVXRESTServiceFactoryOf::TKVXRESTServiceFactoryOf;
};

}  // namespace kvx
