#pragma once
// The process-wide styles helper: the FMX helper with presence and meeting mappings, and the
// theme changer SVG components follow. Main thread only.

#include "ui/style/KVXFMXHelperImpl.h"
#include "ui/style/KVXStylesHelper.h"
#include "ui/style/KVXThemeChanger.h"

namespace kvx {

class TKVXStylesHelper : public TKVXFMXHelper, public virtual IKVXOnlineStatusFMXHelper {
 public:
  EOnlineStatusDisplayType GetOnlineStatusDisplayType(UserOnlineStatusType AValue) override;
  EMeetingStateDisplayType GetMeetingStateDisplayType(
      MeetingState AValue, const TIsConnectedCallback& ACallback) override;
  TAlphaColor GetOnlineStatusBrushColor(UserOnlineStatusType AValue) override;

  // Set once by the UI framework's start-up; may be nullptr.
  TKVXPtr<IKVXThemeChanger> ThemeChanger() const { return FThemeChanger; }
  void SetThemeChanger(const TKVXPtr<IKVXThemeChanger>& AValue) { FThemeChanger = AValue; }

 private:
  TKVXPtr<IKVXThemeChanger> FThemeChanger;
};

// The one instance every view uses, made on first use.
TKVXStylesHelper* KVXStylesHelper();
// Shutdown: drops the instance (and the shared SVG template); a later call makes a new one.
void FreeStylesHelper();

}  // namespace kvx
