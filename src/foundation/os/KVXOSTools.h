#pragma once
// Operating-system services of the client: machine name, sleep/resume/lock events, keep-screen-on,
// standard handles, and the Windows-only settings behind IKVXOSWinTools (empty on this platform).
// System events are delivered on the thread that registered the first observer.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXObserverIntf.h"

namespace kvx {

enum class TKVXSystemEventType : uint8_t { stSuspend = 0, stResume = 1, stLock = 2 };

// What the OS tools hand to their observers' Update.
class IKVXSystemEventParam : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8E0B6C3A-51D7-4F0E-9B42-6A1C2F7D93E5}");
  virtual TKVXSystemEventType GetSystemEventType() = 0;
};

class TKVXSystemEventParam : public TKVXInterfacedObject, public IKVXSystemEventParam {
 public:
  explicit TKVXSystemEventParam(TKVXSystemEventType ASystemEventType)
      : FSystemEventType(ASystemEventType) {}
  TKVXSystemEventType GetSystemEventType() override { return FSystemEventType; }

 private:
  TKVXSystemEventType FSystemEventType;
};

// A descriptor of a standard stream; -1 when the process has none.
using TKVXHandle = intptr_t;
constexpr TKVXHandle KVXInvalidHandle = -1;

class IKVXOSTools : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3F6A9D21-7C4B-4E8A-A1D5-0B92E47C6F18}");
  virtual std::string PlatformName() = 0;
  // The machine's name.
  virtual std::string GetSystemId() = 0;
  // Observers get an IKVXSystemEventParam per suspend, resume or lock; the first observer
  // starts listening to the system, removing the last one stops it.
  virtual void RegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) = 0;
  virtual void UnRegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) = 0;
  virtual void EnableKeepScreenOn() = 0;
  virtual void DisableKeepScreenOn() = 0;
  virtual bool IsCapsLockOn() = 0;
  virtual bool TouchScreenEnabled() = 0;
  virtual void GetStandardOutputs(TKVXHandle& AOutput, TKVXHandle& AError) = 0;
  virtual TKVXHandle GetStandardInput() = 0;
};

// A window handle of the Windows tools; 0 is none.
using TKVXWindowHandle = intptr_t;

struct TKVXWindowMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

class IKVXOSWinTools : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B47E1F05-2D8C-4A63-9E7B-5C0D18A3F2B9}");
  virtual bool LogOff(bool AForce) = 0;
  virtual bool SetDesktopComposition(bool ANewValue, bool& APreviousValue) = 0;
  virtual bool ShowWindowsContentWhileMoving(bool ANewValue, bool& APreviousValue) = 0;
  virtual bool IsXPOrLater() = 0;
  virtual bool IsVistaOrLater() = 0;
  virtual bool IsWindows8OrLater() = 0;
  virtual bool Overlap(TKVXWindowHandle AHandle1, TKVXWindowHandle AHandle2) = 0;
  virtual void LockWindowUpdate(TKVXWindowHandle AHandle) = 0;
  virtual void UnlockWindowUpdate() = 0;
  virtual bool SetHardwareAccelerationLevel(int AValue) = 0;
  virtual int GetHardwareAccelerationLevel() = 0;
  virtual int GetFontSmoothingLevel() = 0;
  virtual std::string GetIEStartPage() = 0;
  virtual bool EnablePopupManagement(bool IsEnabled) = 0;
  virtual bool EnableNavigationSounds(bool IsEnabled) = 0;
  virtual bool EnableLastIE(bool IsEnabled) = 0;
  virtual TKVXWindowHandle FindWindowByClassName(const std::string& AWindowClass) = 0;
  virtual bool PostMessage(const std::string& AMessage, TKVXWindowHandle AWindowHandle,
                           uintptr_t wParam, intptr_t lParam) = 0;
  virtual uint32_t GetWindowProcessId(TKVXWindowHandle AWindowHandle) = 0;
  virtual std::string GetExitMessage(uint32_t AExitCode) = 0;
  virtual std::string GetWindowCaption(TKVXWindowHandle AHandle) = 0;
  virtual void WndProc(TKVXWindowMessage& Message) = 0;
};

// The fallback: every operation does nothing and answers false, 0 or empty.
class TEmptyOSWinTools : public TKVXInterfacedObject, public IKVXOSWinTools {
 public:
  bool LogOff(bool) override { return false; }
  bool SetDesktopComposition(bool, bool&) override { return false; }
  bool ShowWindowsContentWhileMoving(bool, bool&) override { return false; }
  bool IsXPOrLater() override { return false; }
  bool IsVistaOrLater() override { return false; }
  bool IsWindows8OrLater() override { return false; }
  bool Overlap(TKVXWindowHandle, TKVXWindowHandle) override { return false; }
  void LockWindowUpdate(TKVXWindowHandle) override {}
  void UnlockWindowUpdate() override {}
  bool SetHardwareAccelerationLevel(int) override { return false; }
  int GetHardwareAccelerationLevel() override { return 0; }
  int GetFontSmoothingLevel() override { return 0; }
  std::string GetIEStartPage() override { return {}; }
  bool EnablePopupManagement(bool) override { return false; }
  bool EnableNavigationSounds(bool) override { return false; }
  bool EnableLastIE(bool) override { return false; }
  TKVXWindowHandle FindWindowByClassName(const std::string&) override { return 0; }
  bool PostMessage(const std::string&, TKVXWindowHandle, uintptr_t, intptr_t) override {
    return false;
  }
  uint32_t GetWindowProcessId(TKVXWindowHandle) override { return 0; }
  std::string GetExitMessage(uint32_t) override { return {}; }
  std::string GetWindowCaption(TKVXWindowHandle) override { return {}; }
  void WndProc(TKVXWindowMessage&) override {}
};

// The process's Windows tools; a TEmptyOSWinTools unless a platform layer installed another.
TKVXPtr<IKVXOSWinTools> GlobalOSWinTools();
void SetGlobalOSWinTools(TKVXPtr<IKVXOSWinTools> ATools);  // nullptr restores the fallback

// The process-wide observers of system events, shared by every OS tools object.
TKVXPtr<IKVXObserverList> SysEventObservers();

// The operating system's version text: PRETTY_NAME of the os-release file (quotes removed), a
// space and the kernel release; either part alone when the other is missing.
std::string OSVersionText(const std::string& AOsReleaseFile = "/etc/os-release");

// Keeps freed blocks of up to a video frame's size in the heap instead of handing each back to
// the system: with the C library's defaults every megabyte-sized sample and message buffer is
// fresh memory whose first touch (page faults) costs more than the copy into it. Process-wide;
// called once at the start.
void KeepLargeBlocksInHeap();

}  // namespace kvx
