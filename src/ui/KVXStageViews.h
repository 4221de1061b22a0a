#pragma once
// The stage views of windows and regions, and the markers windows and controls carry.
// Main thread only.

#include <string>

#include "ui/KVXMainFormManager.h"
#include "ui/KVXStage.h"

class QImage;
class QWidget;

namespace kvx {

class IKVXWindowedFmxStageView : public virtual IKVXFmxStageView {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F70}");
  // Held weakly; nullptr is an assertion ("na").
  virtual void SetStageController(const TKVXPtr<IKVXStageController>& AStageController) = 0;
  virtual void AskAsyncClose() = 0;
  virtual void StayOnTop(bool AEnable) = 0;
};

class IKVXWindowedFmxStageHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F71}");
  // The window's picture, sized to the window.
  virtual void FillBitmap(QImage& ABitmap) = 0;
};

class IKVXWindowedStageFormAccessor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F72}");
  virtual QWidget* GetNativeWindow() = 0;
  virtual TKVXPtr<IKVXMainFormManager> GetMainformManager() = 0;
  virtual void SetMainFormManager(const TKVXPtr<IKVXMainFormManager>& AMainFormManager) = 0;
  virtual void SetupVirtualKeyboard() = 0;
  // A region for notifications, or nullptr.
  virtual QWidget* GetNotificationContainer() = 0;
};

// A window that stores where it is (the main window); asked on every orderly exit.
class IKVXWindowPositionSaver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F77}");
  virtual void SavePosition() = 0;
};

// The payload of the bus channel "Gui.SharingNameChanged": a shared application's new name, for
// the window of the layout element it is shown in.
class IKVXApplicationSharingNameInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F78}");
  virtual std::string GetSorrelElementID() = 0;
  virtual std::string GetName() = 0;
};

// Window markers: a taskbar entry of its own; left out when the application minimizes.
class IKVXShowInTaskbar : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F73}");
};
class IKVXNoMinimize : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F74}");
};

// Control markers: a control that takes every key now; a control that catches every drop.
class IKVXExclusiveKeyboardAccess : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F75}");
  virtual bool HasExclusiveKeyboardAccess() = 0;
};
class IKVXDragDropBlackHole : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F76}");
};

}  // namespace kvx
