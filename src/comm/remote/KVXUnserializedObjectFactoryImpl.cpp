/*
 * Holds the process-wide content-factory registry and its default implementation, which maps
 * declared type names to factories. The first registration creates the default unless a registry
 * was plugged in earlier. Lookups go through the generic interface of whichever registry is
 * current, so a plugged registry must implement that interface as well.
 */
#include "comm/remote/KVXUnserializedObjectFactoryImpl.h"

#include <mutex>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
struct TFactoryRegistry {
  std::mutex Lock;
  TKVXPtr<IKVXPluggableGenericUnserializedObjectFactory> Current;
};
TFactoryRegistry& FactoryRegistry() {
  // A function-local static is built once, on the first call and thread-safely, so callers on any
  // thread share the same lock.
  static TFactoryRegistry registry;
  return registry;
}
}  // namespace

TKVXGenericUnSerializedObjectFactory::TKVXGenericUnSerializedObjectFactory()
    : FFactoryList(
          MakeKVX<
              TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXUnserializedObjectFactory>>>()) {}

void TKVXGenericUnSerializedObjectFactory::RegisterFactory(
    const std::string& AInterfaceName, const TKVXPtr<IKVXUnserializedObjectFactory>& AFactory) {
  KVX_ASSERT(!AInterfaceName.empty(), "in");
  KVX_ASSERT(AFactory, "f");
  FFactoryList->AddOrSetValue(AInterfaceName, AFactory);
}

TKVXPtr<IKVXInterface> TKVXGenericUnSerializedObjectFactory::CreateObject(
    const std::string& AInterfaceName, const std::string& ASerializedContent) {
  if (ASerializedContent.empty()) throw EKVXRemoteCallError("sc");
  TKVXPtr<IKVXUnserializedObjectFactory> factory;
  if (!FFactoryList->TryGetValue(AInterfaceName, factory)) return nullptr;
  const TKVXPtr<IKVXInterface> object = factory->CreateObject(ASerializedContent);
  if (!object) return nullptr;
  // The table of the factory's declared interface is looked up by GUID. The cast yields null for
  // an entry that is not a remote interface table, and Query itself may return null when the
  // object lacks that interface.
  const TKVXRemoteInterfaceInfo* info = dynamic_cast<const TKVXRemoteInterfaceInfo*>(
      GetInvokeRegistry()->GetInterfaceTypeInfo(factory->GetGUID()));
  // Without a registered table the object is handed out as it is; the parameter's own type
  // check (a query) still applies.
  return info ? info->Query(object.get()) : object;
}

void RegisterUnserializedObjectFactory(const std::string& AInterfaceName,
                                       const TKVXPtr<IKVXUnserializedObjectFactory>& AFactory) {
  TKVXPtr<IKVXPluggableGenericUnserializedObjectFactory> registry;
  {
    auto& r = FactoryRegistry();
    std::lock_guard lock(r.Lock);
    if (!r.Current) r.Current = MakeKVX<TKVXGenericUnSerializedObjectFactory>();
    // The pointer is copied under the lock and used outside it, so the dictionary work never runs
    // while this lock is held. A concurrent replacement does not affect a registration that is
    // already under way.
    registry = r.Current;
  }
  registry->RegisterFactory(AInterfaceName, AFactory);
}

void SetPluggableUnserializedObjectFactory(
    const TKVXPtr<IKVXPluggableGenericUnserializedObjectFactory>& ARegistry) {
  auto& r = FactoryRegistry();
  std::lock_guard lock(r.Lock);
  // Factories registered before this call stay with the registry that was current then.
  r.Current = ARegistry;
}

TKVXPtr<IKVXGenericUnserializedObjectFactory> GetGenericUnserializedObjectFactory() {
  auto& r = FactoryRegistry();
  std::lock_guard lock(r.Lock);
  // A plugged registry that lacks the generic interface trips the assertion, just as having no
  // registry does.
  const auto generic = Supports<IKVXGenericUnserializedObjectFactory>(r.Current);
  KVX_ASSERT(generic, "ns");
  return generic;
}

}  // namespace kvx
