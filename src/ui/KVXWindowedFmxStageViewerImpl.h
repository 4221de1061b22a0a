#pragma once
// The stage window: a top-level window whose client area is the stage's root. The main window
// and the secondary windows are built on it. Main thread only.

#include <string>

#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXWeakRef.h"
#include "ui/InterfacedForms.h"
#include "ui/KVXStageViews.h"

namespace kvx {

inline constexpr const char* KSharingNameChangedChannel = "Gui.SharingNameChanged";

// Keys and drops follow the control markers: a focused control with exclusive keyboard access
// gets every key before the window's shortcuts and handling, and a drop over a black hole or one
// of its children goes to the black hole.
class TKVXWindowedFmxStageViewer : public TInterfacedForm,
                                   public virtual IKVXFinalizable,
                                   public virtual IKVXBusReceiver,
                                   public virtual IKVXWindowPositionSaver,
                                   public virtual IKVXWindowedStageFormAccessor,
                                   public virtual IKVXWindowedFmxStageHelper,
                                   public virtual IKVXWindowedFmxStageView {
 public:
  static constexpr int DesignedWidth = 640;
  static constexpr int DesignedHeight = 480;

  // With ABus the window takes the names of applications shared in its layout element as its
  // caption, until Finalize.
  TKVXWindowedFmxStageViewer(float AScaleX, float AScaleY, const std::string& ASorrelElementID,
                             TKVXPtr<IKVXBus> ABus = nullptr);

  void Finalize() override;
  void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                          const std::string& ASourceChannel) override;

  float GetWidth() override;
  float GetHeight() override;
  QWidget* GetFmxRoot() override { return SizedSceneContainer(); }
  void Show() override;
  void Hide() override;
  void Enable() override {}
  void Disable() override {}
  void Close() override;
  void SetCaption(const std::string& ACaption) override;
  // Rounded to the nearest pixel, ties to even.
  void SetPosition(float X, float Y) override;
  // Linear, 0.2 s.
  void AnimatePosition(float X, float Y) override;
  void SetOnClose(TKVXCloseEvent AEvent) override { FOnClose = std::move(AEvent); }

  void SetStageController(const TKVXPtr<IKVXStageController>& AStageController) override;
  void SetSubStageController(const TKVXPtr<IKVXStageController>& AStageController);
  TKVXPtr<IKVXStageController> GetStageController();
  TKVXPtr<IKVXStageController> GetSubStageMainController();
  void AskAsyncClose() override {}
  void StayOnTop(bool AEnable) override;
  void SetClosable(bool AClosable) { FClosable = AClosable; }

  void FillBitmap(QImage& ABitmap) override;

  QWidget* GetNativeWindow() override { return this; }
  TKVXPtr<IKVXMainFormManager> GetMainformManager() override { return FMainFormManager; }
  void SetMainFormManager(const TKVXPtr<IKVXMainFormManager>& AMainFormManager) override {
    FMainFormManager = AMainFormManager;
  }
  // Desktop windows have no on-screen keyboard to make room for.
  void SetupVirtualKeyboard() override {}
  QWidget* GetNotificationContainer() override { return nullptr; }

  // Called when the window closes and on the orderly exit; the main window stores its position.
  void SavePosition() override {}

  // The control at APos (window coordinates), or the nearest black hole holding it; nullptr over
  // no control.
  QWidget* ObjectAtPoint(const QPoint& APos);

 protected:
  bool event(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

  QWidget* FMXSceneContainer;
  bool FClosable = true;

 private:
  // A hidden window gets no resize events: the container takes the window's size when asked.
  QWidget* SizedSceneContainer();
  bool FocusHasExclusiveKeyboardAccess();

  TKVXPtr<IKVXBus> FBus;
  TKVXPtr<IKVXWeakRef> FStageController;
  TKVXPtr<IKVXWeakRef> FSubStageMainController;
  TKVXCloseEvent FOnClose;
  TKVXPtr<IKVXMainFormManager> FMainFormManager;
  float FScaleX, FScaleY;
  std::string FSorrelElementID;
};

class TKVXWindowedFmxStageViewerTaskbar : public TKVXWindowedFmxStageViewer,
                                          public virtual IKVXShowInTaskbar {
 public:
  using TKVXWindowedFmxStageViewer::TKVXWindowedFmxStageViewer;
};

}  // namespace kvx
