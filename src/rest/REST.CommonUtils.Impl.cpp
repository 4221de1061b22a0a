/*
 * Defines the JX2 members of the two error body classes from their field lists.
 */
#include "rest/REST.CommonUtils.Impl.h"

namespace kvx {

KVX_JX2_DEFINE(TRestExceptionData, KVX_JX2_FIELDS_RestExceptionData)
KVX_JX2_DEFINE(TRestException, KVX_JX2_FIELDS_RestException)

}  // namespace kvx
