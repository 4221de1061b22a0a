#pragma once
// The error body of the REST API: an object whose "exception" holds "code" and "message".

#include "foundation/object/KVXJX2.h"

namespace kvx {

#define KVX_JX2_FIELDS_RestExceptionData(F) \
  F(Scalar, code)                           \
  F(Scalar, message)
KVX_JX2_INTERFACE(
    IRestExceptionData, IJX2, KVX_JX2_FIELDS_RestExceptionData,
    static constexpr TKVXGuid IID = KVX_GUID("{C4F34784-F107-497A-88AE-D8305280A6AB}"););

#define KVX_JX2_FIELDS_RestException(F) F(Object, exception, IRestExceptionData, TRestExceptionData)
KVX_JX2_INTERFACE(
    IRestException, IJX2, KVX_JX2_FIELDS_RestException,
    static constexpr TKVXGuid IID = KVX_GUID("{949A0D20-E7B9-4DA8-A936-65B074EA1D04}"););

}  // namespace kvx
