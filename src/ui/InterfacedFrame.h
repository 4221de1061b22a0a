#pragma once
// Widgets that live by interface references: the base of every scene view. Created and
// destroyed on the main thread (assertions "c" and "TInterfacedFrame.Destroy" + class name).

#include <atomic>
#include <cstdint>

#include <QWidget>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// A widget counted like TKVXInterfacedObject: it starts with the construction reference, which
// MakeKVX hands to the caller, and goes with its last reference. While a Qt application exists
// that is a deleteLater (hidden at once): the last release often happens inside a signal of the
// widget or of one of its children (a scene popping itself from its own button), and the code
// that emitted it still runs on the widget. References own it alone: a Qt parent is an assertion
// ("TInterfacedFrame.SetParent").
class TInterfacedFrame : public QWidget, public virtual IKVXInterface {
 public:
  int32_t _AddRef() noexcept override;
  int32_t _Release() noexcept override;
  int32_t RefCount() const noexcept { return FRefCount.load() & ~DestroyingFlag; }

 protected:
  explicit TInterfacedFrame(const char* ADestroyCode = "TInterfacedFrame.Destroy");
  ~TInterfacedFrame() override;

  bool event(QEvent* AEvent) override;

 private:
  static constexpr int32_t DestroyingFlag = int32_t(0x80000000u);
  std::atomic<int32_t> FRefCount{1};
  const char* FDestroyCode;
};

class TFinalizableInterfacedFrame : public TInterfacedFrame,
                                    public virtual IKVXIsFinalized,
                                    public virtual IKVXFinalizable {
 public:
  void Finalize() override { ++FFinalizeCalledCount; }
  bool IsFinalized() override { return FFinalizeCalledCount > 0; }
  int32_t _Release() noexcept override;

 protected:
  TFinalizableInterfacedFrame() = default;

  int32_t FFinalizeCalledCount = 0;
  bool FFinalizableDisabled = false;
};

}  // namespace kvx
