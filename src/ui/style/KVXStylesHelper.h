#pragma once
// The styles helper's interface: display types of presence and meeting states, the style names
// list items draw them with, and measuring a control's caption. Main thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "ui/html/DadovOrovor.h"
#include "ui/style/KVXFMXHelper.h"
#include "ui/style/KVXStyleObjects.h"

namespace kvx {

enum class EOnlineStatusDisplayType {
  osdtUNKNOWN = 0,
  osdtONLINE = 1,
  osdtBUSY = 2,
  osdtAWAY = 3,
  osdtHIDDEN = 4
};
enum class EMeetingStateDisplayType {
  mdtSCHEDULED = 0,
  mdtDISCONNECTED = 1,
  mdtCONNECTED = 2,
  mdtSTOPPED = 3
};

// Is the client connected to this meeting.
using TIsConnectedCallback = std::function<bool()>;

// The user presence and the meeting state as the web services read them.
enum class UserOnlineStatusType : uint8_t;
enum class MeetingState : uint8_t;

inline constexpr std::array<const char*, 5> OnlineStatusBrushes = {
    "onlineStatus_unknown_brush", "onlineStatus_online_brush", "onlineStatus_busy_brush",
    "onlineStatus_away_brush", "onlineStatus_hidden_brush"};
inline constexpr std::array<const char*, 4> MeetingStateBrushes = {
    "meeting_scheduled_brush", "meeting_disconnected_brush", "meeting_connected_brush",
    "meeting_stopped_brush"};
inline constexpr std::array<const char*, 4> MeetingStatePathStyles = {
    "meeting_light_pathstyle", "phone_light_pathstyle", "call_end_light_pathstyle",
    "clock_before_light_pathstyle"};
// Indexed by availability: false, true.
inline constexpr std::array<const char*, 2> MeetingAvailabilityBgBrushes = {
    "meeting_unavailable_bgbrush", "meeting_available_bgbrush"};
inline constexpr std::array<const char*, 2> MeetingAvailabilityFgBrushes = {
    "meeting_unavailable_fgbrush", "meeting_available_fgbrush"};

class IKVXOnlineStatusFMXHelper : public virtual IKVXFMXHelper {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B9B887B7-67C2-4443-B98B-ACA4EF04F9F8}");
  // Any value outside the presence type maps to osdtUNKNOWN.
  virtual EOnlineStatusDisplayType GetOnlineStatusDisplayType(UserOnlineStatusType AValue) = 0;
  // ACallback is asked only for a started meeting.
  virtual EMeetingStateDisplayType GetMeetingStateDisplayType(
      MeetingState AValue, const TIsConnectedCallback& ACallback) = 0;
  virtual TAlphaColor GetOnlineStatusBrushColor(UserOnlineStatusType AValue) = 0;
};

class IKVXSVGComponent : public virtual ICrossLayout {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2EC32DF-0CE8-4EF1-B4D7-D1103DCAF931}");
};

// The width of the control's caption in its own font; 0 (and nothing changed) unless it has text
// settings and a caption. AFontSize -1 keeps the font size; the font style is always set.
float GetControlWidth(QObject* AControl, double AFontSize, TKVXFontStyles AFonStyle);

}  // namespace kvx
