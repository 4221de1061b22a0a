/*
 * Shows message dialogs inside a parent widget, one at a time, and queues later requests in
 * arrival order. ShowDialog and ShowCustomDialog build a request, using the resource caption and
 * button texts wherever the given text is blank. InternalShowDialog queues it, and ShowNextDialog
 * builds the styled panel, its buttons and a centring helper. A button or close click hands the
 * stored callback its result once; DestroyDialog then hides the panel and gives it to the delayed
 * destructor, and a 1 ms single-shot timer later frees it and shows the next waiting request.
 * SetParent must come before any dialog is shown (asserted).
 */
#include "ui/dialogs/KVXSceneDialogManagerImpl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXStrUtils.h"

namespace kvx {
namespace {

// Indexed by TKVXMessageType. The trailing nullptr makes LoadTexts store an empty caption in the
// last of the seven FCaptions slots.
constexpr const char* KCaptionNames[] = {"RS_MessageCaptionWarning",
                                         "RS_MessageCaptionError",
                                         "RS_MessageCaptionInformation",
                                         "RS_MessageCaptionConfirmation",
                                         "RS_MessageCaptionChat",
                                         "RS_MessageCaptionFileTransfer",
                                         nullptr};
// Indexed by TKVXMessageButton. KButtonResults must keep the same order and length, because
// ShowNextDialog and the lookup functions index both tables by the same kind.
constexpr const char* KButtonNames[] = {
    "RS_MessageButtonTextYes",      "RS_MessageButtonTextNo",    "RS_MessageButtonTextOK",
    "RS_MessageButtonTextCancel",   "RS_MessageButtonTextAbort", "RS_MessageButtonTextRetry",
    "RS_MessageButtonTextIgnore",   "RS_MessageButtonTextAll",   "RS_MessageButtonTextNoToAll",
    "RS_MessageButtonTextYesToAll", "RS_MessageButtonTextHelp"};
// The modal result for each button kind, parallel to KButtonNames; it becomes the button's
// ModalResult and so the value the callback receives.
constexpr int KButtonResults[] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0};
// Cap on the dialog width in pixels; a parent narrower than this gives the dialog the parent's
// width.
constexpr int KMaxDialogWidth = 500;

// Height plus top and bottom margins, so height 20 with margins 4 and 6 gives 30. A missing
// control counts as 0, so SetDialogHeight still works when the style lacks a title, message or
// button row.
double OuterHeight(const TKVXControl* c) {
  return c ? c->height() + c->Margins().Top + c->Margins().Bottom : 0;
}

// Adapts a plain close method to the callback interface; MethodToSceneDialogCallback builds it.
class TMethodDialogCallback : public TKVXInterfacedObject, public virtual IKVXSceneDialogCallback {
 public:
  explicit TMethodDialogCallback(TKVXDialogCloseCallBackMethod AMethod)
      : FMethod(std::move(AMethod)) {}
  void OnDialogClose(int AResult) override { FMethod(AResult); }

 private:
  TKVXDialogCloseCallBackMethod FMethod;
};

// The dialog panel: Enter presses the default button, Escape the cancel button.
class TKVXDialogPanel : public TKVXStyledControl {
 public:
  using TKVXStyledControl::TKVXStyledControl;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    const bool enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    const bool escape = AEvent->key() == Qt::Key_Escape;
    // Other keys keep their normal handling; only Return, Enter and Escape look for a matching
    // button.
    if (!enter && !escape) return TKVXStyledControl::keyPressEvent(AEvent);
    // Our controls carry no meta-object of their own: cast each widget.
    for (QWidget* w : findChildren<QWidget*>())
      if (auto* b = dynamic_cast<TKVXButton*>(w);
          b && ((enter && b->Default) || (escape && b->Cancel))) {
        // The first matching child in findChildren order wins; accepting keeps the key from
        // reaching the parent widget.
        AEvent->accept();
        b->Click();
        return;
      }
  }
};

// Keeps the dialog in the middle of its parent, now and whenever the parent changes size. A child
// of the dialog: it goes with it, and its event filter with it.
class TKVXDialogCentring : public QObject {
 public:
  // Centres at once, so the dialog must already have its final size; ShowNextDialog creates this
  // only after SetDialogHeight.
  TKVXDialogCentring(QWidget* ADialog, QWidget* AParent) : QObject(ADialog), FDialog(ADialog) {
    AParent->installEventFilter(this);
    Centre(AParent);
  }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize) Centre(static_cast<QWidget*>(AWatched));
    // Returning false lets the parent go on handling its own resize.
    return false;
  }

 private:
  void Centre(const QWidget* AParent) {
    // A parent of 800x600 with a 500x200 dialog gives (150, 200); a dialog bigger than its parent
    // gets negative coordinates.
    FDialog->move((AParent->width() - FDialog->width()) / 2,
                  (AParent->height() - FDialog->height()) / 2);
  }
  QWidget* FDialog;
};

}  // namespace

const char* MessageCaptionResourceName(TKVXMessageType AType) {
  // No range check: AType must be a valid index into KCaptionNames.
  return KCaptionNames[static_cast<size_t>(AType)];
}
const char* MessageButtonResourceName(TKVXMessageButton AButton) {
  return KButtonNames[static_cast<size_t>(AButton)];
}
int MessageButtonModalResult(TKVXMessageButton AButton) {
  return KButtonResults[static_cast<size_t>(AButton)];
}

TKVXPtr<IKVXSceneDialogCallback> MethodToSceneDialogCallback(
    const TKVXDialogCloseCallBackMethod& AMethod) {
  // An empty method gives a null callback, so Answer later calls nothing.
  if (!AMethod) return nullptr;
  return MakeKVX<TMethodDialogCallback>(AMethod);
}

// --- delayed destruction

// The last release may come inside a click on one of the objects: Qt frees them after it.
TKVXDelayedObjectsDestructor::~TKVXDelayedObjectsDestructor() {
  // A QPointer reads null once its object has been deleted elsewhere, so such entries are skipped;
  // the rest go to the event loop.
  for (QPointer<QObject>& object : FObjects)
    if (object) object->deleteLater();
}

void TKVXDelayedObjectsDestructor::FreeObjectWithDelay(QObject* AObject) {
  if (AObject) FObjects.emplace_back(AObject);
}

void TKVXDelayedObjectsDestructor::DoDestruction() {
  while (!FObjects.empty()) {
    // Each entry is taken off the list before it is deleted, so deletion that re-enters this
    // destructor's methods sees a consistent list; a null entry deletes nothing.
    QPointer<QObject> object = FObjects.front();
    FObjects.erase(FObjects.begin());
    delete object.data();
  }
}

// --- the manager

TKVXSceneDialogManager::TKVXSceneDialogManager(
    TKVXPtr<IKVXDelayedObjectsDestructor> ADelayedObjectsDestructor)
    : FDelayedObjectsDestructor(std::move(ADelayedObjectsDestructor)), FDestroyTimer(new QTimer()) {
  KVX_ASSERT(IsMainThread(), "TKVXSceneDialogManager.Create");
  KVX_ASSERT(FDelayedObjectsDestructor, "d");
  // Single shot with a 1 ms interval: FlushDestruction runs from the event loop after the click
  // handler that closed the dialog has returned.
  FDestroyTimer->setInterval(1);
  FDestroyTimer->setSingleShot(true);
  QObject::connect(FDestroyTimer, &QTimer::timeout, [this] { FlushDestruction(); });
  // ShowDialog and ShowCustomDialog load the texts again, so each dialog uses the resource texts
  // current at that call.
  LoadTexts();
}

TKVXSceneDialogManager::~TKVXSceneDialogManager() {
  KVX_ASSERT(IsMainThread(), "TKVXSceneDialogManager.Destroy");
  // Released inside its own dialog's answer: the dialog under the click goes after it.
  if (FDialog) {
    FDialog->hide();
    FDialog->deleteLater();
  }
  // Released before the timer is deleted; the timer is deleted here, so its timeout lambda cannot
  // run after this object is gone.
  FDelayedObjectsDestructor = nullptr;
  delete FDestroyTimer;
  FParent = nullptr;
}

void TKVXSceneDialogManager::LoadTexts() {
  // FCaptions has seven slots, one for each KCaptionNames entry including the nullptr one.
  for (int t = 0; t < int(FCaptions.size()); ++t)
    FCaptions[size_t(t)] = KCaptionNames[t] ? GetRSText(KCaptionNames[t]) : std::string();
  for (int b = 0; b < KMessageButtonCount; ++b)
    FButtonTexts[size_t(b)] = GetRSText(KButtonNames[b]);
}

void TKVXSceneDialogManager::ShowDialog(const std::string& AMessage, TKVXMessageType AType,
                                        TKVXMessageButtons AButtonKinds,
                                        const TKVXPtr<IKVXSceneDialogCallback>& ACallBack) {
  LoadTexts();
  // The empty caption selects the type's caption. Passing FButtonTexts as the custom names keeps
  // the resource text on every button.
  ShowCustomDialog("", AMessage, AType, AButtonKinds, ACallBack, FButtonTexts);
}

void TKVXSceneDialogManager::ShowCustomDialog(const std::string& ACaption,
                                              const std::string& AMessage, TKVXMessageType AType,
                                              TKVXMessageButtons AButtonKinds,
                                              const TKVXPtr<IKVXSceneDialogCallback>& ACallBack,
                                              const TKVXMessageButtonsText& ACustomButtonNames) {
  LoadTexts();
  TRequest r;
  // A caption of only spaces, tabs, CR or LF counts as empty, so "  " with a warning type gives
  // FCaptions[0].
  r.Caption = TrimSpaceTabCrLf(ACaption).empty() ? FCaptions[size_t(AType)] : ACaption;
  r.Message = AMessage;
  // The fallback applies per button: a blank custom name takes that kind's resource text, and the
  // others keep theirs.
  for (size_t i = 0; i < r.Texts.size(); ++i)
    r.Texts[i] =
        TrimSpaceTabCrLf(ACustomButtonNames[i]).empty() ? FButtonTexts[i] : ACustomButtonNames[i];
  r.CallBack = ACallBack;
  r.Buttons = AButtonKinds;
  r.Type = AType;
  InternalShowDialog(std::move(r));
}

void TKVXSceneDialogManager::InternalShowDialog(TRequest ARequest) {
  KVX_ASSERT(IsMainThread(), "TKVXSceneDialogManager.InternalShowDialog");
  KVX_ASSERT(FParent, "p");
  // One dialog at a time; the others wait their turn, in order.
  FWaiting.push_back(std::move(ARequest));
  // While a dialog is showing, the request waits; FlushDestruction shows it after the current
  // dialog closes.
  if (!FDialog) ShowNextDialog();
}

void TKVXSceneDialogManager::ShowNextDialog() {
  // Precondition: FWaiting is not empty; both callers check this or have just pushed a request.
  TRequest ARequest = std::move(FWaiting.front());
  FWaiting.pop_front();
  // Inside an answer the closed dialog is still under the click: the timer frees it later.
  if (FAnswering == 0) {
    // Destruction runs now, so the pending timer run is no longer needed.
    FDestroyTimer->stop();
    FDelayedObjectsDestructor->DoDestruction();
  }
  // The callback belongs to the dialog on screen. CloseDialog leaves it in place until the next
  // dialog shown replaces it.
  FCallBack = ARequest.CallBack;

  auto* dialog = new TKVXDialogPanel(FParent);
  FDialog = dialog;
  dialog->SetWidth(std::min(FParent->width(), KMaxDialogWidth));
  dialog->SetStyleLookup("message_dialogstyle");
  dialog->ApplyStyleLookup();
  if (auto* close = dynamic_cast<TKVXControl*>(dialog->FindStyleResource("CloseButton")))
    close->OnClick = [this](QObject*) { CloseButtonClick(); };

  // The box stays hidden while it is filled and sized, and is shown again after SetDialogHeight.
  FBox = dynamic_cast<TKVXControl*>(dialog->FindStyleResource("DialogBox"));
  if (FBox) FBox->hide();
  FTitle = dynamic_cast<TKVXControl*>(dialog->FindStyleResource("DialogTitle"));
  if (auto* icon = dynamic_cast<TKVXStyledControl*>(dialog->FindStyleResource("DialogIcon"))) {
    static const char* const icons[] = {"icon_warn_panelstyle", "icon_error_panelstyle",
                                        "icon_info_panelstyle", "icon_confirm_panelstyle"};
    // Only the first four types have an icon style; any later type keeps the style's own icon.
    if (ARequest.Type <= TKVXMessageType::sdMessageConfirmation)
      icon->SetStyleLookup(icons[static_cast<size_t>(ARequest.Type)]);
  }
  if (auto* caption = dynamic_cast<IKVXCaption*>(dialog->FindStyleResource("DialogCaption")))
    caption->SetText(ARequest.Caption);
  auto* content = dynamic_cast<TKVXControl*>(dialog->FindStyleResource("DialogContent"));
  FMessage = dynamic_cast<TKVXLabel*>(dialog->FindStyleResource("DialogMsg"));
  // Laying out first gives FMessage its real width, which the wrap measurement below depends on.
  dialog->Realign();
  if (FMessage) {
    FMessage->ApplyStyleLookup();
    FMessage->TextSettings().WordWrap = true;
    FMessage->StyledSettings &= ~TKVXTextControl::TStyledSetting::ssOther;
    FMessage->SetText(ARequest.Message);
    const QFontMetrics metrics(FMessage->ResultingTextSettings().Font.ToQFont());
    // Each '\n' line is measured wrapped at the label width, inside a rectangle tall enough not to
    // clip, and the heights are summed. Lines wrapping to 2 and 1 rows of 15 px give 45, so the
    // label gets 46. std::max(1, ...) keeps the width above zero.
    int height = 0;
    for (const QString& line : QString::fromStdString(ARequest.Message).split('\n'))
      height += metrics
                    .boundingRect(QRect(0, 0, std::max(1, FMessage->width()), 1 << 20),
                                  Qt::TextWordWrap, line)
                    .height();
    FMessage->SetHeight(height + 1);
    FMessage->SetAlign(TKVXAlign::Top);
  }
  // The hook runs after the message is placed, so custom controls go into the filled content area.
  if (FCreateCustomDialogs && content) FCreateCustomDialogs(content);
  FButtonsLayout = dynamic_cast<TKVXControl*>(dialog->FindStyleResource("DialogButtons"));

  using enum TKVXMessageButton;
  const auto has = [&](TKVXMessageButton b) { return (ARequest.Buttons & Buttons({b})) != 0; };
  // Default is OK, else Yes, else Retry; cancel is Cancel, else No, else OK. For Yes|No|Cancel,
  // Yes is default and Cancel is cancel. If none of the chosen kinds is present, no button gets
  // the flag and that key does nothing.
  const TKVXMessageButton defaultButton = has(sdButtonOK)    ? sdButtonOK
                                          : has(sdButtonYes) ? sdButtonYes
                                                             : sdButtonRetry;
  const TKVXMessageButton cancelButton = has(sdButtonCancel) ? sdButtonCancel
                                         : has(sdButtonNo)   ? sdButtonNo
                                                             : sdButtonOK;
  // Without a button row in the style, no buttons are created.
  for (int kind = 0; kind < KMessageButtonCount && FButtonsLayout; ++kind) {
    if (!has(TKVXMessageButton(kind))) continue;
    auto* button = new TKVXButton(FButtonsLayout);
    const std::string& text = ARequest.Texts[size_t(kind)];
    const qsizetype length = QString::fromStdString(text).size();
    button->SetAlign(TKVXAlign::Right);
    button->SetPosition(1000, button->y());
    button->SetMargins(TKVXBounds{6, 0, 0, 0});
    button->SetText(text);
    // Width by character count: 6 or fewer gives 70, 7 to 8 gives 85, more gives 93, so "Cancel"
    // gets 70.
    button->SetWidth(length <= 6 ? 70 : length <= 8 ? 85 : 93);
    button->ModalResult = TKVXModalResult(KButtonResults[kind]);
    button->Default = TKVXMessageButton(kind) == defaultButton;
    button->Cancel = TKVXMessageButton(kind) == cancelButton;
    button->SetStyleLookup(button->Default ? "shelldefaultbuttonstyle" : "shellbuttonstyle");
    button->OnClick = [this](QObject* ASender) { ButtonClick(ASender); };
    // Right-docked controls go from the right in child order: each new button docks first, so
    // the buttons read in enumeration order (Yes | No | Cancel); focus keeps that order too.
    button->lower();
  }
  // No extra height; SetDialogHeight adds 10 px to the parts it sums.
  SetDialogHeight(0);
  if (FBox) FBox->show();
  // Not stored: the helper is a child of the dialog and is deleted with it.
  new TKVXDialogCentring(dialog, FParent);
  dialog->setFocusPolicy(Qt::StrongFocus);
  dialog->show();
  // Focus puts Enter and Escape into TKVXDialogPanel::keyPressEvent.
  dialog->setFocus();
}

void TKVXSceneDialogManager::SetDialogHeight(double AExtra) {
  if (!FDialog) return;
  // Title 30, message 46 and buttons 40 with no extra give 126, which is set on both the box and
  // the dialog.
  const double height =
      OuterHeight(FTitle) + OuterHeight(FMessage) + OuterHeight(FButtonsLayout) + AExtra + 10;
  if (FBox) FBox->SetHeight(height);
  FDialog->SetHeight(height);
  FDialog->Realign();
}

void TKVXSceneDialogManager::Answer(int AResult) {
  // Moved out and cleared before the call, so each callback runs at most once, even if it shows
  // another dialog or triggers another click.
  TKVXPtr<IKVXSceneDialogCallback> callback = std::move(FCallBack);
  FCallBack = nullptr;
  try {
    // Only std::exception is caught and logged; any other exception leaves this method.
    if (callback) callback->OnDialogClose(AResult);
  } catch (const std::exception& e) {
    // The answer came from the user's click; the event loop has no one to hand this to.
    GlobalUtilsLog()->LogError(this, e, "Dialog callback failed");
  }
}

void TKVXSceneDialogManager::ButtonClick(QObject* ASender) {
  // The answer may release the last reference to this manager.
  const TKVXPtr<IKVXInterface> keep(this);
  // The depth stays raised for the whole click, so a ShowNextDialog reached from the callback
  // leaves the clicked panel alive.
  const TKVXAnswering answering(FAnswering);
  if (FCallBack) {
    auto* button = dynamic_cast<TKVXButton*>(ASender);
    KVX_ASSERT(button, "b");
    Answer(int(button->ModalResult));
  }
  // The dialog is destroyed whether or not there was a callback.
  DestroyDialog();
}

void TKVXSceneDialogManager::CloseButtonClick() {
  const TKVXPtr<IKVXInterface> keep(this);
  const TKVXAnswering answering(FAnswering);
  // Each callback runs once: the close button's answer drops it as a button's does.
  if (FCallBack) Answer(KDialogCloseResult);
  CloseDialog();
}

// Closing from code gives the callback no answer.
void TKVXSceneDialogManager::CloseDialog() { DestroyDialog(); }

void TKVXSceneDialogManager::DestroyDialog() {
  KVX_ASSERT(IsMainThread(), "TKVXSceneDialogManager.DestroyDialog");
  if (!FDialog) return;
  FDialog->hide();
  // Not deleted here, because the panel may be the sender of the click still running.
  FDelayedObjectsDestructor->FreeObjectWithDelay(FDialog);
  FDialog = nullptr;
  // Restarting the timer gathers several closes into one later flush.
  FDestroyTimer->start();
}

void TKVXSceneDialogManager::FlushDestruction() {
  FDestroyTimer->stop();
  if (FDelayedObjectsDestructor) FDelayedObjectsDestructor->DoDestruction();
  // FParent is a QPointer and may have been deleted, so the next request is shown only while it
  // still exists.
  if (!FDialog && !FWaiting.empty() && FParent) ShowNextDialog();
}

void TKVXSceneDialogManager::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  FCallBack = nullptr;
  // Waiting requests are dropped before the flush, so no queued dialog appears after finalization.
  FWaiting.clear();
  FlushDestruction();
}

}  // namespace kvx
