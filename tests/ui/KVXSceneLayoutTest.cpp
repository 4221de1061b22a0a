// Fitting view layouts into their bounds and measuring wrapped text.
#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>

#include "KVXUITestSupport.h"
#include "ui/KVXSceneLayout.h"

namespace kvx::test {
namespace {

// A widget in a layout is fitted by margins: 1000 wide into 800 gives (1000 − 800) / 2 = 100 on
// each side, and 400 high under 500 gives none. A free widget is resized to 800 × 400 and centred
// in its 1200 × 600 host at ((1200 − 800) / 2, (600 − 400) / 2) = (200, 100).
TEST(SceneLayoutTest, FilledLayoutGetsPaddingAndFreeLayoutIsResizedAndCentred) {
  EnsureQtApplication();
  QWidget parent;
  parent.resize(1000, 400);
  auto* filled = new QWidget(&parent);
  (new QVBoxLayout(&parent))->addWidget(filled);
  filled->resize(1000, 400);
  FitLayoutInBounds(filled, {0, 0, 800, 500}, true);
  EXPECT_EQ(filled->contentsMargins(), QMargins(100, 0, 100, 0));

  QWidget host;
  host.resize(1200, 600);
  auto* free = new QWidget(&host);
  free->resize(1000, 400);
  FitLayoutInBounds(free, {0, 0, 800, 500}, true);
  EXPECT_EQ(free->geometry(), QRect(200, 100, 800, 400));
  FitLayoutInBounds(free, {900, 0, 850, 0}, false);  // the maximum wins
  EXPECT_EQ(free->width(), 850);
  // A null widget is ignored.
  FitLayoutInBounds(nullptr, {}, true);
}

TEST(SceneLayoutTest, EmptyTextMeasuresOneLine) {
  EnsureQtApplication();
  QWidget label;
  label.resize(200, 20);
  // Empty text measures as the height of one line of "P|y" wrapped at the label's width.
  const float line = GetWrappedTextHeight(&label, "");
  EXPECT_FLOAT_EQ(line, float(QFontMetrics(label.font())
                                  .boundingRect(QRect(0, 0, 200, 1 << 24), Qt::TextWordWrap, "P|y")
                                  .height()));
  EXPECT_GT(GetWrappedTextHeight(&label, std::string(40, 'w') + " " + std::string(40, 'w')), line);
}

}  // namespace
}  // namespace kvx::test
