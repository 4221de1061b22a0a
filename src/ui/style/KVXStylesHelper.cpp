#include "ui/style/KVXStylesHelperImpl.h"

#include "ui/style/KVXSVGComponent.h"

#include <QFontMetricsF>
#include <QImage>

namespace kvx {
namespace {
TKVXPtr<TKVXStylesHelper>& Instance() {
  static TKVXPtr<TKVXStylesHelper> instance;
  return instance;
}
}  // namespace

TKVXStylesHelper* KVXStylesHelper() {
  TKVXPtr<TKVXStylesHelper>& instance = Instance();
  if (!instance) instance = MakeKVX<TKVXStylesHelper>();
  return instance.get();
}

void FreeStylesHelper() {
  ReleaseSVGTemplateLayout();
  Instance() = nullptr;
}

EOnlineStatusDisplayType TKVXStylesHelper::GetOnlineStatusDisplayType(int32_t AValue) {
  switch (AValue) {
    case ostOFFLINE:
    case ostFORCE_OFFLINE:
      return osdtHIDDEN;
    case ostAWAY:
    case ostFORCE_AWAY:
      return osdtAWAY;
    case ostONLINE:
      return osdtONLINE;
    case ostBUSY:
      return osdtBUSY;
    default:
      return osdtUNKNOWN;
  }
}

EMeetingStateDisplayType TKVXStylesHelper::GetMeetingStateDisplayType(
    int32_t AValue, const TIsConnectedCallback& ACallback) {
  if (AValue == msSCHEDULED) return mdtSCHEDULED;
  if (AValue == msSTARTED) return ACallback && ACallback() ? mdtCONNECTED : mdtDISCONNECTED;
  return mdtSTOPPED;
}

TAlphaColor TKVXStylesHelper::GetOnlineStatusBrushColor(int32_t AValue) {
  return GetBrushColor(OnlineStatusBrushes[GetOnlineStatusDisplayType(AValue)]);
}

float GetControlWidth(QObject* AControl, double AFontSize, TKVXFontStyles AFonStyle) {
  auto* settings = dynamic_cast<IKVXTextSettingsObject*>(AControl);
  auto* caption = dynamic_cast<IKVXCaption*>(AControl);
  if (!settings || !caption) return 0;
  TKVXFont& font = settings->TextSettings().Font;
  if (AFontSize != -1) font.Size = AFontSize;
  font.Style = AFonStyle;
  settings->TextSettingsChanged();
  // Measured as on a fresh bitmap's canvas: no device of the control's own.
  QImage bitmap(1, 1, QImage::Format_ARGB32_Premultiplied);
  const QFontMetricsF metrics(font.ToQFont(), &bitmap);
  return float(metrics.horizontalAdvance(QString::fromStdString(caption->Text())));
}

}  // namespace kvx
