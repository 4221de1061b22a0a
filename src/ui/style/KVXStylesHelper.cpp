/*
 * Holds a lazily created, shared helper that maps user online status and meeting state to display
 * categories and brush colours. A free function measures a text control's caption width.
 * FreeStylesHelper releases the SVG template layout and drops the helper.
 */
#include "ui/style/KVXStylesHelperImpl.h"

#include "ui/style/KVXSVGComponent.h"
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"
#include "webservices/soap/KVXUserSoapTypes.h"

#include <QFontMetricsF>
#include <QImage>

namespace kvx {
namespace {
TKVXPtr<TKVXStylesHelper>& StylesHelperInstance() {
  static TKVXPtr<TKVXStylesHelper> instance;
  return instance;
}
}  // namespace

TKVXStylesHelper* KVXStylesHelper() {
  TKVXPtr<TKVXStylesHelper>& instance = StylesHelperInstance();
  // Created on first use, including the first use after FreeStylesHelper.
  if (!instance) instance = MakeKVX<TKVXStylesHelper>();
  return instance.get();
}

void FreeStylesHelper() {
  ReleaseSVGTemplateLayout();
  StylesHelperInstance() = nullptr;
}

EOnlineStatusDisplayType TKVXStylesHelper::GetOnlineStatusDisplayType(UserOnlineStatusType AValue) {
  using enum UserOnlineStatusType;
  switch (AValue) {
    case OFFLINE:
    case FORCE_OFFLINE:
      return EOnlineStatusDisplayType::osdtHIDDEN;
    case AWAY:
    case FORCE_AWAY:
      return EOnlineStatusDisplayType::osdtAWAY;
    case ONLINE:
      return EOnlineStatusDisplayType::osdtONLINE;
    case BUSY:
      return EOnlineStatusDisplayType::osdtBUSY;
    default:  // also a value the server added later
      return EOnlineStatusDisplayType::osdtUNKNOWN;
  }
}

EMeetingStateDisplayType TKVXStylesHelper::GetMeetingStateDisplayType(
    MeetingState AValue, const TIsConnectedCallback& ACallback) {
  using enum EMeetingStateDisplayType;
  if (AValue == MeetingState::SCHEDULED) return mdtSCHEDULED;
  // A started meeting counts as connected only when a callback is given and returns true. Every
  // state other than scheduled or started maps to stopped.
  if (AValue == MeetingState::STARTED)
    return ACallback && ACallback() ? mdtCONNECTED : mdtDISCONNECTED;
  return mdtSTOPPED;
}

TAlphaColor TKVXStylesHelper::GetOnlineStatusBrushColor(UserOnlineStatusType AValue) {
  // The display type's numeric value indexes OnlineStatusBrushes.
  return GetBrushColor(
      OnlineStatusBrushes[static_cast<size_t>(GetOnlineStatusDisplayType(AValue))]);
}

float GetControlWidth(QObject* AControl, double AFontSize, TKVXFontStyles AFonStyle) {
  auto* settings = dynamic_cast<IKVXTextSettingsObject*>(AControl);
  auto* caption = dynamic_cast<IKVXCaption*>(AControl);
  // Returns 0 unless the control has both text settings and a caption.
  if (!settings || !caption) return 0;
  TKVXFont& font = settings->TextSettings().Font;
  // A size of -1 keeps the current size, but the style is always replaced. The control keeps the
  // new font after measuring, and TextSettingsChanged refreshes its display.
  if (AFontSize != -1) font.Size = AFontSize;
  font.Style = AFonStyle;
  settings->TextSettingsChanged();
  // Measured as on a fresh bitmap's canvas: no device of the control's own.
  QImage bitmap(1, 1, QImage::Format_ARGB32_Premultiplied);
  const QFontMetricsF metrics(font.ToQFont(), &bitmap);
  return float(metrics.horizontalAdvance(QString::fromStdString(caption->Text())));
}

}  // namespace kvx
