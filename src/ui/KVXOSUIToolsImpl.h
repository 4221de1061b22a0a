#pragma once
// The OS user-interface tools on Qt. Main thread only.

#include <vector>

#include "ui/KVXOSUITools.h"

namespace kvx {

// One monitor as the window system reports it.
struct TKVXMonitorMetrics {
  TKVXRect WorkArea;  // logical pixels
  double DpiX = 96;   // effective dots per inch
  double DpiY = 96;
};

// Where the tools read the screens; a seam for tests.
class IKVXScreenMetrics : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C71E5B93-0A2D-4E68-B3F4-8D92A6C1E076}");
  // The primary screen's logical dots per inch; false without a screen.
  virtual bool SystemDpi(double& AX, double& AY) = 0;
  // The monitors in screen-list order: one enumeration per call.
  virtual std::vector<TKVXMonitorMetrics> Monitors() = 0;
};

// The screens of the running Qt application (none before it exists). Qt gives logical
// coordinates and a device pixel ratio per screen: the effective dots per inch are the logical
// ones times that ratio. Displays and monitors are the same list here.
TKVXPtr<IKVXScreenMetrics> NewQtScreenMetrics();

class TKVXOSUITools : public TKVXInterfacedObject, public virtual IKVXOSUITools {
 public:
  // AMetrics nullptr: the Qt screens.
  explicit TKVXOSUITools(TKVXPtr<IKVXScreenMetrics> AMetrics = nullptr);

  void SetOnTop(QWidget* AForm) override;
  TKVXScalePoint GetDPIScaleForDisplay(int ADisplay) override;
  TKVXScalePoint GetDPIScale() override;
  int DPIScaleX(int X) override;
  float DPIScaleX(float X) override;
  int DPIScaleY(int Y) override;
  float DPIScaleY(float Y) override;
  TKVXRect GetTaskbarParameters() override;
  bool UseWebview() override { return false; }
  bool GetForceFullScreen() override;
  void SetForceFullScreen(bool AValue) override;
  bool MainFormIsMinimized() override;

  // Outside the interface. The main form's native window, 0 without one.
  static uintptr_t MainFormHWND();
  // Ends the desktop session through logind; false when it cannot.
  static bool LogOff(bool AForce);
  // The compositor always shows window contents while moving and always composes: nothing to
  // switch. Both answer true with the previous value true.
  static bool ShowWindowsContentWhileMoving(bool ANewValue, bool& APreviousValue);
  static bool SetDesktopComposition(bool ANewValue, bool& APreviousValue);

 private:
  const TKVXPtr<IKVXScreenMetrics> FMetrics;
  // The system factors, read once a screen exists.
  bool FSystemScaleKnown = false;
  TKVXScalePoint FSystemScale;
  int FDisplayNumber = -1;
  TKVXScalePoint FDisplayScale;
};

}  // namespace kvx
