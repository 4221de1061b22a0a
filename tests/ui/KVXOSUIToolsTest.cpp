/*
 * Checks how the OS UI tools turn DPI into scale factors and answer window and desktop queries.
 * TFakeScreens feeds a chosen system DPI and monitor list to the tools and counts monitor
 * enumerations, which lets the second test see when a per-display scale is cached. The last two
 * tests use the Qt offscreen screens and real widgets instead, after EnsureQtApplication.
 */
#include "ui/KVXOSUIToolsImpl.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "KVXUITestSupport.h"
#include "ui/KVXMainFormManager.h"

namespace kvx {
namespace {

// Screens as a test describes them; counts the enumerations.
class TFakeScreens : public TKVXInterfacedObject, public virtual IKVXScreenMetrics {
 public:
  // A negative X DPI reports failure, which the table uses for the no-screen case; Y is not read
  // then.
  bool SystemDpi(double& AX, double& AY) override {
    if (SystemDpiX < 0) return false;
    AX = SystemDpiX;
    AY = SystemDpiY;
    return true;
  }
  // Each call is counted, so a test can tell a cached per-display scale from a fresh enumeration.
  std::vector<TKVXMonitorMetrics> Monitors() override {
    ++Enumerations;
    return List;
  }
  double SystemDpiX = 96, SystemDpiY = 96;
  std::vector<TKVXMonitorMetrics> List;
  int Enumerations = 0;
};

TEST(OSUITools, SystemScaleIsTheDpiOver96) {
  struct TCase {
    double X, Y;
    TKVXScalePoint Scale;
    int ScaledTen;
  };
  // The expected scale is DPI over 96 per axis when both axes are at least 96, e.g. 192/96 = 2 and
  // 120/96 = 1.25. A low axis on either side (40) or a failed DPI query gives 1 on both. The
  // integer forms round: 10 × 1.5 = 15, and 3 × 1.25 = 3.75 gives 4.
  const TCase cases[] = {
      {144, 144, {1.5f, 1.5f}, 15}, {96, 96, {1, 1}, 10},       {40, 40, {1, 1}, 10},
      {144, 40, {1, 1}, 10},        {192, 120, {2, 1.25f}, 20}, {-1, -1, {1, 1}, 10},  // no screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    auto screens = MakeKVX<TFakeScreens>();
    screens->SystemDpiX = c.X;
    screens->SystemDpiY = c.Y;
    auto tools = MakeKVX<TKVXOSUITools>(screens);
    EXPECT_EQ(tools->GetDPIScale(), c.Scale);
    EXPECT_EQ(tools->DPIScaleX(10), c.ScaledTen);
    EXPECT_FLOAT_EQ(tools->DPIScaleX(10.0f), 10.0f * c.Scale.X);
    EXPECT_FLOAT_EQ(tools->DPIScaleY(10.0f), 10.0f * c.Scale.Y);
    EXPECT_EQ(tools->DPIScaleY(3), int(std::lround(3 * c.Scale.Y)));
  }
}

TEST(OSUITools, DisplayScaleIsComputedOncePerDisplay) {
  auto screens = MakeKVX<TFakeScreens>();
  screens->List = {{KVXBoundsRect(0, 0, 1920, 1040), 96, 96},
                   {KVXBoundsRect(1920, 0, 1280, 680), 144, 144}};
  auto tools = MakeKVX<TKVXOSUITools>(screens);
  // Display 1 is the 144 DPI monitor. Asking for it twice enumerates once, so the scale is cached
  // per display index, and display 0 costs one more enumeration.
  EXPECT_EQ(tools->GetDPIScaleForDisplay(1), (TKVXScalePoint{1.5f, 1.5f}));
  EXPECT_EQ(tools->GetDPIScaleForDisplay(1), (TKVXScalePoint{1.5f, 1.5f}));
  EXPECT_EQ(screens->Enumerations, 1);
  EXPECT_EQ(tools->GetDPIScaleForDisplay(0), (TKVXScalePoint{1, 1}));
  EXPECT_EQ(screens->Enumerations, 2);
  // A display that does not exist has the neutral scale.
  EXPECT_EQ(tools->GetDPIScaleForDisplay(7), (TKVXScalePoint{1, 1}));
  EXPECT_EQ(tools->GetDPIScaleForDisplay(-1), (TKVXScalePoint{1, 1}));
}

TEST(OSUITools, QtScreensWorkAreaAndSwitches) {
  test::EnsureQtApplication();
  auto tools = MakeKVX<TKVXOSUITools>();
  // The offscreen platform reports 96 dots per inch on one screen.
  EXPECT_EQ(tools->GetDPIScale(), (TKVXScalePoint{1, 1}));
  EXPECT_EQ(tools->GetDPIScaleForDisplay(0), (TKVXScalePoint{1, 1}));
  // Only left, width and height are compared with the primary screen's available area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const TKVXRect work = tools->GetTaskbarParameters();
  EXPECT_EQ(work.Left, area.left());
  EXPECT_EQ(work.Right - work.Left, area.width());
  EXPECT_EQ(work.Bottom - work.Top, area.height());
  EXPECT_FALSE(tools->UseWebview());
  EXPECT_FALSE(tools->MainFormIsMinimized());
  EXPECT_EQ(TKVXOSUITools::MainFormHWND(), 0u);

  // The forced-full-screen switch is the process's.
  tools->SetForceFullScreen(true);
  // A fresh tools object sees the switch, so it is reset below to keep it from leaking into later
  // tests.
  EXPECT_TRUE(MakeKVX<TKVXOSUITools>()->GetForceFullScreen());
  tools->SetForceFullScreen(false);

  // previous starts false so the checks prove the call wrote true into it.
  bool previous = false;
  EXPECT_TRUE(TKVXOSUITools::SetDesktopComposition(false, previous));
  EXPECT_TRUE(previous);
  previous = false;
  EXPECT_TRUE(TKVXOSUITools::ShowWindowsContentWhileMoving(false, previous));
  EXPECT_TRUE(previous);
}

TEST(OSUITools, SetOnTopShowsAndRestoresTheWindowFlags) {
  test::EnsureQtApplication();
  auto tools = MakeKVX<TKVXOSUITools>();
  // A null form must be ignored.
  tools->SetOnTop(nullptr);
  QWidget form;
  form.resize(200, 100);
  form.showMinimized();
  const Qt::WindowFlags flags = form.windowFlags();
  // A minimized form is shown and un-minimized, and its window flags end as they began.
  tools->SetOnTop(&form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());
  EXPECT_EQ(form.windowFlags(), flags);
  // A form that stays on top by itself keeps it.
  QWidget pinned;
  pinned.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  tools->SetOnTop(&pinned);
  EXPECT_TRUE(pinned.isVisible());
  EXPECT_TRUE(pinned.windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
}  // namespace kvx
