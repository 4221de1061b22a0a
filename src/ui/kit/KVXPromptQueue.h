#pragma once
// The prompt queue of the telephone-gateway scenes: prompts play one after the other, each for
// its duration in the interface language, not until its file ends. Main thread only.

#include <deque>
#include <string>

#include "ui/KVXMainFormManager.h"
#include "ui/kit/KVXSIPSound.h"
#include "ui/kit/KVXSimpleWavePlayer.h"
#include "ui/kit/KVXTimerFactory.h"

namespace kvx {

class TKVXPromptQueue {
 public:
  // AOwnerClassName prefixes the debug lines ("TKVXConnectByPinController").
  TKVXPromptQueue(std::string AOwnerClassName, TKVXPtr<IKVXSimpleWavePlayer> AWavePlayer,
                  TKVXPtr<IKVXUIModalityManager> AUIModalityManager,
                  const TKVXPtr<IKVXTimerFactory>& ATimerFactory = nullptr);
  ~TKVXPromptQueue();

  // Queues a prompt, or with AEnqueue false replaces what plays and waits with it. Nothing is
  // queued while the interface is not heard (no audition modality).
  void PlaySound(TKVXSIPSound ASound, bool AEnqueue);
  bool Idle() const;

 private:
  void PlayNext();

  std::string FOwnerClassName;
  TKVXPtr<IKVXSimpleWavePlayer> FWavePlayer;
  TKVXPtr<IKVXUIModalityManager> FUIModalityManager;
  TKVXPtr<IKVXCrossTimer> FWavePlayerTimer;
  std::deque<TKVXSIPSound> FPlayList;
};

}  // namespace kvx
