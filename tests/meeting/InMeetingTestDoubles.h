/*
 * Each double here keeps every call it receives in a public vector and does nothing else, so a
 * test can read the calls back in order. The change listener writes one text line per call. The
 * notification keeps each call's arguments whole, with the task objects. The task factory hands
 * out no-op tasks and keeps the last one so a test can identify it. The bus recorder reads boxed
 * integers only.
 */
#pragma once
// Recording stand-ins of what the connected-user list talks to locally: change listeners, the
// UI's visual notification, the moderation task factory and bus receivers. Main thread.

#include <string>
#include <vector>

#include "comm/remote/KVXConnectedUserList.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/threads/KVXThreadPool.h"
#include "meeting/contracts/KVXModerateDisplayerCallFactory.h"
#include "meeting/contracts/KVXVisualNotification.h"

namespace kvx::test {

// "+id nickname[ local]" and "-id" lines.
class TRecordingChangeListener : public TKVXFinalizableWeakInterfacedObject,
                                 public virtual IKVXConnectedUserChangeAware {
 public:
  void UserConnected(int32_t ASession, const std::string& ANick, bool ALocal) override {
    Events.push_back("+" + std::to_string(ASession) + " " + ANick + (ALocal ? " local" : ""));
  }
  void UserDisconnected(int32_t ASession) override {
    Events.push_back("-" + std::to_string(ASession));
  }
  std::vector<std::string> Events;
};

class TRecordingNotification : public TKVXInterfacedObject, public virtual IKVXVisualNotification {
 public:
  // One entry per Show call; the defaults only apply to entries built without those fields.
  struct TShown {
    std::string Message, Title;
    TKVXPtr<IKVXThreadPoolTask> Button, Background;
    bool Sound = false;
    TKVXVisualNotificationType Type = TKVXVisualNotificationType::vntWarning;
  };
  void Show(const std::string& AMessage, const std::string& ATitle,
            const TKVXPtr<IKVXThreadPoolTask>& AButton,
            const TKVXPtr<IKVXThreadPoolTask>& ABackground, bool APlaySound,
            TKVXVisualNotificationType AType) override {
    Shown.push_back({AMessage, ATitle, AButton, ABackground, APlaySound, AType});
  }
  std::vector<TShown> Shown;
};

class TNoOpTask : public TKVXInterfacedObject, public virtual IKVXThreadPoolTask {
 public:
  // Does nothing, so running a made task has no side effects.
  void Execute() override {}
};

// Keeps the task it made last.
class TRecordingTaskFactory : public TKVXInterfacedObject,
                              public virtual IKVXModerateDisplayerCallFactory {
 public:
  TKVXPtr<IKVXThreadPoolTask> CreateTask() override {
    // Each call replaces Made, so only the newest task can be compared.
    Made = MakeKVX<TNoOpTask>();
    return Made;
  }
  TKVXPtr<IKVXThreadPoolTask> Made;
};

// "channel value" of every boxed integer received ("?" for another payload).
class TIntegerBusRecorder : public TKVXInterfacedObject, public virtual IKVXBusReceiver {
 public:
  void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                          const std::string& AChannel) override {
    const auto value = Supports<IKVXInteger>(APayLoad);
    Lines.push_back(AChannel + " " + (value ? std::to_string(value->GetValue()) : "?"));
  }
  std::vector<std::string> Lines;
};

}  // namespace kvx::test
