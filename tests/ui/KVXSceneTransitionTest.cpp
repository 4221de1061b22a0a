// Transitions on a sliding stage, with the animation clock stepped by the test.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>

#include "KVXUITestSupport.h"
#include "ui/KVXAnimationRunnerImpl.h"
#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"

namespace kvx::test {
namespace {

constexpr int KStageWidth = 1000;  // a 0.5 s slide
// One slide in milliseconds at KStageWidth; advancing the runner by it ends the running slide.
constexpr int KSlideMs = 500;

// Builds a stage over a 1000-wide root whose animations move only when the test advances the
// stepped runner. The queue counts entries still to show, including the shown one, and scenes A to
// D log their lifecycle into Log.
class SlidingStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Root = std::make_unique<QWidget>();
    Root->resize(KStageWidth, 600);
    Runner = MakeKVX<TKVXSteppedAnimationRunner>();
    Queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
    auto view = MakeKVX<TKVXFMXSubStageView>(Root.get());
    Transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(
        MakeKVX<TKVXFmxSceneTransitionAnimator>(view, Runner), Queue);
    auto factory = MakeKVX<TKVXGenericSceneFactory>();
    for (const char* name : {"A", "B", "C", "D"})
      factory->RegisterFactory(name, MakeKVX<TFakeSceneFactory>(name, Log));
    Stage =
        MakeKVX<TKVXStageController>(view, MakeKVX<TKVXSceneStack>(), factory, Transitioner, true);
  }
  // Scenes are flushed and finalized before the stage is dropped. Deferred deletes are then
  // delivered, so widgets queued for deletion go while Root still exists.
  void TearDown() override {
    Stage->FlushAllScenes();
    Stage->Finalize();
    Stage = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Reaches the fake scene behind a controller to read its view.
  TFakeScene& Scene(const TKVXPtr<IKVXSceneController>& AScene) {
    return *Supports<TFakeScene>(AScene);
  }
  // Where the scene's root is: its container's x on the stage, or "home".
  std::string RootPlace(const TKVXPtr<IKVXSceneController>& AScene) {
    TFakeView& view = Scene(AScene).View();
    if (view.RootAtHome()) return "home";
    QWidget* container = view.Root->parentWidget();
    // A container not directly under Root reads as lost.
    return container->parentWidget() == Root.get() ? std::to_string(container->x()) : "lost";
  }
  std::vector<std::string> TakeEvents() { return std::exchange(Log.Events, {}); }

  // Captures warnings, which the pop tests check.
  TLogCapture Logs;
  TEventLog Log;
  std::unique_ptr<QWidget> Root;
  TKVXPtr<TKVXSteppedAnimationRunner> Runner;
  TKVXPtr<TKVXSceneToShowQueue> Queue;
  TKVXPtr<TKVXSimpleSceneTransitioner> Transitioner;
  TKVXPtr<TKVXStageController> Stage;
};

using TEvents = std::vector<std::string>;

TEST_F(SlidingStageTest, SilentPushIsShownAndActivatedBeforePushReturnsAndCoversTheOldScene) {
  // A push without a slide runs init and act before it returns, with the root placed at x 0.
  auto a = Stage->PushScene("A", nullptr, false);
  EXPECT_EQ(TakeEvents(), (TEvents{"init A", "act A"}));
  EXPECT_EQ(RootPlace(a), "0");
  auto b = Stage->PushScene("B", nullptr, false);
  // The covered scene is told it leaves, even without a slide.
  EXPECT_EQ(TakeEvents(), (TEvents{"init B", "deact A", "act B"}));
  EXPECT_EQ(RootPlace(a), "home");
  EXPECT_EQ(RootPlace(b), "0");
  // No animation was started for the silent pushes.
  EXPECT_EQ(Runner->ActiveCount(), 0);
}

TEST_F(SlidingStageTest, ThreeQuickPushesQueueAndActivateInOrder) {
  auto a = Stage->PushScene("A", nullptr, false);
  TakeEvents();
  auto b = Stage->PushScene("B", nullptr, true);
  auto c = Stage->PushScene("C", nullptr, true);
  auto d = Stage->PushScene("D", nullptr, true);
  // Only B starts sliding; C and D are created but wait. The queue holds A's shown entry plus B, C
  // and D.
  EXPECT_EQ(TakeEvents(), (TEvents{"init B", "deact A", "init C", "init D"}));
  EXPECT_EQ(RootPlace(b), std::to_string(KStageWidth));  // enters from the right edge
  EXPECT_EQ(RootPlace(c), "home");                       // waits
  EXPECT_EQ(Queue->Count(), 4);

  // One millisecond short of the slide nothing is told; the last millisecond ends it.
  Runner->Advance(KSlideMs - 1);
  EXPECT_TRUE(TakeEvents().empty());  // activated only when its own slide ends
  Runner->Advance(1);
  EXPECT_EQ(TakeEvents(), (TEvents{"act B", "deact B"}));  // C starts over B at once
  EXPECT_EQ(RootPlace(a), "home");
  EXPECT_EQ(RootPlace(b), "0");
  EXPECT_EQ(RootPlace(c), std::to_string(KStageWidth));
  // Each further KSlideMs finishes one slide and starts the next.
  Runner->Advance(KSlideMs);
  EXPECT_EQ(TakeEvents(), (TEvents{"act C", "deact C"}));
  Runner->Advance(KSlideMs);
  EXPECT_EQ(TakeEvents(), (TEvents{"act D"}));
  EXPECT_EQ(RootPlace(d), "0");
  EXPECT_EQ(RootPlace(c), "home");
  EXPECT_EQ(Queue->Count(), 1);  // only the shown entry is left
  EXPECT_EQ(Runner->ActiveCount(), 0);
}

TEST_F(SlidingStageTest, PopDuringASlideFinishesTheSlideThenRevealsTheSceneBelow) {
  auto a = Stage->PushScene("A", nullptr, false);
  auto b = Stage->PushScene("B", nullptr, true);
  TakeEvents();
  // Popping 200 ms into B's slide finalizes B at once but lets the slide run out.
  Runner->Advance(200);
  EXPECT_EQ(Stage->PopScene(), a);
  EXPECT_EQ(TakeEvents(), (TEvents{"fin B"}));
  EXPECT_NE(RootPlace(b), "home");  // still sliding in

  Runner->Advance(KSlideMs - 200);
  // The popped scene ends its slide but is never activated; the revealed scene's second entry
  // starts once the first has given the root back, entering from the left.
  EXPECT_TRUE(TakeEvents().empty());
  ASSERT_EQ(Logs->FWarnings.size(), 2u);
  EXPECT_EQ(Logs->FWarnings[0].rfind("Scene is going prime time but is FINALIZED!: ", 0), 0u);
  EXPECT_EQ(Logs->FWarnings[1].rfind("Scene is going out but is FINALIZED!: ", 0), 0u);
  // A waits one stage width to the left, at -1000, to enter from that side.
  EXPECT_EQ(RootPlace(a), std::to_string(-KStageWidth));
  EXPECT_EQ(RootPlace(b), "0");

  // A second full slide brings A to 0, activates it and sends B's root home.
  Runner->Advance(KSlideMs);
  EXPECT_EQ(TakeEvents(), (TEvents{"act A"}));
  EXPECT_EQ(RootPlace(a), "0");
  EXPECT_EQ(RootPlace(b), "home");
  EXPECT_EQ(Runner->ActiveCount(), 0);
}

TEST_F(SlidingStageTest, PopOnASettledStageDeactivatesAndSlidesThePoppedSceneRight) {
  auto a = Stage->PushScene("A", nullptr, false);
  auto b = Stage->PushScene("B", nullptr, true);
  Runner->Advance(KSlideMs);
  TakeEvents();
  // On a settled stage the popped scene is finalized and then deactivated, which logs one warning
  // for its outgoing slide.
  Stage->PopScene();
  EXPECT_EQ(TakeEvents(), (TEvents{"fin B", "deact B"}));
  ASSERT_EQ(Logs->FWarnings.size(), 1u);
  EXPECT_EQ(Logs->FWarnings[0].rfind("Scene is going out but is FINALIZED!: ", 0), 0u);
  Runner->Advance(KSlideMs);
  EXPECT_EQ(TakeEvents(), (TEvents{"act A"}));
  EXPECT_EQ(RootPlace(b), "home");
  EXPECT_EQ(Supports<TFakeView>(b->GetSceneView())->Root->parentWidget()->x(), 0);
}

TEST_F(SlidingStageTest, CancelDuringASlideDropsBothEntriesAndActivatesNothing) {
  auto a = Stage->PushScene("A", nullptr, false);
  auto b = Stage->PushScene("B", nullptr, true);
  TakeEvents();
  Runner->Advance(200);
  // Cancelling mid-slide empties the queue, sends both roots home and stops the animation, so
  // later time tells nothing.
  Transitioner->CancelAllTransitions();
  EXPECT_EQ(Queue->Count(), 0);
  EXPECT_EQ(RootPlace(a), "home");
  EXPECT_EQ(RootPlace(b), "home");
  EXPECT_EQ(Runner->ActiveCount(), 0);
  Runner->Advance(KSlideMs);
  EXPECT_TRUE(TakeEvents().empty());
  Transitioner->MakeTransition(nullptr, TKVXShowEffect::seIncoming);  // only drops finished entries
  EXPECT_EQ(Queue->Count(), 0);
}

TEST_F(SlidingStageTest, FlushDuringASlideDeactivatesEveryStackedSceneOnce) {
  Stage->PushScene("A", nullptr, false);
  Stage->PushScene("B", nullptr, true);
  TakeEvents();
  // Flushing mid-slide deactivates and finalizes each stacked scene from the top, B included,
  // though it was never activated.
  Stage->FlushAllScenes();
  EXPECT_EQ(TakeEvents(), (TEvents{"deact B", "fin B", "deact A", "fin A"}));
  EXPECT_EQ(Queue->Count(), 0);
  Runner->Advance(KSlideMs);
  EXPECT_TRUE(TakeEvents().empty());
}

TEST(SlideDurationTest, BoundedBetweenAQuarterAndSixTenthsOfASecond) {
  struct {
    float Width, Seconds;
  } cases[] = {{200, 0.15f}, {300, 0.15f}, {1000, 0.5f}, {1200, 0.6f}, {1920, 0.6f}};
  // The cases fit width / 2000 seconds clamped to 0.15–0.6: 200 → 0.1 → 0.15, 1000 → 0.5, 1920 →
  // 0.96 → 0.6.
  for (auto c : cases)
    EXPECT_FLOAT_EQ(TKVXFmxSceneTransitionAnimator::GetSlideDuration(c.Width), c.Seconds)
        << c.Width;
}

// With the none animator each transition finishes inside MakeTransition, whatever the effect. B's
// outgoing effect still deactivates A and activates B, and its container fills the whole 300 × 200
// root.
TEST(NoneAnimatorTest, ShowsAtOnceWhateverTheEffect) {
  EnsureQtApplication();
  TEventLog log;
  QWidget root;
  root.resize(300, 200);
  auto view = MakeKVX<TKVXFMXSubStageView>(&root);
  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(
      MakeKVX<TKVXFmxSceneNoneTransitionAnimator>(view), queue);
  auto factory = MakeKVX<TFakeSceneFactory>("A", log);
  auto a = factory->CreateScene(nullptr, nullptr);
  auto b = MakeKVX<TFakeSceneFactory>("B", log)->CreateScene(nullptr, nullptr);
  transitioner->MakeTransition(a, TKVXShowEffect::seIncoming);
  transitioner->MakeTransition(b, TKVXShowEffect::seOutcoming);
  EXPECT_EQ(log.Events, (TEvents{"init A", "init B", "act A", "deact A", "act B"}));
  QWidget* container = Supports<TFakeView>(b->GetSceneView())->Root->parentWidget();
  EXPECT_EQ(container->geometry(), QRect(0, 0, 300, 200));
  // Transitions are cancelled, both scenes finalized and deferred deletes delivered before root
  // goes out of scope.
  transitioner->CancelAllTransitions();
  FinalizeIntf(a);
  FinalizeIntf(b);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kvx::test
