#pragma once
// The chat input: an editor with a placeholder, a send button and, in the public chat, buttons
// to send a file and to pick an emoji. Enter sends, Shift+Enter breaks the line. An "@" typed
// at the start or after a blank opens a mention: the host hears the text typed after it and,
// while its list of people is open, may take Enter, Escape and the arrows. Positions and the
// 5000-unit limit count UTF-16 units. Main thread only.

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/style/KVXStyledControl.h"

namespace kvx {

class TKVXCustomEdit;

enum class EKVXChatTextInputKind { privateChat = 0, publicChat = 1 };

struct TMentionEvents {
  std::function<void()> Open;
  std::function<void()> Close;
  // The text typed after the "@".
  std::function<void(const std::string& AFilter)> Filter;
  // Enter (13), Escape (27), Up (38) or Down (40) while a list may be open: true when handled.
  std::function<bool(uint16_t AKey)> KeyDown;
};

class TKVXChatTextInput : public TKVXPanel {
 public:
  static constexpr int MaxTextLength = 5000;
  static constexpr int NoMention = INT_MIN;

  // ASingleLine: a single-line edit in place of the memo (any Enter sends).
  TKVXChatTextInput(QWidget* AOwner, EKVXChatTextInputKind AInputKind, bool ASingleLine = false);
  ~TKVXChatTextInput() override;

  std::string Text() const;
  void SetText(const std::string& AText);
  void Clear();
  std::string PlaceHolderText() const;
  void SetPlaceHolderText(const std::string& AText);
  // Shows the editor when hidden and focuses it (focusing the input does the same).
  void SetFocus();
  // The same through the styles helper, after forcing the memo to lay out again.
  void SetFocusOnActivate();
  bool IsFocused() const;
  void MoveCaretToTheEnd();

  // With the input as sender; the host reads Text in OnSend.
  TKVXSenderEvent OnSend, OnSendFile, OnShowEmoji;
  TMentionEvents* OnMention() { return &FOnMention; }
  // The "@" of the open mention; negative when none is open.
  int MentionPos() const { return FMentionPos; }
  void SetMentionPos(int AValue) { FMentionPos = AValue; }

  TKVXButton* SendButton() const { return FSendButton; }
  TKVXButton* SendFileButton() const { return FSendFileButton; }
  TKVXButton* EmojiButton() const { return FEmojiButton; }
  TKVXCustomEdit* Edit() const { return FEdit; }
  TKVXLabel* PlaceHolder() const { return FPlaceHolder; }

 private:
  void UpdateState();
  void KeyDown(uint16_t& AKey, Qt::KeyboardModifiers AShift);
  void Send();
  void SetFocusEffect(bool AEnabled);

  TKVXButton* FSendFileButton = nullptr;
  TKVXButton* FSendButton = nullptr;
  TKVXButton* FEmojiButton = nullptr;
  TKVXCustomEdit* FEdit = nullptr;
  TKVXLabel* FPlaceHolder = nullptr;
  TMentionEvents FOnMention;
  int FMentionPos = NoMention;
};

}  // namespace kvx
