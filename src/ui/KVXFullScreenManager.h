#pragma once
// The full-screen state of the client's windows and the listeners that follow it (the context
// object "fullScreenManager"); it also serves the standard-input commands "enter_fs" and
// "exit_fs". Main thread only.

#include "ui/KVXMainFormManager.h"

namespace kvx {

class IKVXFullScreenManager : public virtual IKVXFullScreenListener {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9D27B4E0-1C6A-4F38-8E52-D0A3F7B61C49}");
  // nullptr is an assertion; a listener added twice is told once.
  virtual void AddListener(const TKVXPtr<IKVXFullScreenListener>& AListener) = 0;
  virtual void RemoveListener(const TKVXPtr<IKVXFullScreenListener>& AListener) = 0;
  virtual bool GetFullScreen() = 0;
  // The main form first, then the state, then every listener, even when nothing changed.
  virtual void SetFullScreen(bool Value) = 0;
  virtual TKVXPtr<IKVXMainFormManager> GetMainformManager() = 0;
  virtual void SetMainformManager(const TKVXPtr<IKVXMainFormManager>& Value) = 0;
};

}  // namespace kvx
