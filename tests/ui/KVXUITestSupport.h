#pragma once
// Shared pieces of the UI tests: the Qt application, a log recorder and recording scenes.

#include <mutex>
#include <string>
#include <vector>

#include <QVBoxLayout>
#include <QWidget>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/InterfacedFrame.h"
#include "ui/KVXApplicationTerminator.h"
#include "ui/KVXScene.h"
#include "ui/KVXStage.h"

namespace kvx::test {

// The one QApplication of the test program (offscreen), made on first use.
void EnsureQtApplication();
// Destroys that application, for a test that makes its own.
void ReleaseQtApplication();

// What happened, in order: "init A", "act A", "deact A", "fin A", "push A", ...
struct TEventLog {
  std::vector<std::string> Events;
  void Add(std::string AEvent) { Events.push_back(std::move(AEvent)); }
  void Clear() { Events.clear(); }
};

class TLogRecorder : public TKVXUtilsLogHook {
 public:
  void LogWarning(TKVXLogSelf, std::string_view Msg) override { FWarnings.emplace_back(Msg); }
  void LogError(TKVXLogSelf, std::string_view Msg) override { FErrors.emplace_back(Msg); }
  std::vector<std::string> FWarnings, FErrors;
};

// Installs a recorder for the life of the guard.
class TLogCapture {
 public:
  TLogCapture() : FRecorder(MakeKVX<TLogRecorder>()) { SetGlobalUtilsLog(FRecorder); }
  ~TLogCapture() { SetGlobalUtilsLog(nullptr); }
  TLogRecorder& operator*() { return *FRecorder; }
  TLogRecorder* operator->() { return FRecorder.get(); }

 private:
  TKVXPtr<TLogRecorder> FRecorder;
};

// A scene view as the stage expects it: FMXScene holds one root widget.
class TFakeView : public TFinalizableInterfacedFrame, public virtual IKVXFmxSceneView {
 public:
  TFakeView() : FMXScene(new QWidget(this)), Root(new QWidget(FMXScene)) {
    auto* layout = new QVBoxLayout(FMXScene);
    layout->addWidget(Root);
  }
  QWidget* GetFmxScene() override { return FMXScene; }
  // The root is at home, not lent to a stage.
  bool RootAtHome() const { return Root->parentWidget() == FMXScene; }

  QWidget* FMXScene;
  QWidget* Root;
};

class TFakeScene : public TKVXFinalizableWeakInterfacedObject, public virtual IKVXSceneController {
 public:
  // AView nullptr: a plain fake view.
  TFakeScene(std::string AName, TEventLog& ALog, TKVXPtr<IKVXStageController> AStage,
             TKVXPtr<TFakeView> AView = nullptr)
      : FName(std::move(AName)),
        FLog(ALog),
        FStage(std::move(AStage)),
        FView(AView ? std::move(AView) : MakeKVX<TFakeView>()) {}
  void Initialize() override { FLog.Add("init " + FName); }
  void Activate() override { FLog.Add("act " + FName); }
  void Deactivate() override { FLog.Add("deact " + FName); }
  void StageShow() override { FLog.Add("show " + FName); }
  void StageHide() override { FLog.Add("hide " + FName); }
  TKVXPtr<IKVXSceneView> GetSceneView() override { return FView; }
  std::string GetSceneName() override { return FName; }
  void Finalize() override {
    TKVXFinalizableWeakInterfacedObject::Finalize();
    FinalizeIntf(FView);
    FStage = nullptr;
    FLog.Add("fin " + FName);
  }
  TFakeView& View() { return *FView; }

 private:
  std::string FName;
  TEventLog& FLog;
  TKVXPtr<IKVXStageController> FStage;
  TKVXPtr<TFakeView> FView;
};

// Builds TFakeScene under the name it was made with; AName "" takes the pushed name.
class TFakeSceneFactory : public TKVXInterfacedObject, public virtual IKVXSceneFactory {
 public:
  TFakeSceneFactory(std::string AName, TEventLog& ALog, std::string ATag = "")
      : FName(std::move(AName)), FTag(std::move(ATag)), FLog(ALog) {}
  TKVXPtr<IKVXSceneController> CreateScene(const TKVXPtr<IKVXInterface>&,
                                           const TKVXPtr<IKVXStageController>& AStage) override {
    if (!FTag.empty()) FLog.Add("factory " + FTag);
    TKVXPtr<IKVXSceneController> scene = MakeKVX<TFakeScene>(FName, FLog, AStage);
    scene->Initialize();
    return scene;
  }

 private:
  std::string FName, FTag;
  TEventLog& FLog;
};

// Counts the orderly exits asked of it; the program goes on.
class TRecordingTerminator : public TKVXInterfacedObject, public virtual IKVXApplicationTerminator {
 public:
  void Terminate() override { ++Calls; }
  int Calls = 0;
};

// Records the stage's notifications as "push A", "pop A", "ask A" ("ask -" without a scene).
class TRecordingObserver : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  explicit TRecordingObserver(TEventLog& ALog) : FLog(ALog) {}
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  TKVXPtr<IKVXStageController> LastSender;

 private:
  TEventLog& FLog;
};

}  // namespace kvx::test
