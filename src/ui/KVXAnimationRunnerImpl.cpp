/*
 * Builds horizontal slide animations for widgets and starts them either on Qt's clock or paused
 * for a clock that tests step. CreateSlide makes a QVariantAnimation whose value moves the
 * widget's x and whose finish runs the caller's procedure. The stepped runner keeps guarded
 * pointers to what it started and moves them only in Advance, which then drops the ones that
 * stopped or were destroyed.
 */
#include "ui/KVXAnimationRunnerImpl.h"

#include <algorithm>

#include <QEasingCurve>
#include <QWidget>

namespace kvx {

QVariantAnimation* TKVXQtAnimationRunner::CreateSlide(QWidget* AWidget, int AStartX, int AStopX,
                                                      int ADurationMs,
                                                      TKVXNotifyEvent AOnFinished) {
  // Parented to AWidget, so the animation is destroyed along with the widget.
  auto* animation = new QVariantAnimation(AWidget);
  animation->setStartValue(AStartX);
  animation->setEndValue(AStopX);
  // A duration of 0 or below becomes 1 ms.
  animation->setDuration(std::max(ADurationMs, 1));
  animation->setEasingCurve(QEasingCurve::OutSine);
  // Guarded pointer: once the widget is gone, the value handler moves nothing. Only x changes; y
  // is kept.
  QPointer<QWidget> widget(AWidget);
  QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                   [widget](const QVariant& AValue) {
                     if (widget) widget->move(AValue.toInt(), widget->y());
                   });
  // The animation is the connection context, so the procedure is dropped along with the animation.
  if (AOnFinished)
    QObject::connect(animation, &QAbstractAnimation::finished, animation,
                     [proc = std::move(AOnFinished)] { proc(); });
  return animation;
}

void TKVXQtAnimationRunner::AnimateX(QWidget* AWidget, int AStartX, int AStopX, int ADurationMs,
                                     TKVXNotifyEvent AOnFinished) {
  CreateSlide(AWidget, AStartX, AStopX, ADurationMs, std::move(AOnFinished))
      ->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKVXQtAnimationRunner::Run(QAbstractAnimation* AAnimation) {
  if (AAnimation) AAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

void TKVXSteppedAnimationRunner::Run(QAbstractAnimation* AAnimation) {
  if (!AAnimation) return;
  AAnimation->start(QAbstractAnimation::KeepWhenStopped);
  // Paused right after starting, so only Advance moves its clock. The find keeps an animation that
  // is run again from being listed twice.
  AAnimation->pause();
  if (std::find(FAnimations.begin(), FAnimations.end(), AAnimation) == FAnimations.end())
    FAnimations.emplace_back(AAnimation);
}

void TKVXSteppedAnimationRunner::AnimateX(QWidget* AWidget, int AStartX, int AStopX,
                                          int ADurationMs, TKVXNotifyEvent AOnFinished) {
  QVariantAnimation* animation =
      CreateSlide(AWidget, AStartX, AStopX, ADurationMs, std::move(AOnFinished));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  // DeleteWhenStopped still holds, so Qt deletes the animation once Advance takes it to its end,
  // and its QPointer clears.
  animation->pause();
  FAnimations.emplace_back(animation);
}

void TKVXSteppedAnimationRunner::Advance(int AMilliseconds) {
  // A copy, so animations that a finish procedure starts during this call are not stepped by it.
  std::vector<QPointer<QAbstractAnimation>> started = FAnimations;
  for (auto& animation : started) {
    // A finish procedure may have destroyed or stopped the next one.
    if (!animation || animation->state() == QAbstractAnimation::Stopped) continue;
    // A looping animation has no total duration (-1) and goes on.
    const int total = animation->totalDuration();
    const int time = animation->currentTime() + AMilliseconds;
    // Clamped so that a step past the end lands on the end and finishes. For example, current time
    // 250 plus a step of 100 with a total of 300 gives 300.
    animation->setCurrentTime(total < 0 ? time : std::min(time, total));
  }
  std::erase_if(FAnimations, [](const QPointer<QAbstractAnimation>& a) {
    return !a || a->state() == QAbstractAnimation::Stopped;
  });
}

int TKVXSteppedAnimationRunner::ActiveCount() {
  return int(std::count_if(FAnimations.begin(), FAnimations.end(),
                           [](const QPointer<QAbstractAnimation>& a) {
                             return a && a->state() != QAbstractAnimation::Stopped;
                           }));
}

TKVXPtr<IKVXAnimationRunner> NewQtAnimationRunner() { return MakeKVX<TKVXQtAnimationRunner>(); }

void StopWidgetAnimations(QWidget* AWidget) {
  if (!AWidget) return;
  // Direct children only. Disconnecting first means stop neither moves the widget nor calls a
  // finish procedure.
  for (auto* animation : AWidget->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
    animation->disconnect();
    animation->stop();
  }
}

}  // namespace kvx
