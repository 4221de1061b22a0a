// The stage window's keys, drops and caption.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTest>

#include "KVXUITestSupport.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "ui/KVXQtMainLoop.h"
#include "ui/KVXWindowedFmxStageViewerImpl.h"

namespace kvx::test {
namespace {

// Counting for the markers' sake only: Qt owns these widgets.
class TUncounted : public virtual IKVXInterface {
 public:
  // Both counts return a constant 1, so reference counting through these marker interfaces never
  // frees the widget, and its lifetime stays with its Qt parent.
  int32_t _AddRef() noexcept override { return 1; }
  int32_t _Release() noexcept override { return 1; }
};

// The test expects the window to ask HasExclusiveKeyboardAccess at each key press: after Exclusive
// turns false, the very next Ctrl+S reaches the window's shortcut.
class TExclusiveEdit : public QLineEdit,
                       public TUncounted,
                       public virtual IKVXExclusiveKeyboardAccess {
 public:
  using QLineEdit::QLineEdit;
  bool HasExclusiveKeyboardAccess() override { return Exclusive; }
  bool Exclusive = true;
};

// Records each drag event type it receives and the drop position, and accepts the proposed action
// so that the sender sees the drop as taken.
class TBlackHole : public QWidget, public TUncounted, public virtual IKVXDragDropBlackHole {
 public:
  explicit TBlackHole(QWidget* AParent) : QWidget(AParent) { setAcceptDrops(true); }
  std::vector<QEvent::Type> Received;
  QPoint DropPos;

 protected:
  void dragEnterEvent(QDragEnterEvent* AEvent) override {
    Received.push_back(AEvent->type());
    AEvent->acceptProposedAction();
  }
  void dropEvent(QDropEvent* AEvent) override {
    Received.push_back(AEvent->type());
    DropPos = AEvent->position().toPoint();
    AEvent->acceptProposedAction();
  }
};

class WindowedStageViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Window = MakeKVX<TKVXWindowedFmxStageViewer>(1.0f, 1.0f, "tile-7");
  }
  void TearDown() override {
    Window->Finalize();
    Window = nullptr;
    // Finalize runs before the last reference goes, and the deferred deletions are delivered here
    // so that widgets queued with deleteLater are gone before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TKVXPtr<TKVXWindowedFmxStageViewer> Window;
};

TEST_F(WindowedStageViewerTest, ExclusiveKeyboardAccessKeepsKeysFromTheWindowsShortcuts) {
  auto* edit = new TExclusiveEdit(Window->GetFmxRoot());
  int saves = 0;
  auto* shortcut = new QShortcut(QKeySequence("Ctrl+S"), Window.get());
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++saves; });
  Window->Show();
  // Qt routes key clicks and window-context shortcuts only to an active window with a focus
  // widget; the assert stops the test early if focus never arrived.
  QApplication::setActiveWindow(Window.get());
  edit->setFocus();
  ASSERT_EQ(Window->focusWidget(), edit);

  // While Exclusive is true, Ctrl+S must not fire the shortcut, and the plain letters must still
  // land in the edit.
  QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClicks(edit, "ab");
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(edit->text(), "ab");

  edit->Exclusive = false;  // it answers for now, not once
  QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  Window->Hide();
}

TEST_F(WindowedStageViewerTest, DropOverABlackHoleOrItsChildrenGoesToTheBlackHole) {
  QWidget* root = Window->GetFmxRoot();
  auto* hole = new TBlackHole(root);
  hole->setGeometry(100, 100, 300, 200);
  auto* edit = new QLineEdit(hole);  // accepts drops of its own
  edit->setGeometry(10, 20, 100, 30);
  auto* other = new QWidget(root);
  other->setGeometry(500, 0, 100, 100);

  // Points are in root coordinates: (115,125) falls inside the edit, which sits at
  // (110,120)-(210,150), yet the hole is expected; (150,250) is in the hole outside the edit;
  // (510,10) is in other; (-5,-5) hits nothing and gives nullptr.
  struct {
    QPoint At;
    QWidget* Expected;
  } cases[] = {{{115, 125}, hole}, {{150, 250}, hole}, {{510, 10}, other}, {{-5, -5}, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(Window->ObjectAtPoint(c.At), c.Expected) << c.At.x() << "," << c.At.y();

  QMimeData data;
  data.setText("dropped");
  // Both events go straight to the child edit at its (5,5), and the window must hand them to the
  // hole; the edit sits at (10,20) in the hole, so the drop arrives at (15,25). An empty edit text
  // shows that the edit's own drop handling never ran.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &drop);
  EXPECT_EQ(hole->Received, (std::vector<QEvent::Type>{QEvent::DragEnter, QEvent::Drop}));
  EXPECT_EQ(hole->DropPos, QPoint(15, 25));  // in the black hole's own coordinates
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(edit->text(), "");
}

class TSharingName : public TKVXInterfacedObject, public virtual IKVXApplicationSharingNameInfos {
 public:
  TSharingName(std::string AId, std::string AName) : FId(std::move(AId)), FName(std::move(AName)) {}
  std::string GetSorrelElementID() override { return FId; }
  std::string GetName() override { return FName; }

 private:
  std::string FId, FName;
};

TEST_F(WindowedStageViewerTest, SharedApplicationNameBecomesTheCaptionOfItsElementsWindow) {
  // With the Qt main loop installed globally, bus deliveries are posted as Qt events, and
  // sendPostedEvents in send delivers them on the spot; the global loop is cleared at the end.
  SetGlobalMainLoop(MakeKVX<TKVXQtMainLoop>());
  auto bus = NewBus();
  auto tile = MakeKVX<TKVXWindowedFmxStageViewer>(1.0f, 1.0f, "tile-7", bus);
  EXPECT_EQ(tile->windowTitle(), "tile-7");
  auto send = [&](const char* AId, const char* AName) {
    bus->Send(KSharingNameChangedChannel, MakeKVX<TSharingName>(AId, AName));
    QCoreApplication::sendPostedEvents();
  };
  // Only a message whose element ID equals the window's own "tile-7" changes the caption, and the
  // null message leaves "Slides" in place.
  send("tile-8", "Other");
  EXPECT_EQ(tile->windowTitle(), "tile-7");
  send("tile-7", "Slides");
  EXPECT_EQ(tile->windowTitle(), "Slides");
  bus->Send(KSharingNameChangedChannel, nullptr);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(tile->windowTitle(), "Slides");

  tile->Finalize();  // off the bus
  send("tile-7", "Late");
  EXPECT_EQ(tile->windowTitle(), "Slides");
  // After Finalize the message "Late" is not applied, and a count of 1 means that only this test's
  // pointer still holds the window.
  EXPECT_EQ(tile->RefCount(), 1);
  SetGlobalMainLoop(nullptr);
}

}  // namespace
}  // namespace kvx::test
