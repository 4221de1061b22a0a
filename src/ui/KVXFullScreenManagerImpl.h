#pragma once
// The full-screen manager and its two standard-input commands. Main thread only.

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/os/KVXCommandLine.h"
#include "ui/KVXFullScreenManager.h"

namespace kvx {

class TKVXFullScreenManager : public TKVXInterfacedObject,
                              public virtual IKVXFullScreenManager,
                              public virtual IKVXCommandLineExecutorGetter {
 public:
  // AListenerList holds the IKVXFullScreenListener; nullptr is an assertion ("l").
  explicit TKVXFullScreenManager(TKVXPtr<IKVXInterfaceList> AListenerList);

  // Both: nothing when already full screen; else every listener, in list order, gets the same
  // call.
  void EnterFullScreenMode(int APosX, int APosY, int AWidth, int AHeight) override;
  void EnterFullScreenMode() override;
  // Nothing when not full screen.
  void QuitFullScreenMode() override;
  void AddListener(const TKVXPtr<IKVXFullScreenListener>& AListener) override;
  void RemoveListener(const TKVXPtr<IKVXFullScreenListener>& AListener) override;
  bool GetFullScreen() override { return FFullScreen; }
  // Without a main-form manager the state and the listeners still follow, with a warning.
  void SetFullScreen(bool Value) override;
  TKVXPtr<IKVXMainFormManager> GetMainformManager() override { return FMainFormManager; }
  void SetMainformManager(const TKVXPtr<IKVXMainFormManager>& Value) override;

  // "enter_fs" (x, y, width and height when all four are given, else zeros; a word that is no
  // integer raises EKVXConvertError) and "exit_fs", in any letter case; nullptr for others.
  TKVXPtr<IKVXCommandLineExecutor> GetExecutor(const std::string& ACommand) override;

 private:
  // The listeners in list order, taken under the list's lock and told outside it, so that a
  // listener may add or remove listeners.
  std::vector<TKVXPtr<IKVXFullScreenListener>> Listeners();
  void EnterFullScreenCommand(const TKVXCommandTokens& ATokens, std::string& AResult);
  void ExitFullScreenCommand(const TKVXCommandTokens& ATokens, std::string& AResult);

  const TKVXPtr<IKVXInterfaceList> FListenerList;
  TKVXPtr<IKVXMainFormManager> FMainFormManager;
  bool FFullScreen = false;
};

}  // namespace kvx
