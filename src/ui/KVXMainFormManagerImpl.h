#pragma once
// The main window manager, the form displayer and the UI modality manager. Main thread only.

#include <vector>

#include <QPointer>
#include <QWidget>

#include "ui/KVXMainFormManager.h"

class QScreen;

namespace kvx {

class TKVXMainFormManager : public TKVXInterfacedObject,
                            public virtual IKVXMainFormManager,
                            public virtual IKVXFullScreenListener {
 public:
  // With AForceFullScreen leaving full screen is refused. ADisplays nullptr asks Qt.
  explicit TKVXMainFormManager(bool AForceFullScreen, TKVXPtr<IKVXDisplays> ADisplays = nullptr);

  void Minimize(bool AEnable) override;
  void Fullscreen(bool AEnable) override;
  bool FullScreenEnabled() override;
  void Hide(bool AEnable) override;
  void Reduce(TKVXMainFormReduceState AState) override;
  TKVXMainFormReduceState GetReduceState() override { return FReduceState; }
  void StayOnTop(bool AEnable) override;
  void ToggleMinimize() override;
  void ToggleHide() override;

  void EnterFullScreenMode(int APosX, int APosY, int AWidth, int AHeight) override;
  void EnterFullScreenMode() override;
  void QuitFullScreenMode() override { Fullscreen(false); }

 private:
  TKVXRect WorkAreaOf(QWidget* AForm);
  // Keeps the bounds and state to come back to, then full screen on ATarget (nullptr: where the
  // window is).
  void GoFullScreen(QWidget* AForm, QScreen* ATarget);

  TKVXPtr<IKVXDisplays> FDisplays;
  QRect FFormBoundsBeforeFullScreen;
  Qt::WindowStates FFormStateBeforeFullScreen;
  QRect FFormBoundsBeforeReduce;
  bool FFormBorderStyleBeforeReduce = true;  // sizeable
  TKVXMainFormReduceState FReduceState = TKVXMainFormReduceState::rsNone;
  bool FForceFullScreen;
  // Windows Hide took away: the application's other windows, notifications (IKVXNoMinimize) left.
  std::vector<QPointer<QWidget>> FHiddenWindows;
};

class TKVXFormDisplayer : public TKVXInterfacedObject, public virtual IKVXFormDisplayer {
 public:
  explicit TKVXFormDisplayer(QWidget* AForm) : FForm(AForm) {}
  bool Visible() override { return FForm && FForm->isVisible(); }
  void Show() override;
  void Hide() override;

 private:
  QPointer<QWidget> FForm;  // not owned
};

class TKVXUIModalityManager : public TKVXInterfacedObject, public virtual IKVXUIModalityManager {
 public:
  TKVXUIModalities GetModalities() override { return FModalities; }
  void SetUIModality(const TKVXUIModalities& AModalities) override { FModalities = AModalities; }

 private:
  TKVXUIModalities FModalities{TKVXUIModality::uimVision};
};

// Ends the program through the application terminator when the session ends: the desktop
// session quits the application (aboutToQuit without the program asking for it). A log-off the
// user may still cancel (commitDataRequest) ends nothing. Installed once the Qt application
// exists.
void InstallSessionEndHook();
// The program quits the Qt main loop itself: that is no end of the session.
void NoteProgramQuit();

}  // namespace kvx
