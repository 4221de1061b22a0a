// Presence and meeting display types, their brushes, and caption widths.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXStyledControl.h"
#include "ui/style/KVXStylesHelperImpl.h"
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"
#include "webservices/soap/KVXUserSoapTypes.h"

namespace kvx::test {
namespace {

TEST(StylesHelperTest, PresenceMapsToDisplayTypesAndBrushes) {
  // Only the away brush exists, so only the away types get a colour.
  TActiveStyle style(R"(
object brush
  StyleName = 'onlineStatus_away_brush'
  Brush.Color = xFFF5A623
end
)");
  TKVXStylesHelper& helper = *KVXStylesHelper();
  using enum UserOnlineStatusType;
  using enum EOnlineStatusDisplayType;
  // 7 and -1 stand for values a newer server may send.
  const std::pair<UserOnlineStatusType, EOnlineStatusDisplayType> cases[] = {
      {UNKNOWN, osdtUNKNOWN},
      {OFFLINE, osdtHIDDEN},
      {AWAY, osdtAWAY},
      {ONLINE, osdtONLINE},
      {BUSY, osdtBUSY},
      {FORCE_AWAY, osdtAWAY},
      {FORCE_OFFLINE, osdtHIDDEN},
      {UserOnlineStatusType(7), osdtUNKNOWN},
      {UserOnlineStatusType(-1), osdtUNKNOWN}};
  for (const auto& [presence, type] : cases)
    EXPECT_EQ(helper.GetOnlineStatusDisplayType(presence), type) << int(presence);
  // FORCE_AWAY shows as away and so takes the away brush.
  EXPECT_EQ(helper.GetOnlineStatusBrushColor(FORCE_AWAY), 0xFFF5A623u);
  EXPECT_EQ(helper.GetOnlineStatusBrushColor(ONLINE), 0u);  // no such brush loaded
}

TEST(StylesHelperTest, MeetingStatesAskTheCallbackOnlyWhenStarted) {
  TKVXStylesHelper& helper = *KVXStylesHelper();
  using enum MeetingState;
  using enum EMeetingStateDisplayType;
  int asked = 0;
  // Each callback counts its calls and then reports the connected state.
  auto connected = [&] { return ++asked, true; };
  auto disconnected = [&] { return ++asked, false; };
  EXPECT_EQ(helper.GetMeetingStateDisplayType(SCHEDULED, connected), mdtSCHEDULED);
  EXPECT_EQ(helper.GetMeetingStateDisplayType(WAITING_TO_END, connected), mdtSTOPPED);
  EXPECT_EQ(helper.GetMeetingStateDisplayType(STOPPED, connected), mdtSTOPPED);
  EXPECT_EQ(helper.GetMeetingStateDisplayType(MeetingState(42), connected), mdtSTOPPED);
  // States other than STARTED never ask the callback, and the unknown state 42 shows as stopped.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(helper.GetMeetingStateDisplayType(STARTED, connected), mdtCONNECTED);
  EXPECT_EQ(helper.GetMeetingStateDisplayType(STARTED, disconnected), mdtDISCONNECTED);
  // A null callback counts as disconnected.
  EXPECT_EQ(helper.GetMeetingStateDisplayType(STARTED, nullptr), mdtDISCONNECTED);
  EXPECT_EQ(asked, 2);
}

TEST(StylesHelperTest, ControlWidthMeasuresTheCaptionInTheControlsFont) {
  EnsureQtApplication();
  TKVXLabel label;
  label.SetText("Join the meeting");
  label.TextSettings().Font.Size = 13;
  auto expected = [&](double ASize, bool ABold) {
    TKVXFont font;
    font.Size = ASize;
    font.Style = ABold ? TKVXFontStyle::fsBold : TKVXFontStyle::fsNone;
    return float(QFontMetricsF(font.ToQFont()).horizontalAdvance("Join the meeting"));
  };
  // The call sets the label's font to size 20 and measures the caption with it.
  EXPECT_FLOAT_EQ(GetControlWidth(&label, 20, TKVXFontStyle::fsNone), expected(20, false));
  EXPECT_EQ(label.TextSettings().Font.Size, 20);
  // A size of -1 keeps the current size of 20, but bold is still applied to the label.
  EXPECT_FLOAT_EQ(GetControlWidth(&label, -1, TKVXFontStyle::fsBold), expected(20, true));
  EXPECT_EQ(label.TextSettings().Font.Size, 20);
  EXPECT_EQ(label.TextSettings().Font.Style, TKVXFontStyle::fsBold);
  // Bold measures wider, which shows that the style is part of the measurement.
  EXPECT_GT(expected(20, true), expected(20, false));

  TKVXRectangle shape;  // neither caption nor text settings
  // A control with no caption and no text settings measures 0.
  EXPECT_EQ(GetControlWidth(&shape, 20, TKVXFontStyle::fsBold), 0.0f);
}

}  // namespace
}  // namespace kvx::test
