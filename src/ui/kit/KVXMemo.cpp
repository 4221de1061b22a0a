/*
 * Each control puts a native Qt editor inside itself and filters the editor's events. Key presses
 * become OnKeyDown with FMX key codes, focus changes become OnEnter and OnExit, and the editor's
 * textChanged signal becomes OnChangeTracking. The length limit is enforced at each way text
 * enters: SetText cuts before handing text over, the single-line edit uses QLineEdit's own
 * maximum, and the memo's private editor cuts typed keys, pastes and input-method commits to the
 * room left. Every cut goes through CutToLength.
 */
#include "ui/kit/KVXMemo.h"

#include <algorithm>
#include <climits>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "ui/style/KVXStyleManager.h"

namespace kvx {
namespace {

// Only these keys get an FMX code; every other key gives 0 and reaches OnKeyDown as a character
// instead.
uint16_t KeyCodeOf(int AQtKey) {
  switch (AQtKey) {
    case Qt::Key_Backspace:
      return vkBack;
    case Qt::Key_Tab:
      return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vkReturn;
    case Qt::Key_Escape:
      return vkEscape;
    case Qt::Key_Left:
      return vkLeft;
    case Qt::Key_Up:
      return vkUp;
    case Qt::Key_Right:
      return vkRight;
    case Qt::Key_Down:
      return vkDown;
    case Qt::Key_Delete:
      return vkDelete;
    default:
      return 0;
  }
}

// Keeps the memo within its owner's limit, whichever way text comes in.
class TKVXMemoEditor : public QPlainTextEdit {
 public:
  void SetMaxLength(int AMaxLength) { FMaxLength = AMaxLength; }

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    // Return and Enter count as one line break, whatever text the event carries.
    const bool lineBreak = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    const QString text = lineBreak ? QStringLiteral("\n") : AEvent->text();
    const bool inserts =
        !text.isEmpty() && (lineBreak || text.at(0).isPrint() || text.at(0) == QLatin1Char('\t'));
    // Only input longer than the room left is cut here, e.g. an emoji of two UTF-16 units with
    // room 1 is cut to nothing rather than half a pair; input that fits takes the editor's own
    // path.
    if (inserts && FMaxLength > 0 && text.size() > Room()) {
      textCursor().insertText(CutToLength(text, Room()));
      AEvent->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(AEvent);
  }
  void insertFromMimeData(const QMimeData* ASource) override {
    // Paste and drop both arrive here; text is cut to the room left and inserted as plain text,
    // while the no-limit and non-text cases go to the base.
    if (FMaxLength > 0 && ASource && ASource->hasText()) {
      insertPlainText(CutToLength(ASource->text(), Room()));
      return;
    }
    QPlainTextEdit::insertFromMimeData(ASource);
  }
  void inputMethodEvent(QInputMethodEvent* AEvent) override {
    if (FMaxLength > 0 && AEvent->commitString().size() > Room()) {
      // A copy of the event with the same preedit text and attributes, with only its commit string
      // cut and the replaced range kept.
      QInputMethodEvent cut(AEvent->preeditString(), AEvent->attributes());
      cut.setCommitString(CutToLength(AEvent->commitString(), Room()), AEvent->replacementStart(),
                          AEvent->replacementLength());
      QPlainTextEdit::inputMethodEvent(&cut);
      return;
    }
    QPlainTextEdit::inputMethodEvent(AEvent);
  }

 private:
  // What may still come in, the selection it replaces counted.
  int Room() const {
    const QTextCursor cursor = textCursor();
    // characterCount includes the closing paragraph separator, hence the -1.
    const int length = document()->characterCount() - 1;
    // E.g. limit 10, text hello and two characters selected: 10 - 5 + 2 gives room 7.
    return FMaxLength - length + (cursor.selectionEnd() - cursor.selectionStart());
  }
  int FMaxLength = 0;
};

}  // namespace

QString CutToLength(const QString& AText, int AMax) {
  if (AMax <= 0) return {};
  if (AText.size() <= AMax) return AText;
  // E.g. a, b and an emoji make four units; AMax 3 would end on the high half, so only ab is kept.
  const bool splitsPair = AText.at(AMax - 1).isHighSurrogate();
  return AText.left(splitsPair ? AMax - 1 : AMax);
}

// --- TKVXCustomEdit

TKVXCustomEdit::TKVXCustomEdit(QWidget* AParent, QWidget* AEditor)
    : TKVXControl(AParent), FEditor(AEditor) {
  // The editor becomes a child, is shown, and takes the focus given to the control.
  FEditor->setParent(this);
  FEditor->show();
  setFocusProxy(FEditor);
  // The filter turns the editor's keys and focus changes into this control's events.
  FEditor->installEventFilter(this);
}

void TKVXCustomEdit::SetEditStyleLookup(const std::string& ALookup) {
  StyleNativeControl(FEditor, ALookup);
}

void TKVXCustomEdit::resizeEvent(QResizeEvent* AEvent) {
  TKVXControl::resizeEvent(AEvent);
  // The editor always fills the whole control.
  FEditor->setGeometry(rect());
}

bool TKVXCustomEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FEditor) {
    switch (AEvent->type()) {
      case QEvent::KeyPress:
        // A consumed key stops here and never reaches the editor.
        if (KeyDown(static_cast<QKeyEvent*>(AEvent))) return true;
        break;
      case QEvent::FocusIn:
        if (OnEnter) OnEnter(this);
        break;
      case QEvent::FocusOut:
        if (OnExit) OnExit(this);
        break;
      default:
        break;
    }
  }
  return TKVXControl::eventFilter(AWatched, AEvent);
}

bool TKVXCustomEdit::KeyDown(QKeyEvent* AEvent) {
  // Without a handler, every key goes to the editor.
  if (!OnKeyDown) return false;
  uint16_t key = KeyCodeOf(AEvent->key());
  const QString text = AEvent->text();
  // A character is passed only when the key has no code, so Backspace reaches the handler as key 8
  // with character 0.
  char16_t keyChar = key == 0 && !text.isEmpty() ? char16_t(text.at(0).unicode()) : 0;
  const uint16_t givenKey = key;
  const char16_t givenChar = keyChar;
  OnKeyDown(this, key, keyChar, AEvent->modifiers());
  // The key counts as consumed only when the handler zeroed a value that was not 0, e.g. typing a
  // and setting the character to 0 drops the key; any other change the handler makes is not passed
  // to the editor.
  if ((givenKey != 0 && key == 0) || (givenChar != 0 && keyChar == 0)) {
    AEvent->accept();
    return true;
  }
  return false;
}

void TKVXCustomEdit::TextChanged() {
  // Reached from the editor's textChanged signal, so a SetText from code fires it just as typing
  // does.
  if (OnChangeTracking) OnChangeTracking(this);
}

// --- TKVXMemo

// The editor keeps its own copy of the limit: it is made before the base that holds ours.
TKVXMemo::TKVXMemo(QWidget* AParent) : TKVXCustomEdit(AParent, new TKVXMemoEditor) {
  QObject::connect(PlainTextEdit(), &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
}

void TKVXMemo::SetMaxLength(int AMaxLength) {
  FMaxLength = AMaxLength;
  // The cast holds because the constructor always passes a TKVXMemoEditor.
  static_cast<TKVXMemoEditor*>(PlainTextEdit())->SetMaxLength(AMaxLength);
}

QPlainTextEdit* TKVXMemo::PlainTextEdit() const { return static_cast<QPlainTextEdit*>(Editor()); }

QString TKVXMemo::QText() const { return PlainTextEdit()->toPlainText(); }

void TKVXMemo::SetText(const QString& AText) {
  // setPlainText bypasses the editor's key and paste filters, so the text is cut here.
  PlainTextEdit()->setPlainText(FMaxLength > 0 ? CutToLength(AText, FMaxLength) : AText);
}

void TKVXMemo::Clear() { PlainTextEdit()->clear(); }

void TKVXMemo::MoveCaretToTheEnd() { PlainTextEdit()->moveCursor(QTextCursor::End); }

void TKVXMemo::SetChatLook() {
  QPlainTextEdit* edit = PlainTextEdit();
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// --- TKVXEdit

TKVXEdit::TKVXEdit(QWidget* AParent) : TKVXCustomEdit(AParent, new QLineEdit()) {
  QObject::connect(LineEdit(), &QLineEdit::textChanged, this, [this] { TextChanged(); });
  // 32767 is QLineEdit's default maximum, used whenever no limit is set.
  LineEdit()->setMaxLength(32767);
}

QLineEdit* TKVXEdit::LineEdit() const { return static_cast<QLineEdit*>(Editor()); }

QString TKVXEdit::QText() const { return LineEdit()->text(); }

void TKVXEdit::SetText(const QString& AText) {
  LineEdit()->setText(FMaxLength > 0 ? CutToLength(AText, FMaxLength) : AText);
}

void TKVXEdit::Clear() { LineEdit()->clear(); }

void TKVXEdit::SetMaxLength(int AMaxLength) {
  FMaxLength = AMaxLength;
  // Zero or less restores that default; otherwise QLineEdit itself enforces the limit on typing
  // and pasting.
  LineEdit()->setMaxLength(AMaxLength > 0 ? AMaxLength : 32767);
}

// false: the caret moves without selecting.
void TKVXEdit::MoveCaretToTheEnd() { LineEdit()->end(false); }

}  // namespace kvx
