/*
 * Builds and manages modal stages over the main window. The manager asks its factory for a modal
 * stage. That stage lays a styled panel over the window root, sizes a layout box inside it from
 * its position, and runs a separate stage controller in that box. The manager pairs the controller
 * with the deactivated caller. A pop that asks to leave reaches the manager's Update, which queues
 * CloseModal. Closing flushes the scenes, drops the pair and reactivates the caller. The manager
 * lives in a process-wide slot filled on first use.
 */
#include "ui/modal/KVXModalStageImpl.h"

#include <QCoreApplication>
#include <QEvent>

#include "foundation/containers/KVXProperties.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXAnimationRunner.h"
#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"
#include "ui/KVXStageViews.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {
namespace {

// Keeps the covering panel as large as the window root it covers.
class TFillParent : public QObject {
 public:
  // Parented to the covered widget's parent, so it is deleted with that parent. It watches the
  // parent's resizes and fits the target once when it is constructed.
  TFillParent(QWidget* ATarget, std::function<void()> AResized)
      : QObject(ATarget->parentWidget()), FResized(std::move(AResized)), FTarget(ATarget) {
    ATarget->parentWidget()->installEventFilter(this);
    Fit();
  }
  // Fills the parent's rect, then lets the stage resize its box. The geometry step is skipped once
  // the target has been deleted.
  void Fit() {
    if (FTarget) FTarget->setGeometry(FTarget->parentWidget()->rect());
    if (FResized) FResized();
  }
  std::function<void()> FResized;

 protected:
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize) Fit();
    // Returns false so the resize event still reaches the parent widget.
    return false;
  }

 private:
  QPointer<QWidget> FTarget;
};

// Process-wide slot. GetModalStageManager fills it lazily and ReleaseModalStageManager empties it,
// after which the next Get makes a fresh manager.
TKVXPtr<IKVXModalStageManager>& ManagerInstance() {
  static TKVXPtr<IKVXModalStageManager> instance;
  return instance;
}

}  // namespace

TKVXPtr<IKVXModalStagePosition> NewModalStagePosition(TKVXModalStageAlignment AAlign,
                                                      float AMaxWidth, float AMaxHeight,
                                                      float AMarginLeft, float AMarginTop,
                                                      float AMarginRight, float AMarginBottom) {
  return MakeKVX<TKVXModalStagePosition>(AAlign, AMaxWidth, AMaxHeight, AMarginLeft, AMarginTop,
                                         AMarginRight, AMarginBottom);
}

TKVXPtr<IKVXModalStagePosition> DefaultModalStagePosition() {
  return NewModalStagePosition(TKVXModalStageAlignment::Center, 800, 800, 8, 8, 8, 8);
}

TKVXPtr<IKVXModalStageManager> GetModalStageManager() {
  TKVXPtr<IKVXModalStageManager>& instance = ManagerInstance();
  if (!instance) instance = MakeKVX<TKVXModalStageManager>();
  return instance;
}

void ReleaseModalStageManager() { ManagerInstance() = nullptr; }

// --- the modal stage

TKVXFMXModalStage::TKVXFMXModalStage(const TKVXPtr<IKVXStageView>& AMainStageViewer,
                                     const TKVXPtr<IKVXStageController>& AMainStageController)
    : FWindowedFMXStageView(Supports<IKVXWindowedFmxStageView>(AMainStageViewer)),
      FGenericSceneFactoryAware(Supports<IKVXGenericSceneFactoryAware>(AMainStageController)),
      FPosition(DefaultModalStagePosition()) {
  KVX_ASSERT(FWindowedFMXStageView, "wfsv");
  KVX_ASSERT(FGenericSceneFactoryAware, "gsfa");
}

TKVXFMXModalStage::~TKVXFMXModalStage() {
  // The resize callback captures this stage, so it is cleared before anything else can fire it.
  // Then the watch and the panel are deleted, and the panel takes the box with it. The QPointers
  // read null for objects Qt has already deleted, so those deletes do nothing.
  if (auto* watch = dynamic_cast<TFillParent*>(FResizeWatch.data())) watch->FResized = nullptr;
  delete FResizeWatch.data();
  delete FBackground.data();
}

TKVXPtr<IKVXStageController> TKVXFMXModalStage::CreateSubStage(
    const TKVXPtr<IKVXModalStagePosition>& APosition) {
  QWidget* root = FWindowedFMXStageView->GetFmxRoot();
  // The panel covers the window root. The box is its child, so deleting the panel also removes the
  // box.
  FBackground = new TKVXStyledControl(root);
  FBackground->SetStyleLookup("background_popup_panelstyle");
  FSceneLayout = new TKVXLayout(FBackground);
  // Set before ApplyPosition reads it; a null position means the default one.
  FPosition = APosition ? APosition : DefaultModalStagePosition();
  // Starts without a callback because the sub-stage is not built yet, so at this point it only
  // fills the panel to the root.
  auto watch = new TFillParent(FBackground, nullptr);
  FResizeWatch = watch;
  ApplyPosition();
  // The sub-stage view renders into the box. Its controller gets its own scene stack and
  // transition queue, but uses the main stage's scene factory.
  FSubStageViewer = MakeKVX<TKVXFMXSubStageView>(FSceneLayout.data());
  auto subView = Supports<IKVXFmxStageView>(FSubStageViewer);
  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  auto transitioner =
      MakeKVX<TKVXSimpleSceneTransitioner>(MakeKVX<TKVXFmxSceneTransitionAnimator>(subView), queue);
  FSubStageController = MakeKVX<TKVXStageController>(
      FSubStageViewer, MakeKVX<TKVXSceneStack>(),
      FGenericSceneFactoryAware->GetGenericSceneFactory(), transitioner, true);
  // With everything built, the callback is attached and Fit runs again, so ApplySize sizes the box
  // against the panel's final size.
  watch->FResized = [this] { ApplySize(); };
  watch->Fit();
  FBackground->show();
  // Raised so the panel sits above the root's other children.
  FBackground->raise();
  return FSubStageController;
}

void TKVXFMXModalStage::SetPosition(const TKVXPtr<IKVXModalStagePosition>& Value) {
  // Before CreateSubStage there is no box, so ApplyPosition returns at once and only the stored
  // position changes.
  FPosition = Value ? Value : DefaultModalStagePosition();
  ApplyPosition();
}

void TKVXFMXModalStage::ApplyPosition() {
  if (!FSceneLayout) return;
  // Indexed by the enum's value; the order matches Client, Center, HorzCenter, VertCenter.
  static const TKVXAlign aligns[] = {TKVXAlign::Client, TKVXAlign::Center, TKVXAlign::HorzCenter,
                                     TKVXAlign::VertCenter};
  FSceneLayout->SetAlign(aligns[int(FPosition->GetAlign())]);
  FSceneLayout->SetMargins(TKVXBounds{FPosition->GetMarginLeft(), FPosition->GetMarginTop(),
                                      FPosition->GetMarginRight(), FPosition->GetMarginBottom()});
  ApplySize();
}

void TKVXFMXModalStage::ApplySize() {
  if (!FSceneLayout || !FBackground) return;
  // Each side takes the maximum, unless the panel is smaller, in which case it takes the panel
  // size less both margins. With the default position, a 600 x 1000 panel gives width 600 - 8 - 8
  // = 584 and height 800. A panel narrower than its margins yields 0, never a negative size.
  double width = FPosition->GetMaxWidth(), height = FPosition->GetMaxHeight();
  if (FBackground->width() < width)
    width = FBackground->width() - FPosition->GetMarginLeft() - FPosition->GetMarginRight();
  if (FBackground->height() < height)
    height = FBackground->height() - FPosition->GetMarginTop() - FPosition->GetMarginBottom();
  FSceneLayout->resize(std::max(0, int(width)), std::max(0, int(height)));
  // Lets the panel lay out the box with its new size and alignment.
  FBackground->Realign();
}

TKVXFMXModalStageFactory::TKVXFMXModalStageFactory(
    const TKVXPtr<IKVXStageView>& AMainStageViewer,
    const TKVXPtr<IKVXStageController>& AMainStageController) {
  KVX_ASSERT(AMainStageViewer, "msv");
  KVX_ASSERT(AMainStageController, "msc");
  // Only the controller is kept, and only weakly. The viewer is asserted here but is later taken
  // from the controller.
  FMainStageController = MakeWeakRef(AMainStageController);
}

TKVXPtr<IKVXModalStage> TKVXFMXModalStageFactory::CreateItem() {
  // Null once the main stage controller is gone, and then no modal stage is made.
  auto main = WeakRefGetAs<IKVXStageController>(FMainStageController);
  if (!main) return nullptr;
  return MakeKVX<TKVXFMXModalStage>(main->GetStageView(), main);
}

// --- the manager

void TKVXModalStageManager::SetItemFactory(const TKVXPtr<IKVXModalStageFactory>& AFactory) {
  KVX_ASSERT(AFactory, "if");
  FItemFactory = AFactory;
}

TKVXPtr<IKVXStageController> TKVXModalStageManager::ShowModalScene(
    const TKVXPtr<IKVXSceneController>& ACaller, const std::string& ASceneName,
    const TKVXPtr<IKVXInterface>& ASceneModel, const TKVXPtr<IKVXModalStagePosition>& APosition) {
  KVX_ASSERT(FItemFactory, "if");
  // Null when the factory cannot make a stage. In that case nothing is recorded and the caller
  // stays active.
  TKVXPtr<IKVXModalStage> modal = FItemFactory->CreateItem();
  if (!modal) return nullptr;
  TKVXPtr<IKVXStageController> stage = modal->CreateSubStage(APosition);
  // The manager observes the sub-stage, so a pop asking to leave reaches Update.
  stage->SetObserver(TKVXPtr<IKVXObserver>(this));
  // Recorded before the push so that CloseModal can find the pair if the push fails. The caller is
  // deactivated before its modal scene appears.
  FList.push_back(MakeKVX<TKVXModalStagePair>(ACaller, modal));
  if (ACaller) ACaller->Deactivate();
  if (!stage->PushScene(ASceneName, ASceneModel, false)) {
    // No such scene: no panel may stay over the window, the caller carries on.
    CloseModal(stage);
    return nullptr;
  }
  return stage;
}

TKVXPtr<IKVXModalStagePair> TKVXModalStageManager::Find(
    const TKVXPtr<IKVXStageController>& AStageController) {
  // Linear search by identity of the sub-stage controller; a null or unknown controller gives
  // null.
  if (!AStageController) return nullptr;
  for (const auto& pair : FList)
    if (pair->GetModalStage()->GetSubStageController() == AStageController) return pair;
  return nullptr;
}

void TKVXModalStageManager::CloseModal(const TKVXPtr<IKVXStageController>& Value) {
  TKVXPtr<IKVXModalStagePair> pair = Find(Value);
  // Unknown or already closed stages are ignored, so a second close does nothing.
  if (!pair) return;
  // Detached first, so nothing the flush reports comes back into Update.
  Value->SetObserver(nullptr);
  Value->FlushAllScenes();
  std::erase(FList, pair);
  // The caller is taken out before the pair is dropped, and it is reactivated only after the modal
  // stage has been released.
  TKVXPtr<IKVXSceneController> caller = pair->GetCaller();
  pair = nullptr;  // the modal stage goes, and with it the panel and the box
  if (caller) caller->Activate();
}

bool TKVXModalStageManager::IsModal(const TKVXPtr<IKVXStageController>& AStageController) {
  return bool(Find(AStageController));
}

TKVXPtr<IKVXModalStagePosition> TKVXModalStageManager::GetPosition(
    const TKVXPtr<IKVXStageController>& AStageController) {
  TKVXPtr<IKVXModalStagePair> pair = Find(AStageController);
  return pair ? pair->GetModalStage()->GetPosition() : nullptr;
}

void TKVXModalStageManager::SetPosition(const TKVXPtr<IKVXStageController>& AStageController,
                                        const TKVXPtr<IKVXModalStagePosition>& Value) {
  if (TKVXPtr<IKVXModalStagePair> pair = Find(AStageController))
    pair->GetModalStage()->SetPosition(Value);
}

void TKVXModalStageManager::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  auto bag = Supports<IKVXProperties>(AObservable);
  // Only notices carrying both keys are handled; the value of the leave key is never read.
  if (!bag || !bag->ContainsParam("SenderStageController") ||
      !bag->ContainsParam("AskToLeaveTheStage"))
    return;
  TKVXPtr<IKVXStageController> sender =
      VariantToStageController(bag->GetParam("SenderStageController"));
  // After the pop that asked has returned; dropped when the manager is gone by then.
  TKVXPtr<IKVXWeakRef> self = MakeWeakRef(this);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, sender] {
        if (auto manager = WeakRefGetAs<IKVXModalStageManager>(self)) manager->CloseModal(sender);
      },
      Qt::QueuedConnection);
}

}  // namespace kvx
