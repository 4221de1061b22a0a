#pragma once
// The animating FMX utilities and the queue that holds animations back while a meeting
// connection is under way. Main thread only, but for the queue's "Started", which may arrive on
// any thread.

#include <atomic>
#include <deque>
#include <string>

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

#include "foundation/di/KVXApplicationContext.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXFinalizable.h"
#include "ui/KVXAnimationRunner.h"
#include "ui/kit/KVXFMXUtils.h"

namespace kvx {

QEasingCurve::Type EasingCurveOf(TKVXAnimationType AType, TKVXInterpolationType AInterpolation);

// A float property animation; its Qt parent is the object it animates.
class TKVXFloatAnimation : public QVariantAnimation {
 public:
  explicit TKVXFloatAnimation(QObject* ATarget);
  const std::string& PropertyName() const { return FPropertyName; }
  // Stops it where it is and sets it up to run from AStartValue; the target does not move
  // until it runs.
  void Configure(const std::string& APropertyName, double AStartValue, double AStopValue,
                 float ADuration, TKVXAnimationType AType, TKVXInterpolationType AInterpolation,
                 bool AIsLooping);

 protected:
  void updateCurrentValue(const QVariant& AValue) override;

 private:
  std::string FPropertyName;
  bool FConfiguring = false;
};

// The property paths animations act on, case-insensitively. False (a warning logged) for a
// target that is no widget or a path that names nothing.
bool GetFloatProperty(QObject* ATarget, const std::string& APropertyName, double& AValue);
bool SetFloatProperty(QObject* ATarget, const std::string& APropertyName, double AValue);

class TKVXFMXUtils : public TBaseFMXUtils {
 public:
  // nullptr: the Qt animation clock.
  explicit TKVXFMXUtils(TKVXPtr<IKVXAnimationRunner> ARunner = nullptr);

  // Reuses Target's first animation of that property (names compared ignoring case) from where
  // it stands, else makes one: a control keeps one animation per property.
  void KVXAnimateFloat(QObject* Target, const std::string& APropertyName, float NewValue,
                       float Duration, TKVXAnimationType AType,
                       TKVXInterpolationType AInterpolation, bool AIsLooping) override;
  // Through the global animation queue, made on first use.
  void KVXAnimateFloatWhenConnected(QObject* Target, const std::string& APropertyName,
                                    float NewValue, float Duration, TKVXAnimationType AType,
                                    TKVXInterpolationType AInterpolation, bool AIsLooping) override;

 private:
  TKVXPtr<IKVXAnimationRunner> FRunner;
};

struct TKVXAnimationQueueItem {
  QPointer<QObject> Target;  // not owned: a target gone before the drain is skipped
  std::string PropertyName;
  float NewValue = 0;
  float Duration = 0;
  TKVXAnimationType AnimationType = TKVXAnimationType::atIn;
  TKVXInterpolationType Interpolation = TKVXInterpolationType::itLinear;
  bool IsLooping = false;
};

// Queues animations from the start of a meeting connection ("Started", and at creation) until
// its end ("Ended", delivered on the main thread), which starts them in order through the
// global utilities and answers "AnimationStarted". Finalize leaves the bus (the bus holds its
// receivers).
class TKVXAnimationQueue final : public TKVXInterfacedObject,
                                 public virtual IKVXApplicationContextAware,
                                 public virtual IKVXFinalizable,
                                 public virtual IKVXBusReceiver,
                                 public virtual IKVXAnimationQueue {
 public:
  // nullptr: the context the IoC manager injects. Without a context the assertion is "naac",
  // without its "InternalAppBus" "nabus".
  explicit TKVXAnimationQueue(TKVXPtr<IKVXApplicationContext> AContext = nullptr);

  void Finalize() override;
  void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                          const std::string& ASourceChannel) override;
  void EnqueueAnimation(QObject* Target, const std::string& APropertyName, float NewValue,
                        float Duration, TKVXAnimationType AType,
                        TKVXInterpolationType AInterpolation, bool AIsLooping) override;
  TKVXPtr<IKVXApplicationContext> GetApplicationContext() override { return FContext; }
  void SetApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext) override {
    FContext = AContext;
  }

  size_t QueuedCount() const { return FAnimationQueue.size(); }

 private:
  std::deque<TKVXAnimationQueueItem> FAnimationQueue;
  TKVXPtr<IKVXBus> FBus;
  std::atomic<bool> FConnectionProgessEnded{false};
  TKVXPtr<IKVXApplicationContext> FContext;
};

// The global animation queue, made on first use; FinalizeFMXUtils ends it.
TKVXPtr<IKVXAnimationQueue> GetAnimationQueue();

}  // namespace kvx
