// Scene dialogs over the built-in style: default and cancel buttons, answers, sizes, texts, the
// delayed freeing, dialogs that wait their turn, a manager released in its own answer, the
// button order, the place on a resized parent and the pictures of the icons.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include "KVXStyleTestSupport.h"
#include "foundation/text/KVXResourceStrings.h"
#include "ui/dialogs/KVXSceneDialogManagerImpl.h"

namespace kvx::test {
namespace {

class SceneDialogManagerTest : public ::testing::Test {
 protected:
  // The style loads before any dialog is shown, because the dialog's parts are looked up by style
  // resource names such as DialogButtons and DialogCaption.
  void SetUp() override {
    EnsureQtApplication();
    ASSERT_TRUE(LoadStyleFromFile(BuiltInStyleFile()));
    SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
    Parent = std::make_unique<TKVXLayout>();
    Parent->resize(1200, 700);
    Manager = MakeKVX<TKVXSceneDialogManager>(MakeKVX<TKVXDelayedObjectsDestructor>());
    Manager->SetParent(Parent.get());
  }
  // Teardown runs in reverse order: the manager is finalized and released before its parent goes,
  // the global hooks are cleared, and posted events are pumped so that the delayed destructor
  // frees what is left.
  void TearDown() override {
    if (Manager) Manager->Finalize();
    Manager = nullptr;
    Parent.reset();
    SetGlobalLangUIHook(nullptr);
    SetActiveStyle(nullptr);
    PumpPosted();
  }
  // Each answer is stored as the tag followed by the answer number; for example, Record("a")
  // answered with 1 stores "a1".
  TKVXPtr<IKVXSceneDialogCallback> Record(const std::string& ATag = "") {
    return MethodToSceneDialogCallback(
        [this, ATag](int r) { Answers.push_back(ATag + std::to_string(r)); });
  }
  // Only direct children of the DialogButtons layout that are TKVXButton count, in child order;
  // spacers and other children are skipped.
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
    // The DialogCaption resource must implement IKVXCaption; otherwise the dynamic_cast yields
    // null and this call fails.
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
  // Yes/No sets Yes as default and No as cancel; Abort/Ignore sets neither; with Retry and OK, OK
  // is both default and cancel. An empty string means that no button carried the flag.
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
      // The style lookup follows the Default flag, so exactly the default button gets the default
      // look.
      EXPECT_EQ(b->StyleLookup(), b->Default ? "shelldefaultbuttonstyle" : "shellbuttonstyle");
    }
    EXPECT_EQ(def, c.Default);
    EXPECT_EQ(cancel, c.Cancel);
    // CloseDialog closes without answering, which the empty Answers check after the loop confirms.
    Manager->CloseDialog();
  }
  EXPECT_TRUE(Answers.empty());
}

TEST_F(SceneDialogManagerTest, AnswersRunOnceAndTheDialogIsFreedAfterTheClick) {
  Manager->ShowDialog("Leave the meeting?", TKVXMessageType::sdMessageConfirmation,
                      kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}),
                      Record());
  QPointer<TKVXStyledControl> dialog = Manager->Dialog();
  // The click answers 7 at once. The manager forgets the dialog immediately but only hides the
  // widget; FlushDestruction then frees it, and the QPointer turns null.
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
  // Traced in order: No gave 7, the close button 8, Enter pressed the default Retry for 4, and
  // Escape pressed Cancel for 2.
  EXPECT_EQ(Answers, (std::vector<std::string>{"7", "8", "4", "2"}));
}

TEST_F(SceneDialogManagerTest, WidthCaptionsAndButtonTexts) {
  // With a 400-wide parent the dialog takes the full 400; the later 1200-wide parent gives the
  // dialog 500.
  Parent->resize(400, 600);
  TKVXMessageButtonsText names;
  names[static_cast<size_t>(TKVXMessageButton::sdButtonYes)] = "  ";
  names[static_cast<size_t>(TKVXMessageButton::sdButtonNo)] = "Not now, thanks";
  Manager->ShowCustomDialog(
      "   ", "Join?", TKVXMessageType::sdMessageConfirmation,
      kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}), Record(),
      names);
  EXPECT_EQ(Manager->Dialog()->width(), 400);
  // A blank custom caption falls back to the caption of the message type, just as the blank Yes
  // text falls back to "Yes" below.
  EXPECT_EQ(Caption(), "Confirmation");
  ASSERT_NE(ButtonWith("Yes"), nullptr);
  EXPECT_EQ(ButtonWith("Yes")->width(), 70);
  // Button widths come from the loaded built-in style and the text's size, so they change if
  // either changes.
  EXPECT_EQ(ButtonWith("Not now, thanks")->width(), 93);
  Manager->CloseDialog();

  Parent->resize(1200, 600);
  // Clearing the array drops every earlier custom text, so only the OK button's "Confirm" applies.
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
  // Without a custom caption, sdConfigNow shows an empty caption.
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
  // Each line between newlines is measured on its own, with word wrap at the label's width; the 1
  // << 20 height leaves room so that no line's height is clipped.
  for (const QString& line : QString::fromStdString(message).split('\n'))
    sum +=
        metrics.boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, line).height();
  EXPECT_EQ(label->height(), sum + 1);
  // Three unwrapped lines would give exactly three line heights, so more shows wrapping; fewer
  // than six shows the long line was measured at the label's full width.
  EXPECT_GT(sum, 3 * metrics.height());  // the long line wrapped
  EXPECT_LT(sum, 6 * metrics.height());  // and was measured as wide as the dialog lets it be
  // For example, a 60-pixel label gives a dialog 40 + 60 + 32 + 12 + 10 = 154 pixels high.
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
  // The first dialog shows at once; the second and third queue behind it.
  EXPECT_EQ(Manager->WaitingCount(), 2u);
  ButtonWith("OK")->OnClick(ButtonWith("OK"));
  // The next queued dialog is not shown during the click; it appears only once FlushDestruction
  // has run.
  EXPECT_EQ(Manager->Dialog(), nullptr);  // not inside the click
  Manager->FlushDestruction();
  ASSERT_NE(Manager->Dialog(), nullptr);
  EXPECT_EQ(dynamic_cast<TKVXLabel*>(Manager->Dialog()->FindStyleResource("DialogMsg"))->Text(),
            "second");
  ButtonWith("OK")->OnClick(ButtonWith("OK"));
  EXPECT_EQ(Answers, (std::vector<std::string>{"a1", "b1"}));
  // Finalize drops the queued third dialog without calling its callback, which is why only two
  // answers exist.
  Manager->Finalize();  // drops the third unseen
  EXPECT_EQ(Manager->WaitingCount(), 0u);
  EXPECT_EQ(Manager->Dialog(), nullptr);
  EXPECT_EQ(Answers.size(), 2u);
}

// A scene that goes in answer to its dialog releases the manager inside the click: the dialog
// under the click lives until the click is over (AddressSanitizer shows any use after it).
TEST_F(SceneDialogManagerTest, AManagerReleasedInItsOwnAnswerFreesTheDialogAfterTheClick) {
  // The parent must be visible for QTest::mouseClick to deliver real mouse events through the
  // widget tree.
  Parent->show();
  for (const char* clicked : {"No", "CloseButton"}) {
    SCOPED_TRACE(clicked);
    Manager->ShowDialog(
        "Leave?", TKVXMessageType::sdMessageConfirmation,
        kvx::Buttons({TKVXMessageButton::sdButtonYes, TKVXMessageButton::sdButtonNo}),
        MethodToSceneDialogCallback([this](int r) {
          Answers.push_back(std::to_string(r));
          Manager = nullptr;  // the last reference
        }));
    QPointer<TKVXStyledControl> dialog = Manager->Dialog();
    QWidget* target = std::string(clicked) == "No"
                          ? static_cast<QWidget*>(ButtonWith("No"))
                          : static_cast<QWidget*>(dialog->FindStyleResource("CloseButton"));
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    EXPECT_EQ(Manager, nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isVisible());
    PumpPosted();
    EXPECT_FALSE(dialog);
    // Each round needs a fresh manager, because the previous one was released inside its own
    // answer.
    Manager = MakeKVX<TKVXSceneDialogManager>(MakeKVX<TKVXDelayedObjectsDestructor>());
    Manager->SetParent(Parent.get());
  }
  EXPECT_EQ(Answers, (std::vector<std::string>{"7", "8"}));
}

// The buttons read in their enumeration order, the default one first (Yes | No | Cancel), in
// place and in the picture; the dialog stays in the middle of a parent that changes size.
TEST_F(SceneDialogManagerTest, ButtonsReadInOrderAndTheDialogStaysCentred) {
  Parent->show();
  Manager->ShowDialog("Save the changes?", TKVXMessageType::sdMessageConfirmation,
                      kvx::Buttons({TKVXMessageButton::sdButtonCancel,
                                    TKVXMessageButton::sdButtonNo, TKVXMessageButton::sdButtonYes}),
                      Record());
  TKVXStyledControl* dialog = Manager->Dialog();
  const auto left = [&](const char* AText) {
    return ButtonWith(AText)->mapTo(dialog, QPoint()).x();
  };
  // The buttons were passed as Cancel, No, Yes, yet they read left to right as Yes, No, Cancel.
  EXPECT_LT(left("Yes"), left("No"));
  EXPECT_LT(left("No"), left("Cancel"));
  // The right edge of the last button stays at least 16 pixels inside the dialog.
  EXPECT_LE(left("Cancel") + ButtonWith("Cancel")->width(), dialog->width() - 16);

  // Along the buttons' middle line the default button's colour comes first, then the others'.
  const QImage picture = dialog->grab().toImage();
  const int y = ButtonWith("Yes")->mapTo(dialog, ButtonWith("Yes")->rect().center()).y();
  std::vector<QRgb> colours;  // each run of one button colour, left to right
  for (int x = 0; x < picture.width(); ++x) {
    // Masking with 0xFFFFFF drops the alpha byte so that only the RGB values are compared.
    const QRgb c = picture.pixel(x, y) & 0xFFFFFF;
    // Pixels of other colours are skipped without ending a run, so No and Cancel, which share one
    // colour, add only a single entry.
    if ((c == 0xED7121 || c == 0xE9EBF0) && (colours.empty() || colours.back() != c))
      colours.push_back(c);
  }
  EXPECT_EQ(colours, (std::vector<QRgb>{0xED7121, 0xE9EBF0}));

  for (const QSize size : {QSize(900, 500), QSize(520, 900)}) {
    Parent->resize(size);
    // The centre must follow each resize; for 900x500 the rectangle's centre is (449,249), because
    // QRect's right edge is 899.
    EXPECT_EQ(dialog->geometry().center().x(), QRect(QPoint(), size).center().x());
    EXPECT_EQ(dialog->geometry().center().y(), QRect(QPoint(), size).center().y());
  }
}

// Each icon's glyph is cut out of its disc (or triangle): the glyph's pixels are not the
// shape's.
TEST_F(SceneDialogManagerTest, TheIconsShowTheirGlyphs) {
  struct TCase {
    TKVXMessageType Type;
    QRgb Fill;
    QPointF Shape;  // a point of the shape outside the glyph, as a share of the icon's size
  };
  const TCase cases[] = {
      {TKVXMessageType::sdMessageWarning, 0xF5A623, {0.33, 0.79}},
      {TKVXMessageType::sdMessageError, 0xE5484D, {0.21, 0.5}},
      {TKVXMessageType::sdMessageInformation, 0x3B445B, {0.21, 0.5}},
      {TKVXMessageType::sdMessageConfirmation, 0x3CB371, {0.21, 0.5}},
  };
  Parent->show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    Manager->ShowDialog("x", c.Type, kvx::Buttons({TKVXMessageButton::sdButtonOK}), Record());
    auto* icon = dynamic_cast<QWidget*>(Manager->Dialog()->FindStyleResource("DialogIcon"));
    ASSERT_NE(icon, nullptr);
    const QImage picture = icon->grab().toImage();
    // A different icon size would move the sample points, so the size is checked first.
    ASSERT_EQ(picture.size(), QSize(24, 24));
    const QRgb shape =
        picture.pixel(int(c.Shape.x() * picture.width()), int(c.Shape.y() * picture.height()));
    // The centre pixel (12,12) lies on the glyph, so it must not have the shape's fill.
    const QRgb glyph = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_EQ(shape & 0xFFFFFF, c.Fill);
    EXPECT_NE(glyph & 0xFFFFFF, c.Fill);
    Manager->CloseDialog();
    // Flushing after each case frees the closed dialog, so the next case starts with no dialog
    // awaiting destruction.
    Manager->FlushDestruction();
  }
}

}  // namespace
}  // namespace kvx::test
