#pragma once
// The connection host's view: background and theme logo on one side, the content panel with the
// sub-stage, the connection logo, the settings and back buttons on the other. Main thread only.

#include <string>

#include <QPixmap>
#include <QWidget>

#include "foundation/object/KVXObserverIntf.h"
#include "foundation/object/KVXWeakRef.h"
#include "scenes/connectionhost/KVXConnectionHostScene.h"
#include "ui/InterfacedFrame.h"
#include "ui/style/KVXStyleObjects.h"
#include "ui/style/KVXThemeChanger.h"

namespace kvx {

class TKVXButton;
class TKVXPanel;
class TKVXRectangle;

// A picture drawn fitted into the control, keeping its aspect.
class TKVXHostLogoImage : public TKVXControl {
 public:
  using TKVXControl::TKVXControl;
  // False (and the picture emptied) when the file cannot be read as a picture.
  bool LoadFromFile(const std::string& AFile);
  bool HasPicture() const { return !FPicture.isNull(); }

 protected:
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  QPixmap FPicture;
};

class TKVXConnectionHostFmxSceneView : public TFinalizableInterfacedFrame,
                                       public virtual IKVXThemeChangerListener,
                                       public virtual IKVXObserver,
                                       public virtual IKVXConnectionHostView,
                                       public virtual IKVXFmxSceneView {
 public:
  TKVXConnectionHostFmxSceneView();
  ~TKVXConnectionHostFmxSceneView() override;

  QWidget* GetFmxScene() override { return FMXScene; }
  TKVXPtr<IKVXFmxStageView> GetFMXSubStageView() override { return FFMXSubStageView; }
  void StageSceneChanged(bool IsBackEnabled) override;
  void SetBackSceneName(const std::string& AName, bool ADisplayBackButton) override;
  void SetController(const TKVXPtr<IKVXConnectionHostController>& AController) override;
  void ThemeChanged(const TKVXPtr<IKVXInterface>& ASender) override { ReloadThemeLogo(); }
  // The interface language changed.
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override { UpdateBackAndSettingsHints(); }
  void Finalize() override;

  // Lays the two sides out for a background of AWidth x AHeight.
  void BackgroundResize(double AWidth, double AHeight);
  void ReloadThemeLogo();

  // The form's controls, by their names.
  TKVXRectangle* FMXScene;
  TKVXPanel* Background;
  TKVXLayout* BackgroundLayout;
  TKVXPanel* Panel1;
  TKVXHostLogoImage* LogoImg1;
  TKVXLayout* ContentLayout;
  TKVXPanel* ContentBackground;
  TKVXLayout* SceneLayout;
  TKVXLayout* LogoLayout;
  TKVXHostLogoImage* LogoImg2;
  TKVXButton* settingsButton;
  TKVXButton* BackButton;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void UpdateBackAndSettingsHints();
  TKVXPtr<IKVXConnectionHostController> Controller();
  void StopListening();

  TKVXPtr<IKVXFmxStageView> FFMXSubStageView;
  TKVXPtr<IKVXWeakRef> FConnectionHostController;
  std::string FLastLogoPath;
  std::string FBackSceneName;
  bool FDisplayBackButton = true;
  TKVXPtr<IKVXThemeChanger> FThemeChanger;
  bool FListening = false;
};

}  // namespace kvx
