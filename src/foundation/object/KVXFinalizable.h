#pragma once
// Two-phase teardown: an owner calls Finalize before it drops an object.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXFinalizable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5AC62A86-CCFC-4F8B-B516-D90794177957}");
  virtual void Finalize() = 0;
};

class IKVXIsFinalized : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F76767F8-220D-4CF9-A11F-17858E82833A}");
  virtual bool IsFinalized() = 0;
};

// Finalize when AIntf supports IKVXFinalizable; nil is accepted.
template <class T>
void FinalizeIntf(const TKVXPtr<T>& AIntf) {
  if (auto f = Supports<IKVXFinalizable>(AIntf)) f->Finalize();
}
template <class T>
void FinalizeAndNil(TKVXPtr<T>& AIntf) {
  FinalizeIntf(AIntf);
  AIntf = nullptr;
}
template <class T>
bool IsIntfFinalized(const TKVXPtr<T>& AIntf) {
  auto f = Supports<IKVXIsFinalized>(AIntf);
  return f && f->IsFinalized();
}

}  // namespace kvx
