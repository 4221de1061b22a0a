/*
 * Keeps one process-wide anonymous request store in a function-local static. It hands the store
 * out only when the context holds launch parameters that are not in silent mode.
 */
#include "scenes/connectbypin/KVXMeetingConnectInfos.h"

#include "meeting/KVXLaunchParameters.h"

namespace kvx {
namespace {

TKVXPtr<IKVXAnonymousRequestStorage>& InstalledAnonymousRequestStorage() {
  // Starts null and changes only through SetAnonymousRequestStorage.
  static TKVXPtr<IKVXAnonymousRequestStorage> storage;
  return storage;
}

}  // namespace

TKVXPtr<IKVXAnonymousRequestStorage> GetAnonymousRequestStorage(
    const TKVXPtr<IKVXApplicationContext>& AApplicationContext) {
  auto* launch =
      AApplicationContext
          ? AApplicationContext->GetContextObjectAs<TKVXClientLaunchParameters>("LaunchParameters")
          : nullptr;
  if (!launch || launch->SilentMode()) return nullptr;
  return InstalledAnonymousRequestStorage();
}

void SetAnonymousRequestStorage(const TKVXPtr<IKVXAnonymousRequestStorage>& AStorage) {
  InstalledAnonymousRequestStorage() = AStorage;
}

}  // namespace kvx
