#pragma once
// The stage view of a region inside another scene's view. It has no window: whoever hosts it
// tells its stage controller when it is shown or hidden. Main thread only.

#include <QPointer>
#include <QWidget>

#include "ui/KVXStage.h"

namespace kvx {

class TKVXFMXSubStageView : public TKVXInterfacedObject, public virtual IKVXFmxStageView {
 public:
  // AFmxRoot (not owned) is required and moves to (0, 0).
  explicit TKVXFMXSubStageView(QWidget* AFmxRoot);

  float GetWidth() override { return FFmxRoot ? float(FFmxRoot->width()) : 0.0f; }
  float GetHeight() override { return FFmxRoot ? float(FFmxRoot->height()) : 0.0f; }
  QWidget* GetFmxRoot() override { return FFmxRoot; }
  void Show() override {}
  void Hide() override {}
  void Enable() override {}
  void Disable() override {}
  void Close() override {}
  void SetCaption(const std::string&) override {}
  void SetPosition(float, float) override {}
  void AnimatePosition(float, float) override {}
  void SetOnClose(TKVXCloseEvent) override {}

 private:
  QPointer<QWidget> FFmxRoot;
};

}  // namespace kvx
