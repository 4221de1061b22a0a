#pragma once
// Short notifications the UI shows over the current scene, and the process's one instance of
// them, which the UI framework sets when it starts. Declared without Qt so the meeting services
// can show them; implemented in src/ui. Any thread (the UI moves the call to the main thread).

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXThreadPoolTask;

enum class TKVXVisualNotificationType : uint8_t {
  vntWarning,
  vntError,
  vntInformation,
  vntChat,
  vntFileTransfer,
  vntConfigNow
};

class IKVXVisualNotification : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B0E3C7A-9D41-4F62-8A1B-2C3D4E5F6A71}");
  // AButtonCallBack runs when the notification's button is chosen, ABackgroundCallBack when the
  // notification itself is; either may be nullptr.
  virtual void Show(const std::string& AMessage, const std::string& ATitle,
                    const TKVXPtr<IKVXThreadPoolTask>& AButtonCallBack,
                    const TKVXPtr<IKVXThreadPoolTask>& ABackgroundCallBack, bool APlaySound,
                    TKVXVisualNotificationType AType) = 0;
};

// The stored instance; asserts ("vn") when none is set.
TKVXPtr<IKVXVisualNotification> GetVisualNotification();
// The stored instance, nullptr when none is set (a process without UI).
TKVXPtr<IKVXVisualNotification> FindVisualNotification();
// nullptr clears it.
void SetVisualNotification(const TKVXPtr<IKVXVisualNotification>& AValue);

}  // namespace kvx
