// The switch, the only-one-visible set, the clipboard and attached interfaces.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <QVariantAnimation>
#include "KVXStyleTestSupport.h"
#include "ui/kit/KVX.FMX.Helpers.h"
#include "ui/kit/KVXClipboard.h"
#include "ui/kit/KVXOnlyOneFMXControl.h"
#include "ui/kit/KVXSwitchCtrl.h"

namespace kvx::test {
namespace {

// Each case gives width, height, knob side, knob top and the knob's left and right stops. For
// 60x30 the knob is 30 − 4 − 4 = 22 and the right stop is 60 − 4 − 22 = 34. For 30x60 the smaller
// side is the width, so both stops are 4. The frame fills the switch, with stroke 3 and no fill.
TEST(SwitchTest, KnobGeometryFollowsTheSmallerSide) {
  EnsureQtApplication();
  struct TCase {
    int Width, Height, Knob, Y, Left, Right;
  };
  for (const TCase& c :
       {TCase{60, 30, 22, 4, 4, 34}, TCase{30, 60, 22, 4, 4, 4}, TCase{100, 40, 32, 4, 4, 64}}) {
    TPMSwitch sw;
    sw.resize(c.Width, c.Height);
    sw.show();
    EXPECT_EQ(sw.Knob()->size(), QSize(c.Knob, c.Knob)) << c.Width << "x" << c.Height;
    EXPECT_EQ(sw.Knob()->y(), c.Y);
    EXPECT_EQ(sw.PosLeft(), c.Left);
    EXPECT_EQ(sw.PosRight(), c.Right);
    EXPECT_EQ(sw.Frame()->geometry(), sw.rect());
    EXPECT_EQ(sw.Frame()->Stroke().Thickness, 3);
    EXPECT_EQ(sw.Frame()->Fill().Kind, TKVXBrush::TKind::None);
  }
}

// Sends a left press and then a release at the centre straight to the widget; the release reports
// no buttons held.
void Click(QWidget& AWidget) {
  const QPointF at(AWidget.width() / 2.0, AWidget.height() / 2.0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, AWidget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&AWidget, &event);
  }
}

// Clicks flip the value at once and call OnChange with the switch as sender; SetValue from code
// moves the knob but leaves changes at 2.
TEST(SwitchTest, ClicksToggleAndTellCodeDoesNot) {
  EnsureQtApplication();
  TPMSwitch sw;
  // The knob's clock is stepped by hand.
  auto step = [&](int AMs) {
    // Pausing stops the animation's own timer, so only step advances it, and never past its
    // duration.
    QVariantAnimation* a = sw.KnobAnimation();
    a->pause();
    a->setCurrentTime(std::min(a->duration(), a->currentTime() + AMs));
  };
  sw.resize(60, 30);
  sw.show();
  int changes = 0;
  sw.OnChange = [&](QObject* s) {
    EXPECT_EQ(s, &sw);
    ++changes;
  };
  Click(sw);
  EXPECT_EQ(sw.Value(), TPMSwitchValue::SwitchRight);
  step(200);
  EXPECT_EQ(sw.Knob()->x(), 34);
  Click(sw);
  // The return runs from 34 to 4 in 200 ms, so 100 ms in gives 34 − 15 = 19.
  step(100);
  EXPECT_EQ(sw.Knob()->x(), 19);  // half way back, linearly
  step(100);
  EXPECT_EQ(sw.Value(), TPMSwitchValue::SwitchLeft);
  EXPECT_EQ(sw.Knob()->x(), 4);
  EXPECT_EQ(changes, 2);
  sw.SetValue(TPMSwitchValue::SwitchRight);
  step(200);
  EXPECT_EQ(sw.Knob()->x(), 34);
  EXPECT_EQ(changes, 2);
}

// a starts selected but nothing shows until SetVisible(true). Selecting a widget outside the set
// clears the selection, gives index -1 and hides b. SetEnabled reaches both members.
TEST(OnlyOneVisibleTest, OnlyTheSelectedControlShows) {
  EnsureQtApplication();
  QWidget host;
  auto* a = new QWidget(&host);
  auto* b = new QWidget(&host);
  QWidget stranger;
  host.show();
  TOnlyOneFMXControlVisible set({a, b}, a, false, true);
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  set.SetVisible(true);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  set.SetSelected(b);
  EXPECT_FALSE(a->isVisible());
  EXPECT_TRUE(b->isVisible());
  set.SetSelected(&stranger);
  EXPECT_EQ(set.Selected(), nullptr);
  EXPECT_EQ(set.ItemIndex(), -1);
  EXPECT_FALSE(b->isVisible());
  set.SetEnabled(false);
  EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(b->isEnabled());
}

TEST(ClipboardTest, OnlyTheClientsOwnLinksAreHandedOut) {
  EnsureQtApplication();
  QClipboard* clipboard = QGuiApplication::clipboard();
  TKVXClipboard ours;
  const std::pair<const char*, const char*> cases[] = {
      {"  kvx://join?meeting=12  ", "kvx://join?meeting=12"},
      {"https://example.invalid", ""},
      {"KVX://upper", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    clipboard->setText(text);
    EXPECT_EQ(ours.GetText(), expected) << text;
  }
  // The clipboard takes ownership of the mime data.
  auto* data = new QMimeData;
  data->setImageData(QImage(4, 4, QImage::Format_ARGB32));
  clipboard->setMimeData(data);
  EXPECT_EQ(ours.GetText(), "");
  ours.SetText("kvx:set");
  EXPECT_EQ(clipboard->text().toStdString(), "kvx:set");
  ours.Clear();
  EXPECT_EQ(clipboard->text().toStdString(), "");
  // GetInstance hands back the same object on each call until ReleaseInstance.
  EXPECT_EQ(TKVXClipboard::GetInstance(), TKVXClipboard::GetInstance());
  TKVXClipboard::ReleaseInstance();
}

class TItem : public TKVXInterfacedObject {};

// A second SetAttachedIntf reuses the single holder child. The first item drops back to the test's
// one reference, and the second holds two until deleting the owner releases one.
TEST(AttachedIntfTest, OneHolderPerOwnerReleasedWithIt) {
  EnsureQtApplication();
  auto first = MakeKVX<TItem>(), second = MakeKVX<TItem>();
  auto* owner = new QObject;
  EXPECT_EQ(GetAttachedIntf(owner), nullptr);
  SetAttachedIntf(owner, first);
  SetAttachedIntf(owner, second);
  EXPECT_EQ(owner->children().size(), 1);
  EXPECT_EQ(GetAttachedIntf(owner), second);
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(second->RefCount(), 2);
  delete owner;
  EXPECT_EQ(second->RefCount(), 1);

  // The content is ten times the viewport's height, so the maximum is above zero and reaching it
  // is a real check.
  QScrollArea list;
  auto* content = new QWidget;
  content->resize(100, 1000);
  list.setWidget(content);
  list.resize(100, 100);
  list.show();
  ScrollListBoxToEnd(&list);
  EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
  EXPECT_GT(list.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace kvx::test
