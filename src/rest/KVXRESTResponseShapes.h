/*
 * Builds the list, cursor and indexed response shapes from one field list each. The same list
 * expands into the interface, the class template and its member definitions. Each class template
 * takes the item class as TItem, and the ObjList field reads its items as that class.
 */
#pragma once
// The three generic response shapes, one class per item class (the families name them:
// using TListResponseDtoMeetingDto = TListResponseDto<TMeetingDto>). Items are read as TItem and
// reached through IJX2ObjList::GetAs<IItem>.

#include "rest/engine/KVXJX2RequestResponse.h"

namespace kvx {

// A field added to one of these lists reaches the interface, the class and the definitions
// together.
#define KVX_JX2_FIELDS_ListResponseDto(F) F(ObjList, items, TItem)
KVX_JX2_INTERFACE(IListResponseDto, IKVXJX2Response, KVX_JX2_FIELDS_ListResponseDto);

#define KVX_JX2_FIELDS_CursorResponseDto(F) \
  F(Scalar, nextCursor)                     \
  F(ObjList, items, TItem)
KVX_JX2_INTERFACE(ICursorResponseDto, IKVXJX2Response, KVX_JX2_FIELDS_CursorResponseDto);

#define KVX_JX2_FIELDS_IndexedResponseDto(F) \
  F(Scalar, requestDate)                     \
  F(Scalar, count)                           \
  F(ObjList, items, TItem)
KVX_JX2_INTERFACE(IIndexedResponseDto, IKVXJX2Response, KVX_JX2_FIELDS_IndexedResponseDto);

// Each family instantiates this with its own item class.
template <class TItem>
KVX_JX2_CLASS(TListResponseDto, TKVXJX2Response, IListResponseDto, KVX_JX2_FIELDS_ListResponseDto);
template <class TItem>
KVX_JX2_CLASS(TCursorResponseDto, TKVXJX2Response, ICursorResponseDto,
              KVX_JX2_FIELDS_CursorResponseDto);
template <class TItem>
KVX_JX2_CLASS(TIndexedResponseDto, TKVXJX2Response, IIndexedResponseDto,
              KVX_JX2_FIELDS_IndexedResponseDto);

// The definitions are templates, so they sit in the header, where every instantiation can see
// them.
KVX_JX2_DEFINE_TEMPLATE(template <class TItem>, TListResponseDto<TItem>,
                        KVX_JX2_FIELDS_ListResponseDto)
KVX_JX2_DEFINE_TEMPLATE(template <class TItem>, TCursorResponseDto<TItem>,
                        KVX_JX2_FIELDS_CursorResponseDto)
KVX_JX2_DEFINE_TEMPLATE(template <class TItem>, TIndexedResponseDto<TItem>,
                        KVX_JX2_FIELDS_IndexedResponseDto)

}  // namespace kvx
