/*
 * Lays out the connection host's page: a theme logo side on the left and, on the right, a content
 * panel holding the sub-stage area, a back button and a settings button. An event filter on the
 * background recomputes the split on each resize. The controller drives visibility and enabling
 * through SetBackSceneName and StageSceneChanged, and button clicks reach the controller through a
 * weak reference. The view also listens for language and theme changes, and StopListening and
 * Finalize undo those registrations.
 */
#include "scenes/connectionhost/KVXConnectionHostFmxSceneViewImpl.h"

#include <algorithm>
#include <filesystem>

#include <QEvent>
#include <QPainter>

#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXStrUtils.h"
#include "ui/KVXSubStage.h"
#include "ui/kit/KVXUILangChangeNotifier.h"
#include "ui/style/KVXStyledControl.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx {

namespace {

// Below this the logo side is too narrow to show anything.
constexpr double KMinLogoSideWidth = 151.6;
// With these values, a background 1000 wide gives a logo side of 242 and a content side of 758. A
// width of 900 gives no logo side and all 900 to content, and 1600 splits into 800 and 800.
constexpr double KContentMinWidth = 758;
constexpr double KWideBackground = 1516;
constexpr double KContentMargin = 20;
constexpr double KButtonMargin = 16;
constexpr double KLogoLayoutHeight = 76;

// The error_code overload reports failure instead of throwing, so a missing or unreadable path
// just gives false; an empty path is rejected first.
bool HostFileExists(const std::string& AFile) {
  std::error_code error;
  return !AFile.empty() && std::filesystem::is_regular_file(AFile, error);
}

// The back button's hint names the scene it leads back to.
const char* BackHintOf(const std::string& ABackSceneName) {
  if (ABackSceneName == "serverSelectionScene") return "RSSelectAServer";
  if (ABackSceneName == "connectSwitchScene") return "RSWelcomeToVarnel";
  if (ABackSceneName == "authenticateScene" || ABackSceneName == "authSelectionScene")
    return "RSConnectToVarnel";
  if (ABackSceneName == "signupScene") return "RSCreateAnAccount";
  return nullptr;
}

void PlaceControl(QWidget* AControl, double AX, double AY, double AWidth, double AHeight) {
  // Positions are truncated to int, and negative sizes become 0, as happens when the background is
  // narrower than its margins.
  AControl->setGeometry(int(AX), int(AY), std::max(0, int(AWidth)), std::max(0, int(AHeight)));
}

}  // namespace

bool TKVXHostLogoImage::LoadFromFile(const std::string& AFile) {
  FPicture = QPixmap(QString::fromStdString(AFile));
  update();
  // False when the file could not be read as an image; the old picture is replaced either way.
  return !FPicture.isNull();
}

void TKVXHostLogoImage::paintEvent(QPaintEvent*) {
  if (FPicture.isNull() || width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  // Scaled to fit inside the widget while keeping its proportions, then centred on both axes.
  const QPixmap scaled = FPicture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

TKVXConnectionHostFmxSceneView::TKVXConnectionHostFmxSceneView() {
  FMXScene = new TKVXRectangle(this);
  Background = new TKVXPanel(FMXScene);
  Background->setObjectName("Background");
  Background->SetStyleLookup("logo_gradient_panelstyle");
  BackgroundLayout = new TKVXLayout(Background);
  Panel1 = new TKVXPanel(BackgroundLayout);
  Panel1->SetStyleLookup("varnel_backgoundStyle");
  Panel1->SetAlign(TKVXAlign::Client);
  LogoImg1 = new TKVXHostLogoImage(BackgroundLayout);
  ContentLayout = new TKVXLayout(Background);
  ContentBackground = new TKVXPanel(ContentLayout);
  ContentBackground->SetStyleLookup("scene_new_backgroundstyle");
  ContentBackground->SetAlign(TKVXAlign::Client);
  LogoLayout = new TKVXLayout(ContentBackground);
  LogoLayout->SetAlign(TKVXAlign::Top);
  LogoImg2 = new TKVXHostLogoImage(LogoLayout);
  LogoImg2->SetAlign(TKVXAlign::Client);
  SceneLayout = new TKVXLayout(ContentBackground);
  SceneLayout->SetAlign(TKVXAlign::Client);
  settingsButton = new TKVXButton(ContentBackground);
  settingsButton->setObjectName("settingsButton");
  settingsButton->SetStyleLookup("glyph_stroke_light_buttonstyle");
  settingsButton->resize(40, 40);
  BackButton = new TKVXButton(ContentBackground);
  BackButton->setObjectName("BackButton");
  BackButton->SetStyleLookup("back_light_buttonstyle");
  BackButton->resize(40, 40);

  // The sub-stage's view lives in SceneLayout, the client area of the content panel below the
  // top-aligned logo band.
  FFMXSubStageView = NewFMXSubStageView(SceneLayout);

  // Each time the style is applied, the gear glyph is set again and the hints are refreshed.
  settingsButton->OnApplyStyleLookup = [this](QObject*) {
    KVXStylesHelper()->SetPath(settingsButton, "Glyph", "settings_gear_pathstyle", nullptr);
    UpdateBackAndSettingsHints();
  };
  settingsButton->OnClick = [this](QObject*) {
    if (auto controller = Controller()) controller->OpenSettings();
  };
  BackButton->OnClick = [this](QObject*) {
    if (auto controller = Controller()) controller->Back();
  };
  Background->installEventFilter(this);

  // The hints follow the interface language.
  GetUILangChangeNotifier().RegisterObserver(static_cast<IKVXObserver*>(this));
  // Lets StopListening unregister only once, whichever of the destructor and Finalize calls it
  // first.
  FListening = true;
  // With the last path cleared, ReloadThemeLogo loads any non-empty logo path on this first call.
  FLastLogoPath.clear();
  ReloadThemeLogo();
  const std::string connectionLogo = GetConnectionLogoFile();
  if (HostFileExists(connectionLogo))
    LogoImg2->LoadFromFile(connectionLogo);
  else
    UtilsLogDebug(this, "The file %s does not exist", connectionLogo);
  FThemeChanger = KVXStylesHelper()->ThemeChanger();
  if (FThemeChanger) FThemeChanger->AddListener(TKVXPtr<IKVXThemeChangerListener>(this));
  UpdateBackAndSettingsHints();
}

TKVXConnectionHostFmxSceneView::~TKVXConnectionHostFmxSceneView() { StopListening(); }

void TKVXConnectionHostFmxSceneView::StopListening() {
  if (!FListening) return;
  FListening = false;
  GetUILangChangeNotifier().UnregisterObserver(static_cast<IKVXObserver*>(this));
}

void TKVXConnectionHostFmxSceneView::Finalize() {
  TFinalizableInterfacedFrame::Finalize();
  StopListening();
  if (FThemeChanger) {
    FThemeChanger->RemoveListener(TKVXPtr<IKVXThemeChangerListener>(this));
    FThemeChanger = nullptr;
  }
}

void TKVXConnectionHostFmxSceneView::SetController(
    const TKVXPtr<IKVXConnectionHostController>& AController) {
  KVX_ASSERT(AController, "mc");
  // Held weakly, so the view never keeps its controller alive; every use goes through
  // Controller(), which may return null.
  FConnectionHostController = MakeWeakRef(AController);
}

TKVXPtr<IKVXConnectionHostController> TKVXConnectionHostFmxSceneView::Controller() {
  return WeakRefGetAs<IKVXConnectionHostController>(FConnectionHostController);
}

void TKVXConnectionHostFmxSceneView::ReloadThemeLogo() {
  const std::string logo = LogoFile();
  // The comparison ignores ASCII case, so the same path in different case does not reload the
  // image.
  if (SameTextAscii(logo, FLastLogoPath)) return;
  FLastLogoPath = logo;
  if (HostFileExists(logo)) LogoImg1->LoadFromFile(logo);
}

void TKVXConnectionHostFmxSceneView::SetBackSceneName(const std::string& AName,
                                                      bool ADisplayBackButton) {
  FBackSceneName = AName;
  FDisplayBackButton = ADisplayBackButton;
  auto controller = Controller();
  // Without a controller, the button follows ADisplayBackButton alone.
  BackButton->setVisible(ADisplayBackButton && (!controller || controller->shouldBackBeVisible()));
  UpdateBackAndSettingsHints();
}

void TKVXConnectionHostFmxSceneView::StageSceneChanged(bool IsBackEnabled) {
  ReloadThemeLogo();
  BackButton->setEnabled(IsBackEnabled);
  auto controller = Controller();
  if (!controller) return;
  LogoLayout->setVisible(controller->shouldLogoBeVisible());
  settingsButton->setVisible(controller->shouldSettingsBeVisible());
  // The server selection hides back whatever the host's rules allow.
  BackButton->setVisible(FDisplayBackButton && controller->shouldBackBeVisible());
}

void TKVXConnectionHostFmxSceneView::UpdateBackAndSettingsHints() {
  const char* backHint = BackHintOf(FBackSceneName);
  BackButton->setToolTip(backHint ? QString::fromStdString(GetRSText(backHint)) : QString());
  settingsButton->setToolTip(QString::fromStdString(GetRSText("RSSettings")));
}

void TKVXConnectionHostFmxSceneView::BackgroundResize(double AWidth, double AHeight) {
  // Content keeps its minimum width and the logo side takes the rest, unless the background is
  // wide enough to split in half or too narrow for a useful logo side.
  double content = KContentMinWidth, logo = AWidth - KContentMinWidth;
  if (AWidth >= KWideBackground) {
    content = AWidth / 2;
    logo = AWidth - content;
  } else if (logo < KMinLogoSideWidth) {
    logo = 0;
    content = AWidth;
  }
  PlaceControl(BackgroundLayout, 0, 0, logo, AHeight);
  PlaceControl(LogoImg1, 0, 0, logo, AHeight);
  LogoImg2->hide();
  LogoLayout->SetHeight(KLogoLayoutHeight);
  PlaceControl(ContentLayout, logo + KContentMargin, KContentMargin, content - 2 * KContentMargin,
               AHeight - 2 * KContentMargin);
  // The content panel fills the content side; a hidden form gets its resize events late.
  ContentLayout->Realign();
  const double panelWidth = content - 2 * KContentMargin;
  BackButton->move(int(KButtonMargin), int(KButtonMargin));
  // Settings sit at the right edge of the content panel. At a width of 1000 the panel is 718 wide,
  // and with the 40-pixel button width set above it goes to x = 718 - 16 - 40 = 662.
  settingsButton->move(int(panelWidth - KButtonMargin - settingsButton->width()),
                       int(KButtonMargin));
  // Raised in this order so that both buttons end up above the content layout.
  ContentLayout->raise();
  BackButton->raise();
  settingsButton->raise();
}

bool TKVXConnectionHostFmxSceneView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Background && AEvent->type() == QEvent::Resize)
    BackgroundResize(Background->width(), Background->height());
  // The base class's filter still sees every event, including the resizes handled here.
  return TFinalizableInterfacedFrame::eventFilter(AWatched, AEvent);
}

}  // namespace kvx
