/*
 * Builds an on/off switch from a frame rectangle that fills the control and a round knob whose x
 * is animated between FPOSLEFT and FPOSRIGHT. resizeEvent recomputes the knob's size, the radii
 * and both end positions, then calls SetValue so the knob slides to the current side. SetValue
 * only moves the knob; DoClick toggles and then notifies OnChange.
 */
#include "ui/kit/KVXSwitchCtrl.h"

#include <algorithm>
#include <cmath>

#include <QVariantAnimation>

namespace kvx {

namespace {
constexpr int KKnobMoveMs = 200;
}

TPMSwitch::TPMSwitch(QWidget* AOwner)
    : TKVXLayout(AOwner),
      FCircleLimit(new TKVXRectangle(this)),
      FCircleSwitch(new TKVXRectangle(this)),
      FKnobAnimation(new QVariantAnimation(this)) {
  FKnobAnimation->setDuration(KKnobMoveMs);
  FKnobAnimation->setEasingCurve(QEasingCurve::Linear);
  // Each animation step moves only the knob's x, keeping its y.
  QObject::connect(FKnobAnimation, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& v) {
                     FCircleSwitch->move(int(std::lround(v.toDouble())), FCircleSwitch->y());
                   });
  setAttribute(Qt::WA_NoSystemBackground);
  FCircleLimit->SetHitTest(false);
  // With no fill, the frame shows only its 3-pixel stroke.
  FCircleLimit->Fill().Kind = TKVXBrush::TKind::None;
  FCircleLimit->Fill().Color = 0xFFFFFFFF;
  FCircleLimit->Stroke().Kind = TKVXBrush::TKind::Solid;
  FCircleLimit->Stroke().Thickness = 3;
  FCircleLimit->Stroke().Color = 0xFFFFFFFF;
  FCircleLimit->SetAlign(TKVXAlign::Client);
  FCircleSwitch->SetHitTest(false);
  FCircleSwitch->Fill().Color = 0xFFFFFFFF;
  FCircleSwitch->Stroke().Color = 0xFFFFFFFF;
  SetHitTest(true);
}

void TPMSwitch::SetValue(TPMSwitchValue AValue) {
  FCurrentPos = AValue;
  FKnobAnimation->stop();
  // Starting from the knob's present x lets a click during a move reverse from where the knob is.
  FKnobAnimation->setStartValue(double(FCircleSwitch->x()));
  FKnobAnimation->setEndValue(double(AValue == TPMSwitchValue::SwitchLeft ? FPOSLEFT : FPOSRIGHT));
  FKnobAnimation->start();
  update();
}

void TPMSwitch::DoClick() {
  SetValue(FCurrentPos == TPMSwitchValue::SwitchLeft ? TPMSwitchValue::SwitchRight
                                                     : TPMSwitchValue::SwitchLeft);
  // OnChange fires after the toggle, so the handler sees the new Value.
  if (OnChange) OnChange(this);
}

void TPMSwitch::resizeEvent(QResizeEvent* AEvent) {
  TKVXLayout::resizeEvent(AEvent);
  const double t = FCircleLimit->Stroke().Thickness;
  // The knob leaves the stroke plus one pixel on each side: a 60x30 switch with thickness 3 gets a
  // 22-pixel knob.
  const double knob = std::min(height(), width()) - 2 * (t + 1);
  FCircleSwitch->resize(std::max(0, int(std::lround(knob))), std::max(0, int(std::lround(knob))));
  FCircleSwitch->move(FCircleSwitch->x(), int(std::lround(t + 1)));
  FCircleLimit->XRadius = FCircleLimit->YRadius = height() / 2.0;
  FCircleSwitch->XRadius = FCircleSwitch->YRadius = knob / 2;
  // For 60x30 the ends are x=4 and 60-4-22=34.
  FPOSLEFT = float(t + 1);
  FPOSRIGHT = float(width() - (t + 1) - knob);
  // Re-applies the current side so the knob slides to its new end position.
  SetValue(FCurrentPos);
}

}  // namespace kvx
