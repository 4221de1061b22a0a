#include "client/KVXCommonFactoryBindings.h"

#include <thread>

#include "config/ini/KVXIniConfigImpl.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/mainthread/KVXBusSimpleImpl.h"
#include "foundation/threads/KVXThreadPoolImpl.h"
#include "platform/KVXOSToolsImpl.h"

namespace kvx {

// The tables of the bound classes; the pools and the ini config come from factory functions.
KVX_DI_DESCRIBE_EXTERNAL(TKVXBusSimpleImpl, "KVXBusSimpleImpl", .Constructor<>());
KVX_DI_DESCRIBE_EXTERNAL(TKVXThreadPool, "KVXWindowsThreadPoolImpl", );
KVX_DI_DESCRIBE_EXTERNAL(TKVXOSTools, "KVXOSToolsImpl", .Constructor<>());
KVX_DI_DESCRIBE_EXTERNAL(TKVXIniConfig, "KVXIniConfigImpl", );

namespace {

constexpr const char* KPoolNames[] = {"Default", "Webservice", "AsyncFilter"};

TDIFactoryFunction PoolFactory() {
  return [](const std::string& AName, const TKVXPtr<IKVXInterface>&) -> TKVXPtr<IKVXInterface> {
    return TKVXPtr<IKVXInterface>(CreateNamedThreadPool(AName));
  };
}

}  // namespace

TKVXPtr<IKVXThreadPool> CreateNamedThreadPool(const std::string& AName) {
  const int processors = int(std::thread::hardware_concurrency());
  return NewThreadPool(AName, 2 * (processors > 0 ? processors : 1));
}

void InitializeCommonFactoryBindings() {
  using M = TGDIComponentManager;
  M::Bind<IKVXBus, TKVXBusSimpleImpl>(TDIBindingScope::Singleton);
  for (const char* name : KPoolNames)
    M::Bind<IKVXThreadPool, TKVXThreadPool>(name, TDIBindingScope::Singleton);
  for (const char* name : {"Default", "AsyncFilter", "Webservice"})
    M::DeclareFactoryFunction<TKVXThreadPool>(name, PoolFactory());
  M::Bind<IKVXOSTools, TKVXOSTools>(TDIBindingScope::Transient);
  // The OS user-interface tools are bound once their unit exists.
  M::Bind<IKVXIniConfig, TKVXIniConfig>(TDIBindingScope::Singleton);
  // The same object as GlobalIniConfig, made over the user's and the master config.ini.
  M::DeclareFactoryFunction<TKVXIniConfig>(
      [](const std::string&, const TKVXPtr<IKVXInterface>&) -> TKVXPtr<IKVXInterface> {
        return TKVXPtr<IKVXInterface>(GlobalIniConfig());
      });

  // The pool accessors resolve through the container from now on.
  SetThreadPoolResolver([](const std::string& AName) {
    return TGDIComponentManager::Resolve<IKVXThreadPool>(AName);
  });
}

}  // namespace kvx
