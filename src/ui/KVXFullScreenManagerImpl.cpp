/*
 * Tracks whether the client is full screen and relays each change to the listeners stored in an
 * interface list. SetFullScreen also relays the change to the main-form manager. The Enter and
 * Quit calls act only on a real change, while SetFullScreen tells every listener each time.
 * GetExecutor maps the two standard-input commands onto the Enter and Quit calls, parsing position
 * and size from the command words.
 */
#include "ui/KVXFullScreenManagerImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {

TKVXFullScreenManager::TKVXFullScreenManager(TKVXPtr<IKVXInterfaceList> AListenerList)
    : FListenerList(std::move(AListenerList)) {
  KVX_ASSERT(FListenerList, "l");
}

std::vector<TKVXPtr<IKVXFullScreenListener>> TKVXFullScreenManager::Listeners() {
  std::vector<TKVXPtr<IKVXFullScreenListener>> listeners;
  TKVXInterfaceListLock lock(*FListenerList);
  // List entries that do not support IKVXFullScreenListener are skipped.
  for (int i = 0; i < FListenerList->GetCount(); ++i)
    if (auto listener = Supports<IKVXFullScreenListener>(FListenerList->Get(i)))
      listeners.push_back(std::move(listener));
  return listeners;
}

void TKVXFullScreenManager::EnterFullScreenMode(int APosX, int APosY, int AWidth, int AHeight) {
  if (FFullScreen) return;
  // Set before the listeners are told, so a listener that calls back in sees the new state and is
  // ignored.
  FFullScreen = true;
  for (const auto& listener : Listeners())
    listener->EnterFullScreenMode(APosX, APosY, AWidth, AHeight);
}

void TKVXFullScreenManager::EnterFullScreenMode() {
  if (FFullScreen) return;
  FFullScreen = true;
  for (const auto& listener : Listeners()) listener->EnterFullScreenMode();
}

void TKVXFullScreenManager::QuitFullScreenMode() {
  if (!FFullScreen) return;
  FFullScreen = false;
  for (const auto& listener : Listeners()) listener->QuitFullScreenMode();
}

void TKVXFullScreenManager::AddListener(const TKVXPtr<IKVXFullScreenListener>& AListener) {
  KVX_ASSERT_NOCODE(AListener);
  FListenerList->Add(AListener);
}

void TKVXFullScreenManager::RemoveListener(const TKVXPtr<IKVXFullScreenListener>& AListener) {
  FListenerList->Remove(AListener);
}

void TKVXFullScreenManager::SetFullScreen(bool Value) {
  if (FMainFormManager)
    FMainFormManager->Fullscreen(Value);
  else
    UtilsLogWarning(this, "SetFullScreen(%s) before a main-form manager was set: listeners only",
                    Value ? "True" : "False");
  // There is no early return, so listeners hear a repeat of an unchanged state too.
  FFullScreen = Value;
  for (const auto& listener : Listeners()) {
    if (Value)
      listener->EnterFullScreenMode();
    else
      listener->QuitFullScreenMode();
  }
}

void TKVXFullScreenManager::SetMainformManager(const TKVXPtr<IKVXMainFormManager>& Value) {
  if (FMainFormManager != Value) FMainFormManager = Value;
}

TKVXPtr<IKVXCommandLineExecutor> TKVXFullScreenManager::GetExecutor(const std::string& ACommand) {
  if (SameTextAscii(ACommand, "enter_fs"))
    return NewMethodCommandLineExecutor(this, &TKVXFullScreenManager::EnterFullScreenCommand);
  if (SameTextAscii(ACommand, "exit_fs"))
    return NewMethodCommandLineExecutor(this, &TKVXFullScreenManager::ExitFullScreenCommand);
  return nullptr;
}

void TKVXFullScreenManager::EnterFullScreenCommand(const TKVXCommandTokens& ATokens, std::string&) {
  // Word 0 is the command itself. For example, "enter_fs 10 20 800 600" enters at (10, 20) with
  // size 800x600. Fewer than five words pass zeros, and extra words are ignored.
  if (ATokens.size() >= 5)
    EnterFullScreenMode(StrToInt(ATokens[1]), StrToInt(ATokens[2]), StrToInt(ATokens[3]),
                        StrToInt(ATokens[4]));
  else
    EnterFullScreenMode(0, 0, 0, 0);
}

void TKVXFullScreenManager::ExitFullScreenCommand(const TKVXCommandTokens&, std::string&) {
  QuitFullScreenMode();
}

}  // namespace kvx
