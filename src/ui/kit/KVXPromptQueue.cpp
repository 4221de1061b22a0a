/*
 * Plays telephone-gateway prompts one after another. PlaySound appends to FPlayList and calls
 * PlayNext at once when the timer is off. PlayNext plays the front prompt and arms
 * FWavePlayerTimer for that prompt's tabled duration, and the timer's tick calls PlayNext again.
 * An enabled timer therefore means a prompt is still sounding, which is why Idle needs both a
 * stopped timer and an empty list.
 */
#include "ui/kit/KVXPromptQueue.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLang.h"

namespace kvx {

TKVXPromptQueue::TKVXPromptQueue(std::string AOwnerClassName,
                                 TKVXPtr<IKVXSimpleWavePlayer> AWavePlayer,
                                 TKVXPtr<IKVXUIModalityManager> AUIModalityManager,
                                 const TKVXPtr<IKVXTimerFactory>& ATimerFactory)
    : FOwnerClassName(std::move(AOwnerClassName)),
      FWavePlayer(std::move(AWavePlayer)),
      FUIModalityManager(std::move(AUIModalityManager)) {
  // A null factory falls back to the process's cross timers.
  const TKVXPtr<IKVXTimerFactory> factory = ATimerFactory ? ATimerFactory : CrossTimerFactory();
  FWavePlayerTimer = factory->CreateTimer(1000, false, [this] { PlayNext(); });
}

TKVXPromptQueue::~TKVXPromptQueue() {
  // The timer's callback captures this, so it is finalized and cleared before the queue goes away.
  if (auto timer = Supports<IKVXFinalizable>(FWavePlayerTimer)) timer->Finalize();
  FWavePlayerTimer->SetOnTimer(nullptr);
}

bool TKVXPromptQueue::Idle() const { return !FWavePlayerTimer->GetEnabled() && FPlayList.empty(); }

void TKVXPromptQueue::PlaySound(TKVXSIPSound ASound, bool AEnqueue) {
  UtilsLogDebug(nullptr, "%s.PlaySound=%s", FOwnerClassName, SIPSoundName(ASound));
  // Without the audition modality the call returns before touching anything: the prompt is
  // dropped, and a replacing call does not stop what already plays.
  if (!FUIModalityManager ||
      !FUIModalityManager->GetModalities().count(TKVXUIModality::uimAudition))
    return;
  // Replacing means silencing the current prompt and dropping all waiting ones before this one is
  // queued.
  if (!AEnqueue) {
    FWavePlayerTimer->SetEnabled(false);
    FWavePlayer->Stop();
    FPlayList.clear();
  }
  FPlayList.push_back(ASound);
  // While the timer runs, its tick will reach this prompt in turn.
  if (!FWavePlayerTimer->GetEnabled()) PlayNext();
}

void TKVXPromptQueue::PlayNext() {
  FWavePlayerTimer->SetEnabled(false);
  if (FPlayList.empty()) return;
  const TKVXSIPSound sound = FPlayList.front();
  FPlayList.pop_front();
  const int language = int(GetLanguage());
  const std::string file = SIPSoundFileName(language, sound);
  UtilsLogDebug(nullptr, "%s.PlayNext LFileName=%s", FOwnerClassName, file);
  FWavePlayer->Play(file, false, 0);
  // Durations are whole seconds, so a duration of 3 gives a 3000 ms wait before the next prompt.
  const uint32_t interval = uint32_t(SIPSoundDuration(language, sound)) * 1000;
  FWavePlayerTimer->SetInterval(interval);
  UtilsLogDebug(nullptr, "%s.PlayNext Duration=%d", FOwnerClassName, int(interval));
  FWavePlayerTimer->SetEnabled(true);
}

}  // namespace kvx
