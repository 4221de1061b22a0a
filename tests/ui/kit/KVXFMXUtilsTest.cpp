// The search by style name, property animations on a stepped clock, and the queue that holds
// them back while a meeting connection is under way.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "KVXStyleTestSupport.h"
#include "foundation/di/KVXApplicationContext.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "ui/KVXAnimationRunnerImpl.h"
#include "ui/KVXQtMainLoop.h"
#include "ui/kit/KVXFMXUtilsImpl.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx::test {
namespace {

// Creates a control owned by AParent as its Qt child. The style name and the Qt object name are
// set separately, which lets the tests check that FindByName matches the style name only.
TKVXControl* Named(QWidget* AParent, const char* AStyleName, const char* AComponentName = "") {
  auto* control = new TKVXControl(AParent);
  control->SetStyleName(AStyleName);
  control->setObjectName(AComponentName);
  return control;
}

TEST(FMXUtilsTest, FindByNameMatchesStyleNamesExactlyDepthFirst) {
  EnsureQtApplication();
  TActiveStyle style(R"(
object layout
  StyleName = 'probe_buttonstyle'
  object text
    StyleName = 'caption'
  end
end)");
  TKVXControl root;
  root.SetStyleName("root");
  // decoy's object name is "target" but its style name is "other", so the search must pass over it
  // and go on into its subtree.
  TKVXControl* decoy = Named(&root, "other", "target");
  TKVXControl* deep = Named(Named(decoy, "middle"), "target");
  TKVXControl* later = Named(&root, "target");
  auto* button = new TKVXButton(&root);
  button->SetStyleLookup("probe_buttonstyle");
  button->ApplyStyleLookup();

  auto utils = MakeKVX<TBaseFMXUtils>();
  EXPECT_EQ(utils->FindByName(&root, "root"), &root);
  EXPECT_EQ(utils->FindByName(&root, "target"), deep);  // pre-order: before the later sibling
  // The search includes the starting control itself.
  EXPECT_EQ(utils->FindByName(later, "target"), later);
  // The style name comparison is case-sensitive.
  EXPECT_EQ(utils->FindByName(&root, "Target"), nullptr);
  EXPECT_EQ(utils->FindByName(&root, "absent"), nullptr);
  // A null root yields null.
  EXPECT_EQ(utils->FindByName(nullptr, "root"), nullptr);
  // A styled control's applied style is among its children.
  QObject* caption = utils->FindByName(&root, "caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption, button->FindStyleResource("caption"));
}

TEST(FMXUtilsTest, FreeFunctionsFollowTheGlobalReference) {
  EnsureQtApplication();
  // The global reference is saved and put back at the end, so later tests see the same global.
  const TKVXPtr<IKVXFMXUtils> previous = GetFMXUtils();
  TKVXControl root;
  TKVXControl* child = Named(&root, "child");
  SetFMXUtils(nullptr);
  // With the global reference null, the free find returns null and the free animate call returns
  // without effect.
  EXPECT_EQ(FMXUtilsFindByName(&root, "child"), nullptr);
  FMXUtilsAnimateFloat(child, "Width", 50, 0.1f, TKVXAnimationType::atIn,
                       TKVXInterpolationType::itLinear, false);
  // InitFMXUtils installs the base utilities: they find by name, but their animate does nothing,
  // as the empty list of animations below shows.
  InitFMXUtils();
  EXPECT_EQ(FMXUtilsFindByName(&root, "child"), child);
  FMXUtilsAnimateFloat(child, "Width", 50, 0.1f, TKVXAnimationType::atIn,
                       TKVXInterpolationType::itLinear, false);  // the base: nothing
  EXPECT_TRUE(child->findChildren<TKVXFloatAnimation*>().isEmpty());
  SetFMXUtils(previous);
}

TEST(FMXUtilsTest, AnimationTypeAndInterpolationMapToEasingCurves) {
  using enum TKVXAnimationType;
  using enum TKVXInterpolationType;
  struct TCase {
    TKVXAnimationType Type;
    TKVXInterpolationType Interpolation;
    QEasingCurve::Type Curve;
  };
  // The last two are outside the enums: they fall back to linear.
  for (const TCase& c : {TCase{atOut, itLinear, QEasingCurve::Linear},
                         TCase{atIn, itQuadratic, QEasingCurve::InQuad},
                         TCase{atOut, itSinusoidal, QEasingCurve::OutSine},
                         TCase{atInOut, itExponential, QEasingCurve::InOutExpo},
                         TCase{atIn, itBack, QEasingCurve::InBack},
                         TCase{atInOut, itBounce, QEasingCurve::InOutBounce},
                         TCase{atIn, TKVXInterpolationType(11), QEasingCurve::Linear},
                         TCase{TKVXAnimationType(3), itCubic, QEasingCurve::Linear}})
    EXPECT_EQ(EasingCurveOf(c.Type, c.Interpolation), c.Curve)
        << static_cast<int>(c.Type) << "/" << static_cast<int>(c.Interpolation);
}

// Animations run on a stepped runner, so they move only when the test calls Advance with a number
// of milliseconds. The utilities built on that runner are installed as the global reference, and
// the previous global is restored in TearDown. Target is 80 by 50 at the origin of a 600 by 400
// parent.
class FMXAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Previous = GetFMXUtils();
    Runner = MakeKVX<TKVXSteppedAnimationRunner>();
    Utils = MakeKVX<TKVXFMXUtils>(Runner);
    SetFMXUtils(Utils);
    GrandParent = std::make_unique<QWidget>();
    GrandParent->resize(600, 400);
    Parent = new TKVXControl(GrandParent.get());
    Parent->setGeometry(0, 0, 600, 400);
    Target = new TKVXControl(Parent);
    Target->setGeometry(0, 0, 80, 50);
  }
  void TearDown() override { SetFMXUtils(Previous); }

  // The utilities create their animations as Qt children of the animated control, so counting
  // those children counts the animations.
  int AnimationCount() { return int(Target->findChildren<TKVXFloatAnimation*>().size()); }

  // Captures the log for the fixture's lifetime, so tests can count warnings.
  TLogCapture Logs;
  TKVXPtr<IKVXFMXUtils> Previous;
  TKVXPtr<TKVXSteppedAnimationRunner> Runner;
  TKVXPtr<TKVXFMXUtils> Utils;
  std::unique_ptr<QWidget> GrandParent;
  TKVXControl* Parent;
  TKVXControl* Target;
};

TEST_F(FMXAnimationTest, EachPropertyPathMovesItsWidgetToTheStopValue) {
  struct TCase {
    const char* Path;
    float Stop;
    double Half;
    std::function<double()> Read;
  };
  // Each case runs for 0.2 s, so 100 ms is half the run. For example, Width goes from 80 to 180
  // and reads 130 at the half, and Opacity goes from 1 to 0 and reads 0.5. The tolerance of 0.51
  // allows for integer widget geometry. Path names match without regard to case, as "position.y"
  // shows.
  for (const TCase& c : {TCase{"Position.X", 100, 50, [&] { return double(Target->x()); }},
                         TCase{"position.y", 60, 30, [&] { return double(Target->y()); }},
                         TCase{"Width", 180, 130, [&] { return double(Target->width()); }},
                         TCase{"Height", 150, 100, [&] { return double(Target->height()); }},
                         TCase{"Opacity", 0, 0.5, [&] { return Target->Opacity(); }}}) {
    Utils->KVXAnimateFloat(Target, c.Path, c.Stop, 0.2f, TKVXAnimationType::atIn,
                           TKVXInterpolationType::itLinear, false);
    Runner->Advance(100);
    EXPECT_NEAR(c.Read(), c.Half, 0.51) << c.Path;
    Runner->Advance(100);
    EXPECT_NEAR(c.Read(), c.Stop, 0.01) << c.Path;
  }
  EXPECT_EQ(Runner->ActiveCount(), 0);
  // One animation is left per property, five in all, and every one of them has finished.
  EXPECT_EQ(AnimationCount(), 5);
  EXPECT_TRUE(Logs->FWarnings.empty());
}

TEST_F(FMXAnimationTest, ASecondCallReusesTheAnimationFromTheValueReached) {
  Utils->KVXAnimateFloat(Target, "Position.X", 200, 0.2f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, false);
  Runner->Advance(100);
  EXPECT_EQ(Target->x(), 100);
  // The same property in a different case, "POSITION.X", reuses the existing animation rather than
  // adding a second one.
  Utils->KVXAnimateFloat(Target, "POSITION.X", 0, 0.4f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, false);
  EXPECT_EQ(AnimationCount(), 1);
  EXPECT_EQ(Target->x(), 100);  // no jump when the animation is set up again
  Runner->Advance(200);
  // The new run starts from the value reached, 100. After 200 of its 400 ms it is halfway to 0,
  // which is 50.
  EXPECT_EQ(Target->x(), 50);  // halfway from 100 to 0
  Runner->Advance(200);
  EXPECT_EQ(Target->x(), 0);
  EXPECT_EQ(Runner->ActiveCount(), 0);
}

TEST_F(FMXAnimationTest, LoopingAnimationsGoOnAndUnknownPathsOnlyWarn) {
  Utils->KVXAnimateFloat(Target, "Position.X", 100, 0.1f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, true);
  Runner->Advance(150);
  // A looping animation of 100 ms restarts from 0. At 150 ms it is halfway through its second
  // round, which is 50, and it stays active.
  EXPECT_EQ(Target->x(), 50);  // half of the second round
  EXPECT_EQ(Runner->ActiveCount(), 1);

  Utils->KVXAnimateFloat(Target, "RotationAngle", 90, 0.1f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, false);
  QObject plain;
  Utils->KVXAnimateFloat(&plain, "Width", 90, 0.1f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, false);
  Utils->KVXAnimateFloat(nullptr, "Width", 90, 0.1f, TKVXAnimationType::atIn,
                         TKVXInterpolationType::itLinear, false);
  EXPECT_EQ(AnimationCount(), 1);
  EXPECT_TRUE(plain.children().isEmpty());
  // An unknown property, a QObject that is not a widget, and a null target each log one warning
  // and create no animation, three warnings in all.
  EXPECT_EQ(Logs->FWarnings.size(), 3u);
}

// A recording receiver of the bus.
class TChannelLog : public TKVXInterfacedObject, public virtual IKVXBusReceiver {
 public:
  // Records only the channel names, in the order they arrive.
  void BusMessageReceived(const TKVXPtr<IKVXInterface>&, const std::string& AChannel) override {
    Channels.push_back(AChannel);
  }
  std::vector<std::string> Channels;
};

class AnimationQueueTest : public FMXAnimationTest {
 protected:
  // The bus is registered under "InternalAppBus" before the queue is built, because construction
  // fails without it. A Qt main loop is installed so that "Ended" reaches the queue through the
  // posted events.
  void SetUp() override {
    FMXAnimationTest::SetUp();
    SetGlobalMainLoop(MakeKVX<TKVXQtMainLoop>());
    Context->AddContextObject("InternalAppBus", Bus);
    Bus->Subscribe(Heard, KMeetingConnectionAnimationStartedChannel, false);
    Queue = MakeKVX<TKVXAnimationQueue>(Context);
  }
  void TearDown() override {
    // The queue is finalized while the bus and the main loop it uses are still in place.
    Queue->Finalize();
    Bus->UnSubscribe(Heard);
    SetGlobalMainLoop(nullptr);
    FMXAnimationTest::TearDown();
  }
  // "Ended" is delivered on the main thread.
  void Send(const char* AChannel) {
    Bus->Send(AChannel, nullptr);
    // Runs the work posted to the main thread now, so the test can check its effects right after
    // sending.
    QCoreApplication::sendPostedEvents();
  }
  void Enqueue(QObject* ATarget, const char* APath, float AValue) {
    // Every queued animation lasts 0.2 s, uses atOut with quadratic interpolation and does not
    // loop.
    Queue->EnqueueAnimation(ATarget, APath, AValue, 0.2f, TKVXAnimationType::atOut,
                            TKVXInterpolationType::itQuadratic, false);
  }

  TKVXPtr<IKVXApplicationContext> Context = NewApplicationContext();
  TKVXPtr<IKVXBus> Bus = NewBus();
  TKVXPtr<TChannelLog> Heard = MakeKVX<TChannelLog>();
  TKVXPtr<TKVXAnimationQueue> Queue;
};

TEST_F(AnimationQueueTest, HorizontalMovesArePlacedAtOnceAndRunOnEnded) {
  Enqueue(Target, "Position.X", 100);
  // Before any "Ended" the queue holds animations back. A horizontal move places the target at its
  // stop value at once and queues the animation.
  EXPECT_EQ(Target->x(), 100);
  EXPECT_EQ(Queue->QueuedCount(), 1u);
  EXPECT_EQ(Runner->ActiveCount(), 0);
  Send(KMeetingConnectionEndedChannel);
  EXPECT_EQ(Queue->QueuedCount(), 0u);
  // "Ended" empties the queue into the runner and announces this on the AnimationStarted channel.
  EXPECT_EQ(Runner->ActiveCount(), 1);
  Runner->Advance(100);
  EXPECT_EQ(Target->x(), 100);  // from 100 to 100: no visible move
  EXPECT_EQ(Heard->Channels, std::vector<std::string>{KMeetingConnectionAnimationStartedChannel});
}

TEST_F(AnimationQueueTest, VerticalMovesStartBeyondTheNearerEdgeOfTheGrandparent) {
  struct TCase {
    float Stop;
    int Placed;
  };
  // Target is 50 high and the grandparent 400. A stop of 300, in the lower half, starts below the
  // grandparent at 450. Stops of 100, and 200 which is exactly the middle, start above it at -100,
  // so a tie goes to the top edge.
  for (const TCase& c : {TCase{300, 450}, TCase{100, -100}, TCase{200, -100}}) {
    // Each round first sends "Started", so the queue holds animations back again.
    Send(KMeetingConnectionStartedChannel);
    Target->move(0, 0);
    Enqueue(Target, "Position.Y", c.Stop);
    EXPECT_EQ(Target->y(), c.Placed) << c.Stop;
    Send(KMeetingConnectionEndedChannel);
    Runner->Advance(200);
    EXPECT_EQ(Target->y(), int(c.Stop));
  }
  // Other paths are queued where they stand.
  Send(KMeetingConnectionStartedChannel);
  // Width is neither horizontal nor vertical, so the target keeps its 80.
  Enqueue(Target, "Width", 10);
  EXPECT_EQ(Target->width(), 80);
}

TEST_F(AnimationQueueTest, EndedStartsTheQueueInOrderAndAnswersEvenWhenEmpty) {
  Send(KMeetingConnectionEndedChannel);
  // "Ended" with nothing queued still sends the AnimationStarted message.
  EXPECT_EQ(Heard->Channels.size(), 1u);
  // Connected: animations run at once.
  Enqueue(Target, "Position.Y", 300);
  // Once connected, an animation runs at once and is not queued.
  EXPECT_EQ(Queue->QueuedCount(), 0u);
  Runner->Advance(200);
  EXPECT_EQ(Target->y(), 300);
  // A new connection queues again; the later call of the same property wins.
  Send(KMeetingConnectionStartedChannel);
  Enqueue(Target, "Position.X", 40);
  Enqueue(Target, "Position.X", 70);
  // Both calls for the same property stay in the queue. They run in order, so the later stop, 70,
  // is where the target ends.
  EXPECT_EQ(Queue->QueuedCount(), 2u);
  Send(KMeetingConnectionEndedChannel);
  Runner->Advance(200);
  EXPECT_EQ(Target->x(), 70);
  // There are two animations, one each for Position.Y and Position.X, because the second X call
  // reused the first one.
  EXPECT_EQ(AnimationCount(), 2);
  EXPECT_EQ(Heard->Channels.size(), 2u);
}

TEST_F(AnimationQueueTest, ATargetDestroyedBeforeTheDrainIsSkipped) {
  auto* doomed = new TKVXControl(Parent);
  doomed->resize(20, 20);
  Enqueue(doomed, "Position.Y", 300);
  Enqueue(Target, "Position.X", 30);
  delete doomed;
  Send(KMeetingConnectionEndedChannel);
  // Only Target's animation runs, and the announcement is still sent once.
  EXPECT_EQ(Runner->ActiveCount(), 1);
  EXPECT_EQ(Heard->Channels.size(), 1u);
}

TEST_F(AnimationQueueTest, ConstructionNeedsAContextWithItsBus) {
  // EAbort is thrown both without a context and with a context that has no "InternalAppBus".
  EXPECT_THROW(MakeKVX<TKVXAnimationQueue>(nullptr), EAbort);  // no injecter gives one here
  EXPECT_THROW(MakeKVX<TKVXAnimationQueue>(NewApplicationContext()), EAbort);
}

TEST_F(AnimationQueueTest, TheGlobalQueueTakesTheInjectedContextAndEndsWithTheUtilities) {
  const TKVXPtr<IKVXDependencyInjecter> injecter =
      NewApplicationContextInjecter(TKVXProgramKind::pkClient);
  Supports<IKVXApplicationContextAware>(injecter)->GetApplicationContext()->AddContextObject(
      "InternalAppBus", Bus);
  // The global queue is reached through this call, and the injecter is removed right after it, so
  // the queue takes the bus from the injected context during the call.
  Utils->KVXAnimateFloatWhenConnected(Target, "Position.X", 25, 0.2f, TKVXAnimationType::atIn,
                                      TKVXInterpolationType::itLinear, false);
  GetIoCManager()->RemoveDependencyInjecter(injecter);
  // The global queue starts out holding animations back, so the horizontal move is placed at once
  // and nothing runs yet.
  EXPECT_EQ(Target->x(), 25);
  EXPECT_EQ(Runner->ActiveCount(), 0);
  Send(KMeetingConnectionEndedChannel);
  // Only one animation runs because the fixture's own queue was empty.
  EXPECT_EQ(Runner->ActiveCount(), 1);  // the global queue and the fixture's both answered
  EXPECT_EQ(Heard->Channels.size(), 2u);

  // After FinalizeFMXUtils the global is no longer a TKVXFMXUtils, and only the fixture's queue
  // still answers "Ended".
  FinalizeFMXUtils();
  EXPECT_EQ(Supports<TKVXFMXUtils>(GetFMXUtils()), nullptr);
  Send(KMeetingConnectionEndedChannel);
  EXPECT_EQ(Heard->Channels.size(), 3u);  // the global queue has left the bus
}

}  // namespace
}  // namespace kvx::test
