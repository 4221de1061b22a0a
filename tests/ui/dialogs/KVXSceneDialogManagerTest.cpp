// Scene dialogs over the built-in style: default and cancel buttons, answers, sizes, texts, the
// delayed freeing and dialogs that wait their turn.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QKeyEvent>

#include "KVXStyleTestSupport.h"
#include "foundation/text/KVXResourceStrings.h"
#include "ui/dialogs/KVXSceneDialogManagerImpl.h"

namespace kvx::test {
namespace {

class SceneDialogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(LoadStyleFromFile(BuiltInStyleFile()));
    SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
    Parent = std::make_unique<TKVXLayout>();
    Parent->resize(1200, 700);
    Manager = MakeKVX<TKVXSceneDialogManager>(MakeKVX<TKVXDelayedObjectsDestructor>());
    Manager->SetParent(Parent.get());
  }
  void TearDown() override {
    Manager->Finalize();
    Manager = nullptr;
    Parent.reset();
    SetGlobalLangUIHook(nullptr);
    SetActiveStyle(nullptr);
    PumpPosted();
  }
  TKVXPtr<IKVXSceneDialogCallback> Record(const std::string& ATag = "") {
    return MethodToSceneDialogCallback(
        [this, ATag](int r) { Answers.push_back(ATag + std::to_string(r)); });
  }
  std::vector<TKVXButton*> ShownButtons() {
    auto* layout = Manager->Dialog()->FindStyleResource("DialogButtons");
    std::vector<TKVXButton*> out;
    for (QObject* o : layout->children())
      if (auto* b = dynamic_cast<TKVXButton*>(o)) out.push_back(b);
    return out;
  }
  TKVXButton* ButtonWith(const std::string& AText) {
    for (TKVXButton* b : ShownButtons())
      if (b->Text() == AText) return b;
    return nullptr;
  }
  std::string Caption() {
    return dynamic_cast<IKVXCaption*>(Manager->Dialog()->FindStyleResource("DialogCaption"))
        ->Text();
  }

  std::unique_ptr<TKVXLayout> Parent;
  TKVXPtr<TKVXSceneDialogManager> Manager;
  std::vector<std::string> Answers;
};

TEST_F(SceneDialogManagerTest, DefaultAndCancelButtons) {
  struct TCase {
    TKVXMessageButtons Set;
    const char* Default;
    const char* Cancel;
  };
  const TCase cases[] = {
      {kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}), "Yes", "No"},
      {kvx::Buttons({TKVXMessageButton::sdButtonOK, TKVXMessageButton::sdButtonCancel}), "OK",
       "Cancel"},
      {kvx::Buttons({TKVXMessageButton::sdButtonAbort, TKVXMessageButton::sdButtonIgnore}), "", ""},
      {kvx::Buttons({TKVXMessageButton::sdButtonRetry, TKVXMessageButton::sdButtonOK}), "OK", "OK"},
  };
  for (const TCase& c : cases) {
    Manager->ShowDialog("Go on?", TKVXMessageType::sdMessageConfirmation, c.Set, Record());
    std::string def, cancel;
    for (TKVXButton* b : ShownButtons()) {
      if (b->Default) def = b->Text();
      if (b->Cancel) cancel = b->Text();
      EXPECT_EQ(b->StyleLookup(), b->Default ? "shelldefaultbuttonstyle" : "shellbuttonstyle");
    }
    EXPECT_EQ(def, c.Default);
    EXPECT_EQ(cancel, c.Cancel);
    Manager->CloseDialog();
  }
  EXPECT_TRUE(Answers.empty());
}

TEST_F(SceneDialogManagerTest, AnswersRunOnceAndTheDialogIsFreedAfterTheClick) {
  Manager->ShowDialog("Leave the meeting?", TKVXMessageType::sdMessageConfirmation,
                      kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}),
                      Record());
  QPointer<TKVXStyledControl> dialog = Manager->Dialog();
  ButtonWith("No")->OnClick(ButtonWith("No"));
  EXPECT_EQ(Answers, std::vector<std::string>{"7"});
  EXPECT_EQ(Manager->Dialog(), nullptr);
  EXPECT_TRUE(dialog);  // hidden, freed later
  EXPECT_FALSE(dialog->isVisible());
  Manager->FlushDestruction();
  EXPECT_FALSE(dialog);

  // The close button answers 8; Enter and Escape press the default and cancel buttons.
  Manager->ShowDialog("Saved.", TKVXMessageType::sdMessageInformation,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record());
  auto* close = dynamic_cast<TKVXControl*>(Manager->Dialog()->FindStyleResource("CloseButton"));
  close->OnClick(close);
  Manager->ShowDialog(
      "Retry?", TKVXMessageType::sdMessageError,
      kvx::Buttons({TKVXMessageButton::sdButtonRetry, TKVXMessageButton::sdButtonCancel}),
      Record());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(Manager->Dialog(), &enter);
  Manager->ShowDialog(
      "Retry?", TKVXMessageType::sdMessageError,
      kvx::Buttons({TKVXMessageButton::sdButtonRetry, TKVXMessageButton::sdButtonCancel}),
      Record());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(Manager->Dialog(), &escape);
  EXPECT_EQ(Answers, (std::vector<std::string>{"7", "8", "4", "2"}));
}

TEST_F(SceneDialogManagerTest, WidthCaptionsAndButtonTexts) {
  Parent->resize(400, 600);
  TKVXMessageButtonsText names;
  names[static_cast<size_t>(TKVXMessageButton::sdButtonYes)] = "  ";
  names[static_cast<size_t>(TKVXMessageButton::sdButtonNo)] = "Not now, thanks";
  Manager->ShowCustomDialog(
      "   ", "Join?", TKVXMessageType::sdMessageConfirmation,
      kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}), Record(),
      names);
  EXPECT_EQ(Manager->Dialog()->width(), 400);
  EXPECT_EQ(Caption(), "Confirmation");
  ASSERT_NE(ButtonWith("Yes"), nullptr);
  EXPECT_EQ(ButtonWith("Yes")->width(), 70);
  EXPECT_EQ(ButtonWith("Not now, thanks")->width(), 93);
  Manager->CloseDialog();

  Parent->resize(1200, 600);
  names = {};
  names[static_cast<size_t>(TKVXMessageButton::sdButtonOK)] = "Confirm";
  Manager->ShowCustomDialog("Custom", "x", TKVXMessageType::sdConfigNow,
                            kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record(), names);
  EXPECT_EQ(Manager->Dialog()->width(), 500);
  EXPECT_EQ(Caption(), "Custom");
  EXPECT_EQ(ButtonWith("Confirm")->width(), 85);
  Manager->CloseDialog();
  Manager->ShowDialog("x", TKVXMessageType::sdConfigNow,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record());
  EXPECT_EQ(Caption(), "");
}

TEST_F(SceneDialogManagerTest, MessageHeightIsTheSumOfItsLines) {
  const std::string message =
      "First line\nA second line that is long enough to wrap inside the "
      "dialog box at least once, maybe twice\nThird";
  Manager->ShowDialog(message, TKVXMessageType::sdMessageWarning,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record());
  auto* label = dynamic_cast<TKVXLabel*>(Manager->Dialog()->FindStyleResource("DialogMsg"));
  ASSERT_NE(label, nullptr);
  const QFontMetrics metrics(label->ResultingTextSettings().Font.ToQFont());
  int sum = 0;
  for (const QString& line : QString::fromStdString(message).split('\n'))
    sum +=
        metrics.boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, line).height();
  EXPECT_EQ(label->height(), sum + 1);
  EXPECT_GT(sum, 3 * metrics.height());  // the long line wrapped
  EXPECT_LT(sum, 6 * metrics.height());  // and was measured as wide as the dialog lets it be
  EXPECT_EQ(Manager->Dialog()->height(),
            int(40 + label->height() + 32 + 12 + 10));  // title, message, buttons with margin, 10
}

TEST_F(SceneDialogManagerTest, ASecondDialogWaitsItsTurn) {
  Manager->ShowDialog("first", TKVXMessageType::sdMessageInformation,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record("a"));
  Manager->ShowDialog("second", TKVXMessageType::sdMessageInformation,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record("b"));
  Manager->ShowDialog("third", TKVXMessageType::sdMessageInformation,
                      kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record("c"));
  EXPECT_EQ(Manager->WaitingCount(), 2u);
  ButtonWith("OK")->OnClick(ButtonWith("OK"));
  EXPECT_EQ(Manager->Dialog(), nullptr);  // not inside the click
  Manager->FlushDestruction();
  ASSERT_NE(Manager->Dialog(), nullptr);
  EXPECT_EQ(dynamic_cast<TKVXLabel*>(Manager->Dialog()->FindStyleResource("DialogMsg"))->Text(),
            "second");
  ButtonWith("OK")->OnClick(ButtonWith("OK"));
  EXPECT_EQ(Answers, (std::vector<std::string>{"a1", "b1"}));
  Manager->Finalize();  // drops the third unseen
  EXPECT_EQ(Manager->WaitingCount(), 0u);
  EXPECT_EQ(Manager->Dialog(), nullptr);
  EXPECT_EQ(Answers.size(), 2u);
}

}  // namespace
}  // namespace kvx::test
