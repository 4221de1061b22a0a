#pragma once
// The scene dialog manager and the destructor that frees closed dialogs later, never inside their
// own button's click handler. Main thread only (asserted).

#include <deque>
#include <vector>

#include <QPointer>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "ui/dialogs/KVXSceneDialog.h"
#include "ui/style/KVXStyledControl.h"

class QTimer;

namespace kvx {

class TKVXDelayedObjectsDestructor : public TKVXInterfacedObject,
                                     public virtual IKVXDelayedObjectsDestructor {
 public:
  ~TKVXDelayedObjectsDestructor() override;
  void FreeObjectWithDelay(QObject* AObject) override;
  void DoDestruction() override;

 private:
  std::vector<QPointer<QObject>> FObjects;  // owned; guarded, as their parent may go first
};

// Lets a subclass add controls to the content of the dialog being built.
using TKVXCustomDialogsProcedure = std::function<void(TKVXControl* AContent)>;

class TKVXSceneDialogManager : public TFinalizableInterfacedObject,
                               public virtual IKVXFmxSceneDialogManager {
 public:
  explicit TKVXSceneDialogManager(TKVXPtr<IKVXDelayedObjectsDestructor> ADelayedObjectsDestructor);
  ~TKVXSceneDialogManager() override;

  void SetParent(QWidget* AParent) override { FParent = AParent; }
  void ShowDialog(const std::string& AMessage, TKVXMessageType AType,
                  TKVXMessageButtons AButtonKinds,
                  const TKVXPtr<IKVXSceneDialogCallback>& ACallBack) override;
  void ShowCustomDialog(const std::string& ACaption, const std::string& AMessage,
                        TKVXMessageType AType, TKVXMessageButtons AButtonKinds,
                        const TKVXPtr<IKVXSceneDialogCallback>& ACallBack,
                        const TKVXMessageButtonsText& ACustomButtonNames) override;
  void CloseDialog() override;
  void Finalize() override;

  // Frees closed dialogs and shows the next waiting one; the destroy timer runs it.
  void FlushDestruction();
  // The dialog shown now, or nullptr.
  TKVXStyledControl* Dialog() const { return FDialog; }
  size_t WaitingCount() const { return FWaiting.size(); }
  TKVXCustomDialogsProcedure FCreateCustomDialogs;

 protected:
  virtual void DestroyDialog();

 private:
  struct TRequest {
    std::string Caption, Message;
    TKVXMessageButtonsText Texts;
    TKVXPtr<IKVXSceneDialogCallback> CallBack;
    TKVXMessageButtons Buttons;
    TKVXMessageType Type;
  };
  void LoadTexts();
  void InternalShowDialog(TRequest ARequest);
  void ShowNextDialog();
  void SetDialogHeight(double AExtra);
  void ButtonClick(QObject* ASender);
  void CloseButtonClick();
  void Answer(int AResult);
  // Counts the clicks being answered, nested ones included.
  struct TKVXAnswering {
    explicit TKVXAnswering(int& ADepth) : FDepth(ADepth) { ++FDepth; }
    ~TKVXAnswering() { --FDepth; }
    int& FDepth;
  };

  QPointer<QWidget> FParent;
  QPointer<TKVXStyledControl> FDialog;
  QPointer<TKVXControl> FBox, FTitle, FButtonsLayout;
  QPointer<TKVXLabel> FMessage;
  TKVXPtr<IKVXDelayedObjectsDestructor> FDelayedObjectsDestructor;
  QTimer* FDestroyTimer;
  TKVXPtr<IKVXSceneDialogCallback> FCallBack;
  std::deque<TRequest> FWaiting;
  std::array<std::string, 7> FCaptions;
  TKVXMessageButtonsText FButtonTexts;
  int FAnswering = 0;
};

}  // namespace kvx
