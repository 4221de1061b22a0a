// The chat input: mentions, keys, sending, its children and styles, the length limit, focus.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "KVXStyleTestSupport.h"
#include "ui/kit/KVXChatTextInput.h"
#include "ui/kit/KVXMemo.h"

namespace kvx::test {
namespace {

using TEvents = std::vector<std::string>;

// Reads the whole built-in style file into one string for TActiveStyle.
std::string BuiltInStyleText() {
  std::ifstream in(BuiltInStyleFile());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each input is made as a child of one shown 400 by 100 window, which is made the active window so
// the focus checks can take effect.
class ChatTextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Window = std::make_unique<QWidget>();
    Window->resize(400, 100);
    Window->show();
    QApplication::setActiveWindow(Window.get());
  }
  void TearDown() override {
    // Resetting the window destroys any input still parented to it before PumpPosted runs.
    Window.reset();
    PumpPosted();
  }
  // Each input is 400 by 60 at the window's origin. Mention callbacks append "open", "close" and
  // "filter <text>" to Events, and sends append to Sent.
  TKVXChatTextInput* MakeInput(EKVXChatTextInputKind AKind = EKVXChatTextInputKind::privateChat,
                               bool ASingleLine = false) {
    auto* input = new TKVXChatTextInput(Window.get(), AKind, ASingleLine);
    input->setGeometry(0, 0, 400, 60);
    input->show();
    TMentionEvents* mention = input->OnMention();
    mention->Open = [this] { Events.push_back("open"); };
    mention->Close = [this] { Events.push_back("close"); };
    mention->Filter = [this](const std::string& AText) { Events.push_back("filter " + AText); };
    input->OnSend = [this](QObject* ASender) {
      // The text is read at send time; the expectations below show the input clearing itself after
      // a send.
      Sent.push_back(static_cast<TKVXChatTextInput*>(ASender)->Text());
    };
    return input;
  }
  // Characters as typed; '\b' is Backspace, '\n' Shift+Enter.
  static void Type(TKVXChatTextInput* AInput, const std::string& AKeys) {
    // Keys go to the inner editor widget, which is where the input watches typing.
    QWidget* editor = AInput->Edit()->Editor();
    for (char c : AKeys) {
      if (c == '\b')
        QTest::keyClick(editor, Qt::Key_Backspace);
      else if (c == '\n')
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
      else
        QTest::keyClick(editor, c);
    }
  }
  // Returns the events so far and empties the list, so each check sees only what happened since
  // the previous Take.
  TEvents Take() { return std::exchange(Events, {}); }

  std::unique_ptr<QWidget> Window;
  TEvents Events;
  std::vector<std::string> Sent;
};

// Pos is the index of the opening '@', for example 2 in "a @". Each filter string is the text
// typed after it, including spaces and a second '@', until a Backspace erases the '@' itself and
// "close" is told.
TEST_F(ChatTextInputTest, AnAtSignAtTheStartOrAfterABlankOpensAMention) {
  struct TCase {
    const char* Keys;
    TEvents Told;
    int Pos;
  };
  const TCase cases[] = {
      {"@", {"open", "filter "}, 0},
      {"a@", {}, TKVXChatTextInput::NoMention},
      {"a @", {"open", "filter "}, 2},
      {"a\n@", {"open", "filter "}, 2},
      {"a @bob", {"open", "filter ", "filter b", "filter bo", "filter bob"}, 2},
      {"a @bob\b\b\b\b",
       {"open", "filter ", "filter b", "filter bo", "filter bob", "filter bo", "filter b",
        "filter ", "close"},
       TKVXChatTextInput::NoMention},
      // A second at sign while one is open opens nothing.
      {"@x @", {"open", "filter ", "filter x", "filter x ", "filter x @"}, 0},
      // After a closed mention, a new one opens.
      {"@\b@", {"open", "filter ", "close", "open", "filter "}, 0},
  };
  for (const TCase& c : cases) {
    TKVXChatTextInput* input = MakeInput();
    Type(input, c.Keys);
    EXPECT_EQ(Take(), c.Told) << c.Keys;
    EXPECT_EQ(input->MentionPos(), c.Pos) << c.Keys;
    // Close is cleared before the delete because destroying an input with an open mention tells
    // "close", as the last test shows; otherwise that event would land in the next case's list.
    input->OnMention()->Close = nullptr;
    delete input;
  }
}

// While KeyDown returns true, the mention list takes Return, Escape, Up and Down, so nothing is
// sent. Left is never offered.
TEST_F(ChatTextInputTest, EnterSendsUnlessTheMentionListTakesIt) {
  TKVXChatTextInput* input = MakeInput();
  std::vector<uint16_t> offered;
  bool handled = true;
  input->OnMention()->KeyDown = [&](uint16_t AKey) {
    offered.push_back(AKey);
    return handled;
  };
  Type(input, "hi");
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left})
    QTest::keyClick(input->Edit()->Editor(), key);
  // The four codes are offered in the order the keys were pressed: Return, Escape, Up, Down.
  EXPECT_EQ(offered, (std::vector<uint16_t>{13, 27, 38, 40}));
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(input->Text(), "hi");
  EXPECT_TRUE(input->SendButton()->isEnabled());
  EXPECT_FALSE(input->PlaceHolder()->isVisibleTo(input));

  // With the list declining the key, the keypad Enter sends "hi", clears the text, shows the
  // placeholder again and disables the button.
  handled = false;
  QTest::keyClick(input->Edit()->Editor(), Qt::Key_Enter);  // the keypad's Enter too
  EXPECT_EQ(Sent, std::vector<std::string>{"hi"});
  EXPECT_EQ(input->Text(), "");
  EXPECT_TRUE(input->PlaceHolder()->isVisibleTo(input));
  EXPECT_FALSE(input->SendButton()->isEnabled());

  // The send button sends as Enter does.
  input->SetText("by button");
  // The button's Click goes through the same send path as Enter.
  input->SendButton()->Click();
  EXPECT_EQ(Sent, (std::vector<std::string>{"hi", "by button"}));
}

TEST_F(ChatTextInputTest, BlankTextIsNotSentAndKeepsTheFocus) {
  TKVXChatTextInput* input = MakeInput();
  input->SetFocus();
  ASSERT_TRUE(input->IsFocused());
  // Three spaces count as blank: the button stays disabled, and Return neither sends nor clears
  // them nor moves the focus.
  Type(input, "   ");
  EXPECT_FALSE(input->SendButton()->isEnabled());
  QTest::keyClick(input->Edit()->Editor(), Qt::Key_Return);
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(input->Text(), "   ");
  EXPECT_TRUE(input->IsFocused());
  // Shift+Enter breaks the memo's line.
  input->Clear();
  Type(input, "a\nb");
  EXPECT_EQ(input->Text(), "a\nb");
  EXPECT_TRUE(Sent.empty());
}

// In single-line mode Shift+Enter sends instead of breaking the line, and an '@' still opens a
// mention.
TEST_F(ChatTextInputTest, ASingleLineEditSendsOnAnyEnter) {
  TKVXChatTextInput* input = MakeInput(EKVXChatTextInputKind::privateChat, true);
  ASSERT_TRUE(input->Edit()->IsSingleLine());
  Type(input, "one\n");
  EXPECT_EQ(Sent, std::vector<std::string>{"one"});
  Type(input, "@");
  EXPECT_EQ(Take(), (TEvents{"open", "filter "}));
}

TEST_F(ChatTextInputTest, ChildrenAndStylesFollowTheKindOfChat) {
  // The built-in style is made active so that style lookups and native sheets resolve against it.
  TActiveStyle style(BuiltInStyleText());
  struct TCase {
    EKVXChatTextInputKind Kind;
    bool Extras;
    const char* Panel;
    const char* Memo;
    QRect Editor;
  };
  // Padding 12, 4, 4, 4; send 44 wide at the far right; file 16 and emoji 24, each with margins
  // 8 left and 16 right; the editor 8 below the top.
  for (const TCase& c : {TCase{EKVXChatTextInputKind::privateChat, false, "chat_Panelstyle",
                               "chat_memostyle", QRect(12, 12, 340, 44)},
                         TCase{EKVXChatTextInputKind::publicChat, true, "dark_chat_Panelstyle",
                               "dark_chat_memostyle", QRect(12, 12, 252, 44)}}) {
    // Worked layout at 400 by 60: send x = 400 - 4 - 44 = 352, height 60 - 8 = 52. File x = 352 -
    // 16 - 16 = 320, emoji x = 320 - 8 - 16 - 24 = 272. Editor width is 352 - 12 = 340, or 272 - 8
    // - 12 = 252 with the extras; y = 4 + 8 = 12.
    TKVXChatTextInput* input = MakeInput(c.Kind);
    EXPECT_EQ(input->StyleLookup(), c.Panel);
    EXPECT_NE(ActiveStyle()->Template(c.Panel), nullptr);
    const std::string sheet = ActiveStyle()->NativeStyleSheet(c.Memo);
    EXPECT_FALSE(sheet.empty());
    // The editor's Qt style sheet must equal the native sheet the style gives for the memo lookup
    // of this kind.
    EXPECT_EQ(input->Edit()->Editor()->styleSheet().toStdString(), sheet);
    EXPECT_EQ(input->SendButton()->geometry(), QRect(352, 4, 44, 52));
    EXPECT_EQ(input->SendFileButton()->isVisibleTo(input), c.Extras);
    EXPECT_EQ(input->EmojiButton()->isVisibleTo(input), c.Extras);
    if (c.Extras) {
      EXPECT_EQ(input->SendFileButton()->geometry(), QRect(320, 4, 16, 52));
      EXPECT_EQ(input->EmojiButton()->geometry(), QRect(272, 4, 24, 52));
    }
    EXPECT_EQ(input->Edit()->geometry(), c.Editor);
    EXPECT_EQ(input->PlaceHolder()->geometry(), QRect(12, 2, c.Editor.width(), 54));
    // Every child's own style lookup must name a template that exists in the active style.
    for (TKVXStyledControl* styled :
         std::initializer_list<TKVXStyledControl*>{input->SendButton(), input->SendFileButton(),
                                                   input->EmojiButton(), input->PlaceHolder()})
      EXPECT_NE(ActiveStyle()->Template(styled->StyleLookup()), nullptr) << styled->StyleLookup();
    delete input;
  }
  // Only the public kind shows the file and emoji buttons. The handlers count a click only when
  // the sender is the input rather than the button.
  TKVXChatTextInput* input = MakeInput(EKVXChatTextInputKind::publicChat);
  int files = 0, emojis = 0;
  input->OnSendFile = [&](QObject* ASender) { files += ASender == input; };
  input->OnShowEmoji = [&](QObject* ASender) { emojis += ASender == input; };
  input->SendFileButton()->Click();
  input->EmojiButton()->Click();
  EXPECT_EQ(files, 1);
  EXPECT_EQ(emojis, 1);
}

// Typing "bc" after 4999 units keeps only "b". Pasting 20 'p' after 4990 keeps 10, and setting
// 6000 characters keeps the first 5000.
TEST_F(ChatTextInputTest, TheTextStopsAt5000UnitsTypedPastedOrSet) {
  for (bool singleLine : {false, true}) {
    SCOPED_TRACE(singleLine ? "edit" : "memo");
    TKVXChatTextInput* input = MakeInput(EKVXChatTextInputKind::privateChat, singleLine);
    // Compared without printing 5000 characters on a failure.
    auto is = [&](const std::string& AExpected) { return input->Text() == AExpected; };
    input->SetText(std::string(4999, 'a'));
    // The caret goes to the end so typed and pasted text is appended rather than inserted at the
    // start.
    input->MoveCaretToTheEnd();
    Type(input, "bc");
    EXPECT_TRUE(is(std::string(4999, 'a') + "b")) << input->Text().size();

    input->SetText(std::string(4990, 'a'));
    input->MoveCaretToTheEnd();
    QGuiApplication::clipboard()->setText(QString(20, QLatin1Char('p')));
    if (singleLine)
      static_cast<TKVXEdit*>(input->Edit())->LineEdit()->paste();
    else
      static_cast<TKVXMemo*>(input->Edit())->PlainTextEdit()->paste();
    EXPECT_TRUE(is(std::string(4990, 'a') + std::string(10, 'p'))) << input->Text().size();

    input->SetText(std::string(6000, 's'));
    EXPECT_TRUE(is(std::string(5000, 's'))) << input->Text().size();
    delete input;
  }
}

TEST_F(ChatTextInputTest, PastedTextReplacingASelectionIsCutToTheRoomLeft) {
  TKVXChatTextInput* input = MakeInput();
  QPlainTextEdit* memo = static_cast<TKVXMemo*>(input->Edit())->PlainTextEdit();
  input->SetText(std::string(4000, 'a'));
  // With all 4000 characters selected, the paste replaces them, so the room is the full 5000 and
  // the first 5000 of 6000 'p' are kept.
  memo->selectAll();
  QGuiApplication::clipboard()->setText(QString(6000, QLatin1Char('p')));
  memo->paste();
  EXPECT_TRUE(input->Text() == std::string(5000, 'p')) << input->Text().size();
  // Never half a surrogate pair: "😀" is two UTF-16 units.
  input->SetText(std::string(4999, 'a'));
  input->MoveCaretToTheEnd();
  QGuiApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
  memo->paste();
  EXPECT_TRUE(input->Text() == std::string(4999, 'a')) << input->Text().size();
  // "x" plus the pair is three units; a limit of 2 would end inside the pair, so only "x" is kept.
  // A limit of 0 gives an empty string.
  EXPECT_EQ(CutToLength(QString::fromUtf8("x\xF0\x9F\x98\x80"), 2), QString("x"));
  EXPECT_EQ(CutToLength(QString("abc"), 0), QString());
}

TEST_F(ChatTextInputTest, TheFocusEffectGlowsWhileTheEditorHasTheFocus) {
  TActiveStyle style(BuiltInStyleText());
  TKVXChatTextInput* input = MakeInput();
  // A second editor in the same window is there to take the focus away from the input.
  auto* other = new QLineEdit(Window.get());
  other->show();
  // Applying the style lookup builds the style's resources, including the "focusEffect" glow
  // looked up next.
  input->ApplyStyleLookup();
  auto* glow = dynamic_cast<TKVXGlowEffect*>(input->FindStyleResource("focusEffect"));
  ASSERT_NE(glow, nullptr);
  // The glow's parent is the widget whose graphics effect is set while it glows and removed while
  // it does not.
  auto* glowing = qobject_cast<QWidget*>(glow->parent());
  EXPECT_FALSE(glow->Enabled);
  input->setFocus();  // the input passes the focus to its editor
  EXPECT_TRUE(input->IsFocused());
  EXPECT_TRUE(glow->Enabled);
  EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(glowing->graphicsEffect()), nullptr);
  other->setFocus();
  EXPECT_FALSE(input->IsFocused());
  EXPECT_FALSE(glow->Enabled);
  EXPECT_EQ(glowing->graphicsEffect(), nullptr);
  // After the focus returns, the editor is back at the 340 px width of the private layout computed
  // above.
  input->SetFocusOnActivate();
  EXPECT_TRUE(input->IsFocused());
  EXPECT_EQ(input->Edit()->geometry().width(), 340);  // laid out again at its full width
}

// Typing '@' opens a mention; Take drops its events so only what the destructor tells is checked.
TEST_F(ChatTextInputTest, DestructionClearsTheTextAndClosesAnOpenMention) {
  TKVXChatTextInput* input = MakeInput();
  Type(input, "@");
  Take();
  delete input;
  EXPECT_EQ(Take(), TEvents{"close"});
}

}  // namespace
}  // namespace kvx::test
