#pragma once
// The class and the field type of a pointer to a data member, for the descriptor tables that
// name fields by member pointer.

namespace kvx {

template <class M>
struct TKVXMemberPointer;
template <class R, class T>
struct TKVXMemberPointer<T R::*> {
  using Record = R;
  using Type = T;
};

}  // namespace kvx
