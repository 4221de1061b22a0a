#include "client/KVXProgramStart.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "platform/KVXInstanceChannel.h"

namespace kvx {

TKVXInstanceDecision DecideInstance(const std::optional<TKVXParameterList>& AParameters,
                                    const TKVXInstanceSetup& ASetup, TKVXSingleInstanceLock& ALock,
                                    std::string& AErrorText) {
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
  TKVXInstanceMessage message;
  if (AParameters && !AParameters->empty()) {
    message.Type = TKVXInstanceMessageType::imLaunchParams;
    message.Params = *AParameters;
  }
  // No receiver yet (the first instance is still starting, or just ended): nothing is sent.
  if (!SendInstanceMessage(ASetup.ChannelDir, KParamReceiverName, message))
    UtilsLogInfo(nullptr, "No running instance took the parameters");
  return TKVXInstanceDecision::idHandedOver;
}

}  // namespace kvx
