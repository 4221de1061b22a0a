#pragma once
// The popup stage window of notifications: a small stay-on-top tool window whose panel slides
// in from the right. Main thread only.

#include "foundation/object/KVXWeakRef.h"
#include "ui/InterfacedForms.h"
#include "ui/KVXStageViews.h"

class QFrame;
class QLabel;
class QPropertyAnimation;

namespace kvx {

class TKVXWindowedPopupFmxStageViewer : public TInterfacedForm,
                                        public virtual IKVXNoMinimize,
                                        public virtual IKVXWindowedFmxStageView {
 public:
  static constexpr int DesignedWidth = 370;
  static constexpr int DesignedHeight = 125;

  TKVXWindowedPopupFmxStageViewer(float AScaleX, float AScaleY);

  // The scene container's size, below the caption and the close button.
  float GetWidth() override;
  float GetHeight() override;
  QWidget* GetFmxRoot() override { return FMXSceneContainer; }
  // Shown without taking the focus; a minimized main window is flagged in the taskbar.
  void Show() override;
  void Hide() override;
  void Enable() override {}
  void Disable() override {}
  // Hides at once; the close handler runs on a later turn of the main loop.
  void Close() override;
  void SetCaption(const std::string& ACaption) override;
  void SetPosition(float X, float Y) override;
  void AnimatePosition(float X, float Y) override;
  void SetOnClose(TKVXCloseEvent AEvent) override { FOnClose = std::move(AEvent); }
  void SetStageController(const TKVXPtr<IKVXStageController>& AStageController) override;
  void AskAsyncClose() override {}
  void StayOnTop(bool AEnable) override;

  QWidget* GetWindowPanel() const;

 private:
  TKVXPtr<IKVXStageController> GetStageController();

  QFrame* Window;
  QLabel* FCaption;
  QWidget* FMXSceneContainer;
  QPropertyAnimation* ShowAnimation;
  TKVXCloseEvent FOnClose;
  TKVXPtr<IKVXWeakRef> FStageController;
};

}  // namespace kvx
