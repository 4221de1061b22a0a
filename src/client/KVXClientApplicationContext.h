#pragma once
// The client's application context: the program's identity, the launch parameters, the TLS
// library, the configuration and the services every later step finds by name. Main thread, once,
// in the first turn of the main loop.

#include <optional>
#include <string>

#include "config/credentials/KVXConnectInfos.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/di/KVXApplicationContext.h"
#include "meeting/KVXLaunchParameters.h"
#include "meeting/pops/KVXPopsEvaluator.h"

namespace kvx {

// Creates the launch-parameter object and registers it as the owned object "LaunchParameters".
TKVXClientLaunchParameters* CreateLaunchParametersContextObject(
    const TKVXPtr<IKVXApplicationContext>& AContext);

// Initializes the TLS library; on success ALoadedFrom names the folder it was loaded from and
// AVersionText its version line. Logs the outcome.
bool LoadTLSLibrary(std::string& ALoadedFrom, std::string& AVersionText);

// The context of a new application-context injecter (program kind client), filled by
// FillClientApplicationContext. Raises when a step fails (the TLS library among them).
TKVXPtr<IKVXApplicationContext> CreateClientApplicationContext(
    const std::optional<TKVXParameterList>& AParameters);

// The steps after the context's creation: identity, launch parameters and their switches, TLS,
// then the named objects in their fixed order, the client configuration and the syslog sinks.
void FillClientApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext,
                                  const std::optional<TKVXParameterList>& AParameters);

// The points-of-presence evaluator over the server service, with the client configuration's proxy
// settings (the global client configuration must exist).
TKVXPtr<IKVXPopsEvaluator> CreatePopsEvaluator(const TKVXPtr<IKVXProxySettingsCache>& AProxyCache,
                                               const TKVXPtr<IKVXConnectInfos>& AConnectInfos);

}  // namespace kvx
