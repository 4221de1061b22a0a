/*
 * Expands KVX_JX2_DEFINE for each of the header's five test data object classes, using the same
 * field lists as their declarations.
 */
#include "KVXJX2TestFamily.h"

namespace kvx::test {

KVX_JX2_DEFINE(TJX2TestItemDto, KVX_JX2_FIELDS_JX2TestItemDto)
KVX_JX2_DEFINE(TJX2TestUserDto, KVX_JX2_FIELDS_JX2TestUserDto)
KVX_JX2_DEFINE(TJX2TestAllDto, KVX_JX2_FIELDS_JX2TestAllDto)
KVX_JX2_DEFINE(TJX2TestNodeDto, KVX_JX2_FIELDS_JX2TestNodeDto)
KVX_JX2_DEFINE(TJX2TestDerivedDto, KVX_JX2_FIELDS_JX2TestDerivedDto)

}  // namespace kvx::test
