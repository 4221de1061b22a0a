#pragma once
// What the views need of the theme changer (context object "ThemeChanger"): loading themes and
// telling listeners that a new style is active. The changer itself belongs to the settings and
// themes scenes. Main thread only.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class KVXThemeChangeStatus { Loaded, DownloadFailed, SignatureFailed, UnknownFailure };

class IKVXThemeChangerCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C5E1B2A-8F47-4D69-A0B3-6E2D9C41F701}");
  virtual void OnThemeChanged(KVXThemeChangeStatus AStatus) = 0;
};

class IKVXThemeChangerListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C5E1B2A-8F47-4D69-A0B3-6E2D9C41F702}");
  // Called after a new theme (style) has been loaded.
  virtual void ThemeChanged(const TKVXPtr<IKVXInterface>& ASender) = 0;
};

class IKVXThemeChanger : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3C5E1B2A-8F47-4D69-A0B3-6E2D9C41F703}");
  virtual void LoadRemoteTheme(const std::string& AHost, const std::string& AThemeUrl,
                               const std::string& ASignature,
                               const TKVXPtr<IKVXThemeChangerCallback>& ACallback) = 0;
  virtual void LoadDebugTheme(const TKVXPtr<IKVXThemeChangerCallback>& ACallback) = 0;
  virtual void ResetDefaultTheme() = 0;
  virtual void AddListener(const TKVXPtr<IKVXThemeChangerListener>& AListener) = 0;
  virtual void RemoveListener(const TKVXPtr<IKVXThemeChangerListener>& AListener) = 0;
};

}  // namespace kvx
