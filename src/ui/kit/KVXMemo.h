#pragma once
// Text editors as controls: a memo of several lines and a single-line edit, each over Qt's
// native editor (its focus proxy, filling the control) with the looks of the active style and
// FMX-like events. Lengths count UTF-16 units, as QString does. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/style/KVXStyleObjects.h"

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

namespace kvx {

// The FMX key codes OnKeyDown sees.
inline constexpr uint16_t vkBack = 8, vkTab = 9, vkReturn = 13, vkEscape = 27, vkLeft = 37,
                          vkUp = 38, vkRight = 39, vkDown = 40, vkDelete = 46;

// AKey is the key's code (0 for a character), AKeyChar the character typed (0 for none). A
// handler consumes the key by setting what was given to 0.
using TKVXKeyEvent = std::function<void(QObject* ASender, uint16_t& AKey, char16_t& AKeyChar,
                                        Qt::KeyboardModifiers AShift)>;

class TKVXCustomEdit : public TKVXControl {
 public:
  virtual QString QText() const = 0;
  std::string Text() const { return QText().toStdString(); }
  // Cut to MaxLength.
  virtual void SetText(const QString& AText) = 0;
  void SetText(const std::string& AText) { SetText(QString::fromStdString(AText)); }
  virtual void Clear() = 0;
  // At most this many UTF-16 units, typed, pasted or set; 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  virtual void SetMaxLength(int AMaxLength) = 0;
  virtual void MoveCaretToTheEnd() = 0;
  virtual bool IsSingleLine() const = 0;
  // The native editor: it takes the focus and the keys.
  QWidget* Editor() const { return FEditor; }
  // The active style's native look of that name.
  void SetEditStyleLookup(const std::string& ALookup);

  // After every change of the text, by the user or by code.
  TKVXSenderEvent OnChangeTracking;
  TKVXKeyEvent OnKeyDown;
  TKVXSenderEvent OnEnter, OnExit;

 protected:
  // AEditor, made without a parent, becomes the control's child.
  TKVXCustomEdit(QWidget* AParent, QWidget* AEditor);
  void resizeEvent(QResizeEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void TextChanged();

  int FMaxLength = 0;

 private:
  // True when OnKeyDown consumed the key.
  bool KeyDown(QKeyEvent* AEvent);
  QWidget* FEditor;
};

class TKVXMemo : public TKVXCustomEdit {
 public:
  explicit TKVXMemo(QWidget* AParent = nullptr);
  QString QText() const override;
  using TKVXCustomEdit::SetText;
  void SetText(const QString& AText) override;
  void Clear() override;
  void SetMaxLength(int AMaxLength) override;
  void MoveCaretToTheEnd() override;
  bool IsSingleLine() const override { return false; }
  // Scroll bars hidden, words wrapped.
  void SetChatLook();
  QPlainTextEdit* PlainTextEdit() const;
};

class TKVXEdit : public TKVXCustomEdit {
 public:
  explicit TKVXEdit(QWidget* AParent = nullptr);
  QString QText() const override;
  using TKVXCustomEdit::SetText;
  void SetText(const QString& AText) override;
  void Clear() override;
  void SetMaxLength(int AMaxLength) override;
  void MoveCaretToTheEnd() override;
  bool IsSingleLine() const override { return true; }
  QLineEdit* LineEdit() const;
};

// AText cut to at most AMax UTF-16 units (none for AMax <= 0), never inside a surrogate pair.
QString CutToLength(const QString& AText, int AMax);

}  // namespace kvx
