/*
 * Declares the contracts of a stage: the view that shows scenes on a window surface and reports
 * closing through TKVXCloseEvent, the stack that holds the stage's scenes, and the controller that
 * creates scenes by name, pushes and pops them and tells one observer about it. Stack index 0 is
 * the bottom scene.
 */
#pragma once
// A stage: the surface it shows scenes on, its stack of scenes and its controller.
// Main thread only.

#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXObserverIntf.h"
#include "ui/KVXPageSet.h"
#include "ui/KVXScene.h"

class QWidget;

namespace kvx {

// The close handler receives this by reference and may replace it before the window acts on it.
enum class TKVXCloseAction { caNone, caHide, caFree, caMinimize };
// Told when the user or the program closes a stage window; may change the action.
using TKVXCloseEvent = std::function<void(IKVXInterface* ASender, TKVXCloseAction& AAction)>;

class IKVXStageView : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F10}");
  virtual float GetWidth() = 0;
  virtual float GetHeight() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual void Close() = 0;
  virtual void SetCaption(const std::string& ACaption) = 0;
  virtual void SetPosition(float X, float Y) = 0;
  virtual void AnimatePosition(float X, float Y) = 0;
  virtual void SetOnClose(TKVXCloseEvent AEvent) = 0;
};

class IKVXFmxStageView : public virtual IKVXStageView {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F11}");
  // The widget scene containers are parented to.
  virtual QWidget* GetFmxRoot() = 0;
};

// Index 0 is the bottom scene, Count() - 1 the top. Each operation locks on its own.
class IKVXSceneStack : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F12}");
  // Push puts the scene on top; Pop removes and returns the top one.
  virtual void Push(const TKVXPtr<IKVXSceneController>& ASceneController) = 0;
  virtual TKVXPtr<IKVXSceneController> Pop() = 0;  // nullptr when empty
  virtual int Count() = 0;
  virtual TKVXPtr<IKVXSceneController> GetItem(int AIndex) = 0;  // nullptr outside the stack
  virtual void SetDebugName(const std::string& AName) = 0;
};

class IKVXStageController : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F13}");
  // Creates the scene named ASceneName with ASceneModel and puts it on top; AShowTransition
  // chooses between an animated and a silent entrance.
  virtual TKVXPtr<IKVXSceneController> PushScene(const std::string& ASceneName,
                                                 const TKVXPtr<IKVXInterface>& ASceneModel,
                                                 bool AShowTransition) = 0;
  // The pop operations return the scene that ends up on top, or nullptr when nothing changed or
  // nothing is left.
  virtual TKVXPtr<IKVXSceneController> PopScene() = 0;
  virtual TKVXPtr<IKVXSceneController> PopAllAndPush(const std::string& ASceneName,
                                                     const TKVXPtr<IKVXInterface>& ASceneModel,
                                                     bool AShowTransition) = 0;
  virtual TKVXPtr<IKVXSceneController> PopToFirstAndPush(const std::string& ASceneName,
                                                         const TKVXPtr<IKVXInterface>& ASceneModel,
                                                         bool AShowTransition) = 0;
  // Stops popping when the scene named ASceneToName is on top, or at the bottom scene.
  virtual TKVXPtr<IKVXSceneController> PopUntil(const std::string& ASceneToName,
                                                bool AShowTransition) = 0;
  virtual TKVXPtr<IKVXSceneController> PopUntilAndPush(const std::string& ASceneName,
                                                       const TKVXPtr<IKVXInterface>& ASceneModel,
                                                       const std::string& ASceneToName,
                                                       bool AShowTransition) = 0;
  virtual TKVXPtr<IKVXSceneController> PopToFirst() = 0;
  // Removes every scene and cancels the pending transitions.
  virtual void FlushAllScenes() = 0;
  virtual TKVXPtr<IKVXSceneController> GetLastScene() = 0;
  virtual std::string GetLastSceneName() = 0;
  // Name of the scene just below the top, empty with fewer than two scenes.
  virtual std::string GetBehindSceneName() = 0;
  virtual TKVXPtr<IKVXStageView> GetStageView() = 0;
  // Showing and Hidden pass the stage's visibility on to the top scene.
  virtual void Showing() = 0;
  virtual void Hidden() = 0;
  virtual void SetObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void SendNotification(const TKVXPtr<IKVXInterface>& AObservable) = 0;
  virtual TKVXPtr<IKVXPageSet> GetPageset() = 0;
  virtual void SetPageset(const TKVXPtr<IKVXPageSet>& Value) = 0;
  // Does not leave the stage itself; it only tells the observer that leaving is asked for.
  virtual void AskToLeaveTheStage() = 0;
  virtual int GetStackCount() = 0;
  virtual void SetStackDebugName(const std::string& AName) = 0;
  virtual bool IsSceneExists(const std::string& ASceneName) = 0;
};

}  // namespace kvx
