#pragma once
// A family of data objects with every kind of field, for the tests, the fuzzer and the benchmark.

#include "rest/KVXRESTResponseShapes.h"

namespace kvx::test {

// A list item of a response class, so that reading it shows whether items get infos.
#define KVX_JX2_FIELDS_JX2TestItemDto(F) \
  F(Scalar, id)                          \
  F(Scalar, name)                        \
  F(ValueList, tags)
KVX_JX2_INTERFACE(IJX2TestItemDto, IKVXJX2Response, KVX_JX2_FIELDS_JX2TestItemDto);

#define KVX_JX2_FIELDS_JX2TestUserDto(F) \
  F(Scalar, email)                       \
  F(Scalar, fullName)
KVX_JX2_INTERFACE(IJX2TestUserDto, IJX2, KVX_JX2_FIELDS_JX2TestUserDto);

#define KVX_JX2_FIELDS_JX2TestAllDto(F)              \
  F(Scalar, value)                                   \
  F(Scalar, email)                                   \
  F(Scalar, _raw)                                    \
  F(ValueList, values)                               \
  F(ObjList, items, TJX2TestItemDto)                 \
  F(ValueDic, metadata)                              \
  F(Object, owner, IJX2TestUserDto, TJX2TestUserDto) \
  F(Object, detail, IJX2TestItemDto, TJX2TestItemDto)
KVX_JX2_INTERFACE(IJX2TestAllDto, IKVXJX2Response, KVX_JX2_FIELDS_JX2TestAllDto);

// A class that nests itself, for the nesting limits.
#define KVX_JX2_FIELDS_JX2TestNodeDto(F)             \
  F(Scalar, id)                                      \
  F(Object, child, IJX2TestNodeDto, TJX2TestNodeDto) \
  F(ObjList, children, TJX2TestNodeDto)
class IJX2TestNodeDto;
KVX_JX2_INTERFACE(IJX2TestNodeDto, IJX2, KVX_JX2_FIELDS_JX2TestNodeDto);

// A request deriving from another data object's class: the base's fields come first.
#define KVX_JX2_FIELDS_JX2TestDerivedDto(F) F(Scalar, extra)
KVX_JX2_INTERFACE(IJX2TestDerivedDto, IJX2TestUserDto, KVX_JX2_FIELDS_JX2TestDerivedDto);

KVX_JX2_CLASS(TJX2TestItemDto, TKVXJX2Response, IJX2TestItemDto, KVX_JX2_FIELDS_JX2TestItemDto);
KVX_JX2_CLASS(TJX2TestUserDto, TIJX2, IJX2TestUserDto, KVX_JX2_FIELDS_JX2TestUserDto);
KVX_JX2_CLASS(TJX2TestAllDto, TKVXJX2Response, IJX2TestAllDto, KVX_JX2_FIELDS_JX2TestAllDto);
KVX_JX2_CLASS(TJX2TestNodeDto, TKVXJX2Request, IJX2TestNodeDto, KVX_JX2_FIELDS_JX2TestNodeDto);
KVX_JX2_CLASS(TJX2TestDerivedDto, TJX2TestUserDto, IJX2TestDerivedDto,
              KVX_JX2_FIELDS_JX2TestDerivedDto);

using TJX2TestListResponse = TListResponseDto<TJX2TestItemDto>;
using TJX2TestCursorResponse = TCursorResponseDto<TJX2TestItemDto>;
using TJX2TestIndexedResponse = TIndexedResponseDto<TJX2TestItemDto>;

}  // namespace kvx::test
