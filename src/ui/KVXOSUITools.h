#pragma once
// What the user interface needs of the window system: bringing a window to the front, the scale
// between logical and physical pixels (per display and for the system), the work area, whether
// a web view exists, the forced-full-screen switch and the main form's state. The context object
// "OSUITools". Main thread only.

#include "foundation/logging/KVXLogging.h"
#include "foundation/object/KVXInterface.h"

class QWidget;

namespace kvx {

// Scale factors; 1 at 96 dots per inch.
struct TKVXScalePoint {
  float X = 1;
  float Y = 1;
  friend bool operator==(const TKVXScalePoint&, const TKVXScalePoint&) = default;
};

class IKVXOSUITools : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C71E5B93-0A2D-4E68-B3F4-8D92A6C1E075}");
  // Shows the form and brings it to the front; nothing for nullptr.
  virtual void SetOnTop(QWidget* AForm) = 0;
  // The scale of the monitor that shows display ADisplay (an index of the screen list).
  virtual TKVXScalePoint GetDPIScaleForDisplay(int ADisplay) = 0;
  virtual TKVXScalePoint GetDPIScale() = 0;
  // Times the system factor (rounded to the nearest integer for integers).
  virtual int DPIScaleX(int X) = 0;
  virtual float DPIScaleX(float X) = 0;
  virtual int DPIScaleY(int Y) = 0;
  virtual float DPIScaleY(float Y) = 0;
  // The primary screen without its panels.
  virtual TKVXRect GetTaskbarParameters() = 0;
  // Whether pages can be shown inside the client (there is no web view on this platform).
  virtual bool UseWebview() = 0;
  virtual bool GetForceFullScreen() = 0;
  virtual void SetForceFullScreen(bool AValue) = 0;
  virtual bool MainFormIsMinimized() = 0;
};

}  // namespace kvx
