/*
 * Maps FMX-style property paths and easing choices onto Qt widgets and QVariantAnimation, and
 * holds animations back while a meeting connection is under way. KVXAnimateFloat reads the current
 * value with GetFloatProperty and reuses or creates a TKVXFloatAnimation child of the target. It
 * configures that animation from the current value and hands it to the runner; each frame is
 * written back through SetFloatProperty. The queue subscribes to the bus when it is built. While
 * connecting, EnqueueAnimation places the target and stores the request, and "Ended" drains the
 * deque in order through FMXUtilsAnimateFloat.
 */
#include "ui/kit/KVXFMXUtilsImpl.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include "foundation/di/KVXApplicationContextObjectUtils.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "ui/style/KVXStyleObjects.h"

namespace kvx {
namespace {

enum class TProperty { None, X, Y, Width, Height, Opacity };

// The comparison ignores case through SameTextAscii, so "position.x" gives X; any other text gives
// None.
TProperty PropertyOf(const std::string& AName) {
  static const std::pair<const char*, TProperty> names[] = {{"Position.X", TProperty::X},
                                                            {"Position.Y", TProperty::Y},
                                                            {"Width", TProperty::Width},
                                                            {"Height", TProperty::Height},
                                                            {"Opacity", TProperty::Opacity}};
  for (const auto& [name, property] : names)
    if (SameTextAscii(AName, name)) return property;
  return TProperty::None;
}

// AProperty is set in every case. The widget is returned only for a QWidget target with a known
// path; otherwise one warning is logged and nullptr comes back, which both accessors turn into
// false.
QWidget* AnimatedWidget(QObject* ATarget, const std::string& AName, TProperty& AProperty) {
  AProperty = PropertyOf(AName);
  auto* widget = qobject_cast<QWidget*>(ATarget);
  if (!widget || AProperty == TProperty::None) {
    UtilsLogWarning(nullptr, "No float property \"%s\" to animate on %s", AName,
                    ATarget ? ATarget->metaObject()->className() : "nil");
    return nullptr;
  }
  return widget;
}

// std::lround rounds half away from zero: 10.5 becomes 11 and -10.5 becomes -11.
int Pixels(double AValue) { return int(std::lround(AValue)); }

}  // namespace

QEasingCurve::Type EasingCurveOf(TKVXAnimationType AType, TKVXInterpolationType AInterpolation) {
  using Q = QEasingCurve;
  // Rows in FMX interpolation order after Linear; columns In, Out, InOut.
  static constexpr std::array<std::array<Q::Type, 3>, 10> curves = {{
      {Q::InQuad, Q::OutQuad, Q::InOutQuad},
      {Q::InCubic, Q::OutCubic, Q::InOutCubic},
      {Q::InQuart, Q::OutQuart, Q::InOutQuart},
      {Q::InQuint, Q::OutQuint, Q::InOutQuint},
      {Q::InSine, Q::OutSine, Q::InOutSine},
      {Q::InExpo, Q::OutExpo, Q::InOutExpo},
      {Q::InCirc, Q::OutCirc, Q::InOutCirc},
      {Q::InElastic, Q::OutElastic, Q::InOutElastic},
      {Q::InBack, Q::OutBack, Q::InOutBack},
      {Q::InBounce, Q::OutBounce, Q::InOutBounce},
  }};
  // Linear (0) gives row -1 and so Q::Linear whatever the type. For example, itCubic (2) with
  // atOut (1) picks row 1, column 1, which is OutCubic. Values cast from outside either enum also
  // fall back to Linear.
  const int row = int(AInterpolation) - 1, column = int(AType);
  if (row < 0 || row >= int(curves.size()) || column < 0 || column > 2) return Q::Linear;
  return curves[size_t(row)][size_t(column)];
}

TKVXFloatAnimation::TKVXFloatAnimation(QObject* ATarget) : QVariantAnimation(ATarget) {}

void TKVXFloatAnimation::Configure(const std::string& APropertyName, double AStartValue,
                                   double AStopValue, float ADuration, TKVXAnimationType AType,
                                   TKVXInterpolationType AInterpolation, bool AIsLooping) {
  // Stopping first leaves the property at the value the last frame wrote; the start value passed
  // in is the one the caller has just read.
  stop();
  // New key values recompute the value at the old time: not applied.
  FConfiguring = true;
  setEasingCurve(EasingCurveOf(AType, AInterpolation));
  // Seconds become milliseconds, rounded and floored at 0: 0.25 gives 250, and a negative duration
  // gives 0.
  setDuration(std::max(0, int(std::lround(ADuration * 1000))));
  FPropertyName = APropertyName;
  setStartValue(AStartValue);
  setEndValue(AStopValue);
  // A loop count of -1 makes Qt repeat until stopped; a non-looping animation runs once.
  setLoopCount(AIsLooping ? -1 : 1);
  FConfiguring = false;
}

void TKVXFloatAnimation::updateCurrentValue(const QVariant& AValue) {
  // Frames that arrive while FConfiguring is set come from setting the key values, and skipping
  // them keeps the target still until the runner starts the animation. The Qt parent is the
  // animated object.
  if (!FConfiguring && parent()) SetFloatProperty(parent(), FPropertyName, AValue.toDouble());
}

bool GetFloatProperty(QObject* ATarget, const std::string& APropertyName, double& AValue) {
  TProperty property = TProperty::None;
  QWidget* widget = AnimatedWidget(ATarget, APropertyName, property);
  if (!widget) return false;
  // x and y are QWidget positions, so they are relative to the parent widget.
  switch (property) {
    case TProperty::X:
      AValue = widget->x();
      break;
    case TProperty::Y:
      AValue = widget->y();
      break;
    case TProperty::Width:
      AValue = widget->width();
      break;
    case TProperty::Height:
      AValue = widget->height();
      break;
    case TProperty::Opacity:
      // Opacity is read from a TKVXControl's own opacity first, then from an opacity effect
      // already on the widget, and otherwise counts as fully opaque (1).
      if (auto* control = dynamic_cast<TKVXControl*>(widget))
        AValue = control->Opacity();
      else if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
        AValue = effect->opacity();
      else
        AValue = 1;
      break;
    case TProperty::None:
      return false;
  }
  return true;
}

bool SetFloatProperty(QObject* ATarget, const std::string& APropertyName, double AValue) {
  TProperty property = TProperty::None;
  QWidget* widget = AnimatedWidget(ATarget, APropertyName, property);
  if (!widget) return false;
  // A TKVXControl takes size and opacity through its own setters with the unrounded value; a plain
  // widget gets rounded pixels, with sizes floored at 0.
  auto* control = dynamic_cast<TKVXControl*>(widget);
  switch (property) {
    case TProperty::X:
      // A move keeps the other coordinate and is not clamped, so a negative value places the
      // widget past the parent's left or top edge.
      widget->move(Pixels(AValue), widget->y());
      break;
    case TProperty::Y:
      widget->move(widget->x(), Pixels(AValue));
      break;
    case TProperty::Width:
      if (control)
        control->SetWidth(AValue);
      else
        widget->resize(std::max(0, Pixels(AValue)), widget->height());
      break;
    case TProperty::Height:
      if (control)
        control->SetHeight(AValue);
      else
        widget->resize(widget->width(), std::max(0, Pixels(AValue)));
      break;
    case TProperty::Opacity:
      if (control) {
        control->SetOpacity(AValue);
      } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        // The effect is made on the first frame and parented to the widget, and later frames reuse
        // it.
        if (!effect) {
          effect = new QGraphicsOpacityEffect(widget);
          widget->setGraphicsEffect(effect);
        }
        // Clamped to 0..1 because overshooting curves such as OutBack or OutElastic pass outside
        // the range partway through a run.
        effect->setOpacity(std::clamp(AValue, 0.0, 1.0));
      }
      break;
    case TProperty::None:
      return false;
  }
  return true;
}

// --- TKVXFMXUtils

TKVXFMXUtils::TKVXFMXUtils(TKVXPtr<IKVXAnimationRunner> ARunner)
    : FRunner(ARunner ? std::move(ARunner) : NewQtAnimationRunner()) {}

void TKVXFMXUtils::KVXAnimateFloat(QObject* Target, const std::string& APropertyName,
                                   float NewValue, float Duration, TKVXAnimationType AType,
                                   TKVXInterpolationType AInterpolation, bool AIsLooping) {
  double current = 0;
  // A null target, a non-widget target or an unknown path stops here after the warning, before
  // Target->children() is touched and before any animation is created.
  if (!GetFloatProperty(Target, APropertyName, current)) return;
  TKVXFloatAnimation* animation = nullptr;
  // Only direct children are searched. The first animation whose name matches, ignoring case, is
  // reused, so repeated calls retarget one animation instead of stacking rival animations on the
  // same property.
  for (QObject* child : Target->children()) {
    auto* candidate = dynamic_cast<TKVXFloatAnimation*>(child);
    if (candidate && SameTextAscii(candidate->PropertyName(), APropertyName)) {
      animation = candidate;
      break;
    }
  }
  if (!animation) animation = new TKVXFloatAnimation(Target);
  // Stopped where it is, the property keeps the value reached and the new run starts there.
  animation->Configure(APropertyName, current, NewValue, Duration, AType, AInterpolation,
                       AIsLooping);
  // The runner decides when the animation starts and how its frames are driven.
  FRunner->Run(animation);
}

void TKVXFMXUtils::KVXAnimateFloatWhenConnected(QObject* Target, const std::string& APropertyName,
                                                float NewValue, float Duration,
                                                TKVXAnimationType AType,
                                                TKVXInterpolationType AInterpolation,
                                                bool AIsLooping) {
  GetAnimationQueue()->EnqueueAnimation(Target, APropertyName, NewValue, Duration, AType,
                                        AInterpolation, AIsLooping);
}

// --- TKVXAnimationQueue

TKVXAnimationQueue::TKVXAnimationQueue(TKVXPtr<IKVXApplicationContext> AContext)
    : FContext(std::move(AContext)) {
  // With no context given, the IoC manager is asked to inject one through SetApplicationContext
  // before the assertions below check it.
  if (!FContext)
    GetIoCManager()->InjectDependencies(
        TKVXPtr<IKVXInterface>(static_cast<IKVXFinalizable*>(this)));
  KVX_ASSERT(FContext, "naac");
  GetApplicationContextObject<IKVXBus>(FContext, "InternalAppBus", FBus);
  KVX_ASSERT(FBus, "nabus");
  const TKVXPtr<IKVXBusReceiver> self(this);
  // FConnectionProgessEnded is atomic because "Started" may be handled off the main thread; the
  // draining on "Ended" happens on the main thread.
  FBus->Subscribe(self, KMeetingConnectionStartedChannel, false);
  FBus->Subscribe(self, KMeetingConnectionEndedChannel, true);
}

void TKVXAnimationQueue::Finalize() {
  FBus->UnSubscribe(TKVXPtr<IKVXBusReceiver>(this));
  // Pending requests are dropped without running, and their targets stay wherever EnqueueAnimation
  // placed them.
  FAnimationQueue.clear();
}

void TKVXAnimationQueue::BusMessageReceived(const TKVXPtr<IKVXInterface>&,
                                            const std::string& ASourceChannel) {
  if (ASourceChannel == KMeetingConnectionStartedChannel) {
    // "Started" only clears the flag: items already queued stay, and new requests wait with them.
    FConnectionProgessEnded = false;
    return;
  }
  if (ASourceChannel != KMeetingConnectionEndedChannel) return;
  // The flag is set before draining, so any EnqueueAnimation made during the drain runs at once
  // instead of landing behind the items still queued.
  FConnectionProgessEnded = true;
  while (!FAnimationQueue.empty()) {
    TKVXAnimationQueueItem item = std::move(FAnimationQueue.front());
    FAnimationQueue.pop_front();
    if (item.Target)
      FMXUtilsAnimateFloat(item.Target, item.PropertyName, item.NewValue, item.Duration,
                           item.AnimationType, item.Interpolation, item.IsLooping);
  }
  // "AnimationStarted" is sent on every "Ended", even when nothing was queued.
  FBus->Send(KMeetingConnectionAnimationStartedChannel, nullptr);
}

void TKVXAnimationQueue::EnqueueAnimation(QObject* Target, const std::string& APropertyName,
                                          float NewValue, float Duration, TKVXAnimationType AType,
                                          TKVXInterpolationType AInterpolation, bool AIsLooping) {
  // The flag starts false, so requests queue from construction until the first "Ended".
  if (FConnectionProgessEnded) {
    FMXUtilsAnimateFloat(Target, APropertyName, NewValue, Duration, AType, AInterpolation,
                         AIsLooping);
    return;
  }
  // Placed where the animation will start: no horizontal move while connecting, and a vertical
  // one slides in from beyond the nearer edge of the grandparent.
  const TProperty property = PropertyOf(APropertyName);
  auto* widget = qobject_cast<QWidget*>(Target);
  if (widget && property == TProperty::X) {
    SetFloatProperty(widget, APropertyName, NewValue);
  } else if (widget && property == TProperty::Y) {
    QWidget* parent = widget->parentWidget();
    QWidget* grandparent = parent ? parent->parentWidget() : nullptr;
    if (grandparent) {
      // For example, with a grandparent 600 high and a widget 80 high, NewValue 500 is past 300
      // and places the widget at 680, below the bottom edge. NewValue 100 places it at -160, above
      // the top edge. The drained animation later reads that spot as its start and slides in to
      // NewValue.
      const double H = grandparent->height(), h = widget->height();
      SetFloatProperty(widget, APropertyName, NewValue > H / 2 ? H + h : -2 * h);
    } else {
      UtilsLogWarning(this, "A vertical move of %s is queued without a grandparent to place it in",
                      widget->metaObject()->className());
    }
  }
  // Width, Height and Opacity requests, and non-widget targets, are queued without moving anything
  // first.
  FAnimationQueue.push_back(
      {Target, APropertyName, NewValue, Duration, AType, AInterpolation, AIsLooping});
}

}  // namespace kvx
