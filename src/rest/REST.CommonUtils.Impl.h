#pragma once
// The classes of the REST API's error body.

#include "rest/REST.CommonUtils.h"
#include "rest/json/KVXJX2Object.h"

namespace kvx {

KVX_JX2_CLASS(TRestExceptionData, TIJX2, IRestExceptionData, KVX_JX2_FIELDS_RestExceptionData);
KVX_JX2_CLASS(TRestException, TIJX2, IRestException, KVX_JX2_FIELDS_RestException);

}  // namespace kvx
