#pragma once
// The instance decision of the client: a silent or sub-process client always runs; an
// interactive one takes the single-instance lock or hands its parameters to the holder.

#include <filesystem>
#include <optional>
#include <string>

#include "meeting/KVXLaunchParamSender.h"
#include "meeting/KVXLaunchParameters.h"
#include "platform/KVXSingleInstance.h"

namespace kvx {

inline constexpr char KClientTitle[] = "Varnel Communication Client";
inline constexpr char KInstanceMutexName[] = "Varnel_Communication_Client_Mutex_2";
inline constexpr char KParamReceiverName[] = "TKVXConnectParamManager";

enum class TKVXInstanceDecision {
  idRunAsFirst,      // this process runs the client
  idHandedOver,      // another instance acknowledged our parameters: end with exit code 0
  idHandOverFailed,  // another instance holds the lock but did not take them: end with an error
  idLockFailed       // the lock could not be made: report and end with an error
};

struct TKVXInstanceSetup {
  std::filesystem::path LockFile;
  std::filesystem::path ChannelDir;
};

// "/silent" or "/SubProcess" (whole parameter, any case) skip the lock. A second instance
// sends its parameters through ASender, which it keeps (or asks the first to come to the front
// when it has none).
TKVXInstanceDecision DecideInstance(const std::optional<TKVXParameterList>& AParameters,
                                    const TKVXInstanceSetup& ASetup, TKVXSingleInstanceLock& ALock,
                                    TKVXPtr<IKVXLaunchParamSender>& ASender,
                                    std::string& AErrorText);

}  // namespace kvx
