#pragma once
// An on/off switch: a frame and a knob that slides between the ends. A click toggles it and
// tells OnChange; setting Value from code moves the knob without telling. Main thread only.

#include "ui/style/KVXStyleObjects.h"

class QVariantAnimation;

namespace kvx {

class TKVXRectangle;

enum class TPMSwitchValue { SwitchLeft = 0, SwitchRight = 1 };

class TPMSwitch : public TKVXLayout {
 public:
  explicit TPMSwitch(QWidget* AOwner = nullptr);

  TPMSwitchValue Value() const { return FCurrentPos; }
  void SetValue(TPMSwitchValue AValue);
  TKVXSenderEvent OnChange;

  TKVXRectangle* Frame() const { return FCircleLimit; }
  TKVXRectangle* Knob() const { return FCircleSwitch; }
  float PosLeft() const { return FPOSLEFT; }
  float PosRight() const { return FPOSRIGHT; }
  // The knob's move: 0.2 s, linear (tests step its clock).
  QVariantAnimation* KnobAnimation() const { return FKnobAnimation; }

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void DoClick() override;

 private:
  TPMSwitchValue FCurrentPos = TPMSwitchValue::SwitchLeft;
  TKVXRectangle* FCircleLimit;
  TKVXRectangle* FCircleSwitch;
  float FPOSLEFT = 0, FPOSRIGHT = 0;
  QVariantAnimation* FKnobAnimation;
};

}  // namespace kvx
