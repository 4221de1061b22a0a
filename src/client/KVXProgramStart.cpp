/*
 * Decides at start whether this process runs the client. A silent or sub-process start runs
 * without touching the lock. Any other start takes the single-instance lock. When another instance
 * already holds it, the parameters are sent over the channel named KParamReceiverName in
 * ChannelDir. The outcome depends on whether that instance acknowledged them.
 */
#include "client/KVXProgramStart.h"

#include "meeting/KVXLaunchParamSocketSenderImpl.h"

namespace kvx {

TKVXInstanceDecision DecideInstance(const std::optional<TKVXParameterList>& AParameters,
                                    const TKVXInstanceSetup& ASetup, TKVXSingleInstanceLock& ALock,
                                    TKVXPtr<IKVXLaunchParamSender>& ASender,
                                    std::string& AErrorText) {
  // The switch check comes before the lock, so these starts never create or test the lock file and
  // can run beside an interactive instance.
  if (HasSwitch(AParameters, "/silent") || HasSwitch(AParameters, "/SubProcess"))
    return TKVXInstanceDecision::idRunAsFirst;

  switch (ALock.Acquire(ASetup.LockFile)) {
    case TKVXInstanceLockResult::ilFirstInstance:
      return TKVXInstanceDecision::idRunAsFirst;
    case TKVXInstanceLockResult::ilFailed:
      AErrorText = ALock.ErrorText();
      return TKVXInstanceDecision::idLockFailed;
    case TKVXInstanceLockResult::ilAnotherRuns:
      break;
  }
  // A start without parameters (nullopt) sends an empty list. The caller keeps the sender through
  // ASender.
  ASender = MakeKVX<TKVXLaunchParamSocketSender>(ASetup.ChannelDir, KParamReceiverName,
                                                 AParameters.value_or(TKVXParameterList{}));
  if (ASender->SendLaunchParams()) return TKVXInstanceDecision::idHandedOver;
  AErrorText = "the running instance did not take the parameters";
  return TKVXInstanceDecision::idHandOverFailed;
}

}  // namespace kvx
