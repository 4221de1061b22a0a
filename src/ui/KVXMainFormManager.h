#pragma once
// What scenes may ask of the main window (minimize, hide, full screen, stay on top, shrink to a
// strip), the form displayer of the tray icon, the UI modality record and the displays the
// window rules are computed on. Main thread only.

#include <set>
#include <vector>

#include "foundation/logging/KVXLogging.h"
#include "foundation/object/KVXInterface.h"

class QWidget;

namespace kvx {

enum class TKVXMainFormReduceState { rsNone, rsBottom, rsSide };

class IKVXMainFormManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F60}");
  virtual void Minimize(bool AEnable) = 0;
  virtual void Fullscreen(bool AEnable) = 0;
  virtual bool FullScreenEnabled() = 0;
  virtual void Hide(bool AEnable) = 0;
  virtual void Reduce(TKVXMainFormReduceState AState) = 0;
  virtual TKVXMainFormReduceState GetReduceState() = 0;
  virtual void StayOnTop(bool AEnable) = 0;
  virtual void ToggleMinimize() = 0;
  virtual void ToggleHide() = 0;
};

class IKVXFullScreenListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F61}");
  virtual void EnterFullScreenMode(int APosX, int APosY, int AWidth, int AHeight) = 0;
  virtual void EnterFullScreenMode() = 0;
  virtual void QuitFullScreenMode() = 0;
};

class IKVXFormDisplayer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F62}");
  virtual bool Visible() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

enum class TKVXUIModality { uimVision, uimAudition };
using TKVXUIModalities = std::set<TKVXUIModality>;

class IKVXUIModalityManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F63}");
  virtual TKVXUIModalities GetModalities() = 0;
  virtual void SetUIModality(const TKVXUIModalities& AModalities) = 0;
};

// One display: its bounds and its work area (without panels), in screen pixels.
struct TKVXDisplay {
  TKVXRect Bounds;
  TKVXRect WorkArea;
};

class IKVXDisplays : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F64}");
  virtual std::vector<TKVXDisplay> GetDisplays() = 0;
  // The index of the display the window system puts AWindow on, -1 when unknown.
  virtual int DisplayOfWindow(QWidget* AWindow) = 0;
  // The invisible frame that the window system adds around a sizeable window.
  virtual void GetInvisibleFrame(int& AWidth, int& AHeight) = 0;
};

// The displays as Qt reports them; windows carry no invisible frame here.
TKVXPtr<IKVXDisplays> NewQtDisplays();

inline TKVXRect KVXBoundsRect(int ALeft, int ATop, int AWidth, int AHeight) {
  return TKVXRect{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
}
inline bool KVXRectIsEmpty(const TKVXRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace kvx
