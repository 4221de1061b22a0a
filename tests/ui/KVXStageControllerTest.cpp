// Stage operations: the order of notifications, activations, finalizations and transitions.
#include <functional>

#include <gtest/gtest.h>

#include "KVXUITestSupport.h"
#include "foundation/reports/KVXException.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXStageControllerImpl.h"

namespace kvx::test {
namespace {

// Stub view that reports a zero size and ignores every call; the stage still needs a non-null
// view, since the constructor throws EAbort on a null one (see
// RequiredCollaboratorsAreAssertions).
class TNullStageView : public TKVXInterfacedObject, public virtual IKVXStageView {
 public:
  float GetWidth() override { return 0; }
  float GetHeight() override { return 0; }
  void Show() override {}
  void Hide() override {}
  void Enable() override {}
  void Disable() override {}
  void Close() override {}
  void SetCaption(const std::string&) override {}
  void SetPosition(float, float) override {}
  void AnimatePosition(float, float) override {}
  void SetOnClose(TKVXCloseEvent) override {}
};

// Writes "T A in" / "T A silent" / "T A out" / "T nil" and "cancel"; shows nothing.
class TRecordingTransitioner : public TKVXInterfacedObject, public virtual IKVXSceneTransitioner {
 public:
  explicit TRecordingTransitioner(TEventLog& ALog) : FLog(ALog) {}
  // A null scene is logged as "T nil". Otherwise the effect's ordinal indexes the three names, so
  // the order of this array must match the enum's order.
  void MakeTransition(const TKVXPtr<IKVXSceneController>& AScene, TKVXShowEffect AEffect) override {
    if (!AScene) return FLog.Add("T nil");
    static const char* effects[] = {"in", "silent", "out"};
    FLog.Add("T " + AScene->GetSceneName() + " " + effects[static_cast<size_t>(AEffect)]);
  }
  // The flush case expects this entry once, after every scene has been popped and finalized.
  void CancelAllTransitions() override { FLog.Add("cancel"); }

 private:
  // Only a reference is held, so the fixture's Log must outlive the transitioner. Scene events,
  // transitions and notifications all land in this one list, so their relative order can be
  // asserted.
  TEventLog& FLog;
};

class StageControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApplication(); }

  // Each call builds a new factory with scenes A to D and a new observer, and replaces the
  // fixture's previous ones. AAllowPushSameScene goes straight to the stage; only the guard test
  // passes false.
  TKVXPtr<TKVXStageController> MakeStage(bool AAllowPushSameScene = true) {
    Factory = MakeKVX<TKVXGenericSceneFactory>();
    for (const char* name : {"A", "B", "C", "D"})
      Factory->RegisterFactory(name, MakeKVX<TFakeSceneFactory>(name, Log));
    auto stage =
        MakeKVX<TKVXStageController>(MakeKVX<TNullStageView>(), MakeKVX<TKVXSceneStack>(), Factory,
                                     MakeKVX<TRecordingTransitioner>(Log), AAllowPushSameScene);
    // The observer is attached after construction, so the stage's own setup is never recorded. It
    // is kept in the fixture so tests can read LastSender.
    Observer = MakeKVX<TRecordingObserver>(Log);
    stage->SetObserver(Observer);
    return stage;
  }
  // Pushes without animation, then clears the log. Expected events therefore cover only the
  // operation under test, not the "init/T/push" entries of the setup.
  void Fill(IKVXStageController& AStage, const std::vector<std::string>& ANames) {
    for (const auto& name : ANames) AStage.PushScene(name, nullptr, false);
    Log.Clear();
  }
  // Maps a null result to "nil", so a returned null can be compared as a string in the case table.
  static std::string NameOf(const TKVXPtr<IKVXSceneController>& AScene) {
    return AScene ? AScene->GetSceneName() : "nil";
  }

  TEventLog Log;
  TKVXPtr<TKVXGenericSceneFactory> Factory;
  TKVXPtr<TRecordingObserver> Observer;
};

// One table row. Initial is pushed through Fill, then Operation runs. Expected is the whole log it
// produced, Returned is NameOf its result, and Remaining lists the stack from index 0 (the bottom)
// to the top.
struct TStackCase {
  const char* Title;
  std::vector<std::string> Initial;
  std::function<TKVXPtr<IKVXSceneController>(IKVXStageController&)> Operation;
  std::vector<std::string> Expected;
  std::string Returned;
  std::vector<std::string> Remaining;
};

// Read off the table: a push logs init, then the transition, then the notification. A pop logs the
// notification, the finalization, then the new top's transition. Example "pop to first and push"
// on A,B,C: C and B are each finalized right after their pop notification, then D is created and
// shown silently, leaving A,D. With a single scene, PopScene pops nothing and only asks to leave
// ("ask -" when the stack is empty).
TEST_F(StageControllerTest, StackOperationsNotifyActivateFinalizeAndTransitionInOrder) {
  using S = IKVXStageController;
  const std::vector<TStackCase> cases = {
      {"push animated",
       {},
       [](S& s) { return s.PushScene("A", nullptr, true); },
       {"init A", "T A in", "push A"},
       "A",
       {"A"}},
      {"push silent",
       {"A"},
       [](S& s) { return s.PushScene("B", nullptr, false); },
       {"init B", "T B silent", "push B"},
       "B",
       {"A", "B"}},
      {"pop on one scene", {"A"}, [](S& s) { return s.PopScene(); }, {"ask A"}, "nil", {"A"}},
      {"pop on no scene", {}, [](S& s) { return s.PopScene(); }, {"ask -"}, "nil", {}},
      {"pop",
       {"A", "B"},
       [](S& s) { return s.PopScene(); },
       {"pop B", "fin B", "T A out"},
       "A",
       {"A"}},
      {"pop all and push",
       {"A", "B", "C"},
       [](S& s) { return s.PopAllAndPush("D", nullptr, true); },
       {"pop C", "fin C", "pop B", "fin B", "pop A", "fin A", "init D", "T D in", "push D"},
       "D",
       {"D"}},
      {"pop to first and push",
       {"A", "B", "C"},
       [](S& s) { return s.PopToFirstAndPush("D", nullptr, false); },
       {"pop C", "fin C", "pop B", "fin B", "init D", "T D silent", "push D"},
       "D",
       {"A", "D"}},
      {"pop until an absent name",
       {"A", "B", "C"},
       [](S& s) { return s.PopUntil("X", true); },
       {"pop C", "fin C", "pop B", "fin B", "T A in"},
       "A",
       {"A"}},
      {"pop until the bottom name",
       {"A", "B", "C"},
       [](S& s) { return s.PopUntil("A", false); },
       {"pop C", "fin C", "pop B", "fin B", "T A silent"},
       "A",
       {"A"}},
      {"pop until a covered name",
       {"A", "B", "C"},
       [](S& s) { return s.PopUntil("B", true); },
       {"pop C", "fin C", "T B in"},
       "B",
       {"A", "B"}},
      {"pop until the shown name",
       {"A", "B"},
       [](S& s) { return s.PopUntil("B", true); },
       {"T nil"},
       "B",
       {"A", "B"}},
      {"pop until on one scene",
       {"A"},
       [](S& s) { return s.PopUntil("X", true); },
       {"T nil"},
       "nil",
       {"A"}},
      {"pop until an absent name and push",
       {"A", "B"},
       [](S& s) { return s.PopUntilAndPush("C", nullptr, "X", true); },
       {"pop B", "fin B", "pop A", "fin A", "init C", "T C in", "push C"},
       "C",
       {"C"}},
      {"pop until and push",
       {"A", "B", "C"},
       [](S& s) { return s.PopUntilAndPush("D", nullptr, "B", true); },
       {"pop C", "fin C", "init D", "T D in", "push D"},
       "D",
       {"A", "B", "D"}},
      {"pop to first",
       {"A", "B", "C"},
       [](S& s) { return s.PopToFirst(); },
       {"pop C", "fin C", "pop B", "fin B", "T A out"},
       "A",
       {"A"}},
      {"pop to first on one scene", {"A"}, [](S& s) { return s.PopToFirst(); }, {}, "nil", {"A"}},
      {"flush all scenes",
       {"A", "B", "C"},
       [](S& s) {
         // FlushAllScenes returns nothing, so an empty pointer fits Operation's signature and
         // yields "nil". Unlike a pop, a flush deactivates each scene, top first, before popping
         // it.
         s.FlushAllScenes();
         return TKVXPtr<IKVXSceneController>();
       },
       {"deact C", "pop C", "fin C", "deact B", "pop B", "fin B", "deact A", "pop A", "fin A",
        "cancel"},
       "nil",
       {}},
  };
  for (const TStackCase& c : cases) {
    // Labels any failure below with the case title.
    SCOPED_TRACE(c.Title);
    Log.Clear();
    // A fresh stage per case, so no case sees another case's scenes or factory.
    auto stage = MakeStage();
    Fill(*stage, c.Initial);
    // The operation runs inside the expectation; its log is read only afterwards.
    EXPECT_EQ(NameOf(c.Operation(*stage)), c.Returned);
    EXPECT_EQ(Log.Events, c.Expected);
    std::vector<std::string> remaining;
    // Collects names bottom to top, in the same order as Remaining.
    for (int i = 0; i < stage->GetStackCount(); ++i)
      remaining.push_back(stage->GetSceneStack()->GetItem(i)->GetSceneName());
    EXPECT_EQ(remaining, c.Remaining);
    // Finalizes this case's scenes before the next stage is built; the next iteration clears their
    // log entries.
    stage->FlushAllScenes();
  }
}

TEST_F(StageControllerTest, NotificationsNameTheStageAndTheScene) {
  auto stage = MakeStage();
  auto pushed = stage->PushScene("A", nullptr, true);
  // The notification names this very stage as its sender.
  EXPECT_TRUE(Observer->LastSender == TKVXPtr<IKVXStageController>(stage));
  // With one scene nothing lies behind it, so the name is empty; after B is pushed, A is behind.
  EXPECT_EQ(stage->GetBehindSceneName(), "");
  stage->PushScene("B", nullptr, true);
  EXPECT_EQ(stage->GetBehindSceneName(), "A");
  EXPECT_TRUE(stage->IsSceneExists("A"));
  EXPECT_TRUE(stage->IsSceneExists("B"));
  // Scene names are matched with case: "a" does not find A.
  EXPECT_FALSE(stage->IsSceneExists("a"));
  Log.Clear();
  stage->Showing();
  stage->Hidden();
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"show B", "hide B"}));  // the top scene only
  // With the observer detached, the pop below logs no "pop B" notification, only the finalization
  // and the transition.
  stage->SetObserver(nullptr);
  Log.Clear();
  stage->PopScene();
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"fin B", "T A out"}));
  stage->FlushAllScenes();
}

// A is shown on top of B. With the guard on, every push variant naming A returns null before
// popping anything, even PopAllAndPush. B may still be pushed, because only the shown name is
// refused.
TEST_F(StageControllerTest, SameSceneGuardRefusesThePushOfTheShownName) {
  auto guarded = MakeStage(false);
  Fill(*guarded, {"B", "A"});
  EXPECT_FALSE(guarded->PushScene("A", nullptr, true));
  EXPECT_FALSE(guarded->PopAllAndPush("A", nullptr, true));
  EXPECT_FALSE(guarded->PopToFirstAndPush("A", nullptr, true));
  EXPECT_FALSE(guarded->PopUntilAndPush("A", nullptr, "B", true));
  EXPECT_TRUE(Log.Events.empty());  // nothing popped, created or reported
  EXPECT_EQ(guarded->GetStackCount(), 2);
  EXPECT_TRUE(guarded->PushScene("B", nullptr, true));
  guarded->FlushAllScenes();

  // Without the guard, a second A is pushed as a separate scene object, not the one already at
  // index 0.
  auto open = MakeStage(true);
  Fill(*open, {"A"});
  auto second = open->PushScene("A", nullptr, true);
  ASSERT_TRUE(second);
  EXPECT_EQ(open->GetStackCount(), 2);
  EXPECT_FALSE(open->GetSceneStack()->GetItem(0) == second);
  open->FlushAllScenes();
}

// The log capture is installed before the stage, so the single error naming the unknown scene is
// recorded. The stack keeps its one scene and no scene event is logged.
TEST_F(StageControllerTest, UnknownSceneNameLogsAnErrorAndPushesNothing) {
  TLogCapture logs;
  auto stage = MakeStage();
  Fill(*stage, {"A"});
  EXPECT_FALSE(stage->PushScene("noSuchScene", nullptr, true));
  EXPECT_EQ(stage->GetStackCount(), 1);
  EXPECT_TRUE(Log.Events.empty());
  ASSERT_EQ(logs->FErrors.size(), 1u);
  EXPECT_NE(logs->FErrors[0].find("noSuchScene"), std::string::npos);
  stage->FlushAllScenes();
}

TEST_F(StageControllerTest, RequiredCollaboratorsAreAssertions) {
  TLogCapture logs;
  auto factory = MakeKVX<TKVXGenericSceneFactory>();
  // A missing view or a missing transitioner each makes the constructor throw EAbort.
  EXPECT_THROW(MakeKVX<TKVXStageController>(nullptr, MakeKVX<TKVXSceneStack>(), factory,
                                            MakeKVX<TRecordingTransitioner>(Log), true),
               EAbort);
  EXPECT_THROW(MakeKVX<TKVXStageController>(MakeKVX<TNullStageView>(), MakeKVX<TKVXSceneStack>(),
                                            factory, nullptr, true),
               EAbort);
}

// Registering a second factory under a taken name is ignored: only the "first" tag reaches the
// log. Lookups need the exact name, so a different case or a trailing space finds nothing.
TEST_F(StageControllerTest, RegistryKeepsTheFirstFactoryAndComparesNamesExactly) {
  TLogCapture logs;
  auto registry = MakeKVX<TKVXGenericSceneFactory>();
  registry->RegisterFactory("QoSScene", MakeKVX<TFakeSceneFactory>("QoSScene", Log, "first"));
  registry->RegisterFactory("QoSScene", MakeKVX<TFakeSceneFactory>("QoSScene", Log, "second"));
  // The fake factory accepts a null stage and null parameters.
  EXPECT_TRUE(registry->CreateScene("QoSScene", nullptr, nullptr));
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"factory first", "init QoSScene"}));
  EXPECT_FALSE(registry->CreateScene("qosscene", nullptr, nullptr));
  EXPECT_FALSE(registry->CreateScene("QoSScene ", nullptr, nullptr));
  // A null factory still claims the name, so the real one registered next is ignored and creation
  // returns null. An empty name throws EAbort both at creation and at registration.
  registry->RegisterFactory("nilScene", nullptr);  // stored: the name stays taken
  registry->RegisterFactory("nilScene", MakeKVX<TFakeSceneFactory>("nilScene", Log));
  EXPECT_FALSE(registry->CreateScene("nilScene", nullptr, nullptr));
  EXPECT_THROW(registry->CreateScene("", nullptr, nullptr), EAbort);
  EXPECT_THROW(registry->RegisterFactory("", nullptr), EAbort);
}

TEST_F(StageControllerTest, VariantRoutinesAnswerOnlyForTheirInterface) {
  auto stage = MakeStage();
  auto scene = stage->PushScene("A", nullptr, false);
  // An empty variant, a string, or an interface that is not a scene gives null. Only the scene
  // itself comes back, as the same pointer.
  EXPECT_FALSE(VariantToSceneController(TKVXVariant()));
  EXPECT_FALSE(VariantToSceneController(TKVXVariant(std::string("A"))));
  EXPECT_FALSE(VariantToSceneController(TKVXVariant(TKVXPtr<IKVXInterface>(stage))));
  EXPECT_TRUE(VariantToSceneController(TKVXVariant(TKVXPtr<IKVXInterface>(scene))) == scene);
  EXPECT_TRUE(VariantToStageController(TKVXVariant(TKVXPtr<IKVXInterface>(stage))));
  EXPECT_FALSE(VariantToStageController(TKVXVariant(TKVXPtr<IKVXInterface>(scene))));
  stage->FlushAllScenes();
}

}  // namespace
}  // namespace kvx::test
