/*
 * Fits a widget inside minimum and maximum bounds, either as centring padding or by resizing it,
 * and measures the height of word-wrapped text.
 */
#include "ui/KVXSceneLayout.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLayout>
#include <QMargins>
#include <QWidget>

namespace kvx {
namespace {
// True when the widget is an item of its parent's layout. That layout then sets its geometry,
// which is why bounds become margins instead of a resize.
bool FilledByParent(QWidget* ALayout) {
  QWidget* parent = ALayout->parentWidget();
  return parent && parent->layout() && parent->layout()->indexOf(ALayout) >= 0;
}
}  // namespace

void FitLayoutInBounds(QWidget* ALayout, const TKVXLayoutConstraints& C, bool ACenter,
                       const QMargins* ADefaultPadding) {
  if (!ALayout) return;
  const float width = float(ALayout->width()), height = float(ALayout->height());
  if (FilledByParent(ALayout) && ACenter) {
    int side = 0, top = 0;
    QMargins m = ADefaultPadding ? *ADefaultPadding : QMargins();
    // Example: width 1000 and MaxWidth 800 give 100-pixel left and right margins. Any side that is
    // not over its bound keeps the default padding.
    if (C.MaxWidth != 0 && width > C.MaxWidth) {
      side = int((width - C.MaxWidth) / 2);
      m.setLeft(side);
      m.setRight(side);
    }
    if (C.MaxHeight != 0 && height > C.MaxHeight) {
      top = int((height - C.MaxHeight) / 2);
      m.setTop(top);
      m.setBottom(top);
    }
    ALayout->setContentsMargins(m);
    return;
  }
  float w = width, h = height;
  // The minimums are applied before the maximums, so a maximum wins. Example: width 300, MinWidth
  // 500, MaxWidth 400 becomes 500, then 400.
  if (C.MinWidth != 0 && C.MinWidth > w) w = C.MinWidth;
  if (C.MinHeight != 0 && C.MinHeight > h) h = C.MinHeight;
  if (C.MaxWidth != 0 && C.MaxWidth < w) w = C.MaxWidth;
  if (C.MaxHeight != 0 && C.MaxHeight < h) h = C.MaxHeight;
  ALayout->resize(int(w), int(h));
  if (ACenter && ALayout->parentWidget()) {
    QWidget* parent = ALayout->parentWidget();
    // The widget is centred using the clamped size.
    ALayout->move(int((parent->width() - w) / 2), int((parent->height() - h) / 2));
  }
}

float GetWrappedTextHeight(QWidget* AControl, const std::string& AText) {
  if (!AControl) return 0;
  // The "P|y" sample measures the height of one line for empty text.
  const QString text = AText.empty() ? QStringLiteral("P|y") : QString::fromStdString(AText);
  const QFontMetrics metrics(AControl->font());
  // The width is at least 1, and the height of 1 << 24 keeps the box from clipping the wrapped
  // text.
  const QRect box(0, 0, std::max(AControl->width(), 1), 1 << 24);
  return float(metrics.boundingRect(box, Qt::TextWordWrap, text).height());
}

}  // namespace kvx
