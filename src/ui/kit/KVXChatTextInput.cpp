/*
 * A chat input panel holding a single- or multi-line editor, a placeholder label over it, and
 * send, send-file and emoji buttons docked on the right. Every text change runs UpdateState, which
 * toggles the placeholder and the send button and tracks an '@' mention through the FOnMention
 * callbacks. Return sends, unless Shift is held in a multi-line editor. Send hands the input to
 * OnSend and clears it only if the input still exists afterwards.
 */
#include "ui/kit/KVXChatTextInput.h"

#include <QPointer>

#include "ui/kit/KVXMemo.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx {
namespace {

// Blank as the chat counts it: control characters and space.
bool IsTrimmedEmpty(const QString& AText) {
  // Any UTF-16 unit above 0x20 counts as content, so spaces and tabs alone are blank but a
  // no-break space (0xA0) is not.
  for (QChar c : AText)
    if (c.unicode() > 0x20) return false;
  return true;
}

bool OpensMentionAfter(QChar APrevious) {
  const char16_t c = APrevious.unicode();
  // Tab, line feed, carriage return or space, so an '@' inside a word such as a@b does not open a
  // mention.
  return c == 9 || c == 10 || c == 13 || c == 32;
}

TKVXButton* NewButton(QWidget* AParent, double AWidth, const TKVXBounds& AMargins,
                      const char* AStyleLookup) {
  auto* button = new TKVXButton(AParent);
  button->SetAlign(TKVXAlign::Right);
  button->SetWidth(AWidth);
  button->SetMargins(AMargins);
  button->SetStyleLookup(AStyleLookup);
  return button;
}

}  // namespace

TKVXChatTextInput::TKVXChatTextInput(QWidget* AOwner, EKVXChatTextInputKind AInputKind,
                                     bool ASingleLine)
    : TKVXPanel(AOwner) {
  // A public chat gets dark_ style lookups and shows the file and emoji buttons; every other kind
  // hides them.
  const std::string prefix = AInputKind == EKVXChatTextInputKind::publicChat ? "dark_" : "";
  const bool publicInput = AInputKind == EKVXChatTextInputKind::publicChat;
  // Docked from the right in this order: send outermost.
  FSendButton = NewButton(this, 44, {0, 0, 0, 0}, "send_buttonstyle");
  FSendButton->OnClick = [this](QObject*) { Send(); };
  FSendFileButton = NewButton(this, 16, {8, 0, 16, 0}, "sendfile_buttonstyle");
  FSendFileButton->OnClick = [this](QObject*) {
    if (OnSendFile) OnSendFile(this);
  };
  FSendFileButton->setVisible(publicInput);
  FEmojiButton = NewButton(this, 24, {8, 0, 16, 0}, "emoji_buttonstyle");
  FEmojiButton->OnClick = [this](QObject*) {
    if (OnShowEmoji) OnShowEmoji(this);
  };
  FEmojiButton->setVisible(publicInput);

  if (ASingleLine) {
    FEdit = new TKVXEdit(this);
  } else {
    auto* memo = new TKVXMemo(this);
    memo->SetChatLook();
    FEdit = memo;
  }
  FEdit->SetAlign(TKVXAlign::Client);
  FEdit->SetMargins({0, 8, 0, 0});
  FEdit->SetEditStyleLookup(prefix + "chat_memostyle");
  FEdit->SetMaxLength(MaxTextLength);
  FEdit->OnChangeTracking = [this](QObject*) { UpdateState(); };
  FEdit->OnKeyDown = [this](QObject*, uint16_t& AKey, char16_t&, Qt::KeyboardModifiers AShift) {
    KeyDown(AKey, AShift);
  };
  FEdit->OnEnter = [this](QObject*) { SetFocusEffect(true); };
  FEdit->OnExit = [this](QObject*) { SetFocusEffect(false); };

  FPlaceHolder = new TKVXLabel(this);
  FPlaceHolder->SetAlign(TKVXAlign::Client);
  FPlaceHolder->SetMargins({0, -2, 0, 0});
  FPlaceHolder->SetStyleLookup("placeholder_labelstyle");
  // Clicks reach the editor below.
  FPlaceHolder->SetHitTest(false);

  SetStyleLookup(prefix + "chat_Panelstyle");
  SetPadding({12, 4, 4, 4});
  // Focus given to the panel passes to the editor.
  setFocusProxy(FEdit->Editor());
  // Sets the placeholder and the send button to match the empty text from the start.
  UpdateState();
}

TKVXChatTextInput::~TKVXChatTextInput() {
  // The state update still closes an open mention; then the editor, destroyed after this part
  // of the input, must not call back into it.
  FEdit->Clear();
  FEdit->OnChangeTracking = nullptr;
  FEdit->OnKeyDown = nullptr;
  FEdit->OnEnter = nullptr;
  FEdit->OnExit = nullptr;
}

std::string TKVXChatTextInput::Text() const { return FEdit->Text(); }
void TKVXChatTextInput::SetText(const std::string& AText) { FEdit->SetText(AText); }
void TKVXChatTextInput::Clear() { FEdit->Clear(); }
std::string TKVXChatTextInput::PlaceHolderText() const { return FPlaceHolder->Text(); }
void TKVXChatTextInput::SetPlaceHolderText(const std::string& AText) {
  FPlaceHolder->SetText(AText);
}

void TKVXChatTextInput::SetFocus() {
  if (FEdit->isHidden()) FEdit->show();
  FEdit->Editor()->setFocus();
}

void TKVXChatTextInput::SetFocusOnActivate() {
  if (FEdit->isHidden()) FEdit->show();
  // A multi-line editor is undocked at zero width and docked again to fill the panel before it
  // takes focus.
  if (!FEdit->IsSingleLine()) {
    FEdit->SetAlign(TKVXAlign::None);
    FEdit->SetWidth(0);
    FEdit->SetAlign(TKVXAlign::Client);
  }
  KVXStylesHelper()->SetFocusOnActivate(FEdit->Editor());
}

bool TKVXChatTextInput::IsFocused() const { return FEdit->Editor()->hasFocus(); }

void TKVXChatTextInput::MoveCaretToTheEnd() { FEdit->MoveCaretToTheEnd(); }

void TKVXChatTextInput::UpdateState() {
  const QString text = FEdit->QText();
  const int length = int(text.size());
  FPlaceHolder->setVisible(text.isEmpty());
  FSendButton->setEnabled(!IsTrimmedEmpty(text));
  // Opens only when no mention is open. For example, text "hi @" (length 4, previous char a space)
  // sets FMentionPos to 3, and text "@" alone sets it to 0.
  if (text.endsWith(QLatin1Char('@')) && FMentionPos < 0 &&
      (length == 1 || OpensMentionAfter(text.at(length - 2)))) {
    FMentionPos = length - 1;
    if (FOnMention.Open) FOnMention.Open();
  } else if (length - 1 < FMentionPos) {
    // The "@" was deleted.
    FMentionPos = NoMention;
    if (FOnMention.Close) FOnMention.Close();
  }
  // Runs on every change while a mention is open, with the text after the '@': "hi @an" gives
  // "an".
  if (FMentionPos >= 0 && FOnMention.Filter)
    FOnMention.Filter(text.mid(FMentionPos + 1).toStdString());
}

void TKVXChatTextInput::KeyDown(uint16_t& AKey, Qt::KeyboardModifiers AShift) {
  // Return, Escape, Up and Down go to the mention handler first; when it takes the key, zeroing it
  // keeps the editor from acting on it too.
  if ((AKey == vkReturn || AKey == vkEscape || AKey == vkUp || AKey == vkDown) &&
      FOnMention.KeyDown && FOnMention.KeyDown(AKey)) {
    AKey = 0;
    return;
  }
  // Shift+Return in a multi-line editor leaves the key to the editor; every other Return sends.
  if (AKey == vkReturn && (!(AShift & Qt::ShiftModifier) || FEdit->IsSingleLine())) {
    AKey = 0;
    Send();
  }
}

void TKVXChatTextInput::Send() {
  if (!IsTrimmedEmpty(FEdit->QText())) {
    // The QPointer turns null if OnSend destroys this input, so nothing touches it afterwards.
    const QPointer<TKVXChatTextInput> self(this);
    if (OnSend) OnSend(this);
    if (!self) return;  // the host closed the chat
    FEdit->Clear();
  }
  // Focus returns to the editor even when blank text sent nothing.
  FEdit->Editor()->setFocus();
}

void TKVXChatTextInput::SetFocusEffect(bool AEnabled) {
  // Acts only when the style helper finds a child named focusEffect that is a glow effect.
  if (auto* glow =
          dynamic_cast<TKVXGlowEffect*>(KVXStylesHelper()->GetChild(this, "focusEffect"))) {
    glow->Enabled = AEnabled;
    glow->Attach();
  }
}

}  // namespace kvx
