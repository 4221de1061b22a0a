/*
 * Keeps one process-wide table of invokable interface type infos, keyed by IID and guarded by a
 * shared mutex so that lookups can run in parallel. TKVXInvokeRegistryHook forwards the two
 * invoke-registry operations to the table. The table's namespace, encoding, documentation and
 * external name fields stay empty for interfaces that arrive through the hook.
 * InstallInvokeRegistryHook makes the hook the current registry, and registrations made before
 * that call go to whichever registry was current then.
 */
#include "foundation/remote/KVXInvokeRegistryHook.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kvx {
namespace {

class TInvokableTable : public TKVXInvokableRegistry {
 public:
  void RegisterInterface(const TKVXInvokeTypeInfo* ATypeInfo, const std::string& ANamespace,
                         const std::string& AEncoding, const std::string& ADoc,
                         const std::string& AExtName) override {
    // A null pointer or a type that is not an interface is ignored. Registering the same IID again
    // replaces the earlier entry completely.
    if (!ATypeInfo || ATypeInfo->Kind != TKVXTypeKind::tkInterface) return;
    std::unique_lock lock(FLock);
    FEntries.insert_or_assign(ATypeInfo->IID,
                              TEntry{ATypeInfo, ANamespace, AEncoding, ADoc, AExtName});
  }
  const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid& AIID) override {
    std::shared_lock lock(FLock);
    auto it = FEntries.find(AIID);
    return it == FEntries.end() ? nullptr : it->second.TypeInfo;
  }
  bool GetEntry(const TKVXGuid& AIID, TEntry& AEntry) override {
    std::shared_lock lock(FLock);
    auto it = FEntries.find(AIID);
    if (it == FEntries.end()) return false;
    // Copies the entry while the shared lock is held, so the caller's copy stays valid after a
    // later replacement.
    AEntry = it->second;
    return true;
  }

 private:
  std::shared_mutex FLock;
  std::unordered_map<TKVXGuid, TEntry, TKVXGuidHash> FEntries;
};

}  // namespace

TKVXInvokableRegistry& InvRegistry() {
  // A function-local static is initialized once, and C++ makes that first initialization
  // thread-safe.
  static TInvokableTable table;
  return table;
}

void TKVXInvokeRegistryHook::RegisterInterface(const TKVXInvokeTypeInfo* aTypeInfo) {
  InvRegistry().RegisterInterface(aTypeInfo, "", "", "", "");
}

const TKVXInvokeTypeInfo* TKVXInvokeRegistryHook::GetInterfaceTypeInfo(const TKVXGuid& aIID) {
  return InvRegistry().GetInterfaceTypeInfo(aIID);
}

void InstallInvokeRegistryHook() { SetInvokeRegistry(MakeKVX<TKVXInvokeRegistryHook>()); }

}  // namespace kvx
