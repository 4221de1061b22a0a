/*
 * Hands this process's command line to an already running instance over the instance channel.
 * While no receiver listens yet, it tries again until the wait runs out.
 */
#include "meeting/KVXLaunchParamSocketSenderImpl.h"

#include <thread>

#include "foundation/reports/KVXUtilsHooks.h"
#include "platform/KVXInstanceChannel.h"

namespace kvx {

TKVXLaunchParamSocketSender::TKVXLaunchParamSocketSender(std::filesystem::path AChannelDir,
                                                         std::string AReceiverName,
                                                         TKVXParameterList AParameters,
                                                         std::chrono::milliseconds AWaitForReceiver)
    : FChannelDir(std::move(AChannelDir)),
      FReceiverName(std::move(AReceiverName)),
      FParameters(std::move(AParameters)),
      FWaitForReceiver(AWaitForReceiver) {}

bool TKVXLaunchParamSocketSender::SendLaunchParams() {
  TKVXInstanceMessage message;  // without parameters: come to the front
  if (!FParameters.empty()) message = {TKVXInstanceMessageType::imLaunchParams, FParameters};
  // A steady clock is used, so a change of the wall clock can neither stretch nor cut the wait.
  const auto deadline = std::chrono::steady_clock::now() + FWaitForReceiver;
  for (;;) {
    switch (SendInstanceMessage(FChannelDir, FReceiverName, message)) {
      case TKVXInstanceSendResult::isAcknowledged:
        return true;
      // A receiver that answered but did not acknowledge is final: there is no retry.
      case TKVXInstanceSendResult::isNotAcknowledged:
        UtilsLogError(this, "%s", "The running instance did not acknowledge the parameters");
        return false;
      case TKVXInstanceSendResult::isNoReceiver:
        break;
    }
    // The deadline is checked only after an attempt, so even a zero wait tries once. With the
    // default 2000 ms and 20 ms pauses, that comes to roughly 100 attempts.
    if (std::chrono::steady_clock::now() >= deadline) {
      UtilsLogError(this, "%s", "No running instance listens for the parameters");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace kvx
