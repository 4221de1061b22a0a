#pragma once
// Keeps the calling thread ready for component-object work while a guard is held. This platform
// has no per-thread component runtime to initialize, so the guard does nothing; it exists so that
// the callers keep one shape. The thread that makes a guard releases it.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXAutoCoInitializer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F205E74E-D0BB-4BEB-84D6-16E0AC71D4B0}");
};

class TKVXAutoCoInitializer : public TKVXInterfacedObject, public virtual IKVXAutoCoInitializer {
 public:
  TKVXAutoCoInitializer() = default;
  // True when this guard initialized something that it must undo; never on this platform.
  bool Uninitializes() const { return FUninitialize; }

 private:
  bool FUninitialize = false;
};

TKVXPtr<IKVXAutoCoInitializer> NewAutoCoInitializer();

}  // namespace kvx
