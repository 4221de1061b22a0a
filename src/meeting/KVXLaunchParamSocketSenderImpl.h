#pragma once
// The second-instance sender over the instance channel: the parameters go as one message to the
// receiver of the running instance, which acknowledges it. Main thread.

#include <chrono>
#include <filesystem>
#include <string>

#include "meeting/KVXLaunchParamSender.h"
#include "meeting/KVXLaunchParameters.h"

namespace kvx {

class TKVXLaunchParamSocketSender : public TKVXInterfacedObject,
                                    public virtual IKVXLaunchParamSender {
 public:
  // AWaitForReceiver: how long to try again while nobody listens yet (the instance holding the
  // lock is that close to listening).
  TKVXLaunchParamSocketSender(std::filesystem::path AChannelDir, std::string AReceiverName,
                              TKVXParameterList AParameters,
                              std::chrono::milliseconds AWaitForReceiver = KDefaultWait);
  bool SendLaunchParams() override;

  static constexpr std::chrono::milliseconds KDefaultWait{2000};

 private:
  std::filesystem::path FChannelDir;
  std::string FReceiverName;
  TKVXParameterList FParameters;
  std::chrono::milliseconds FWaitForReceiver;
};

}  // namespace kvx
