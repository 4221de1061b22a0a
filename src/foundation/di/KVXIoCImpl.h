#pragma once
// The IoC manager, the injecter bases and the application-context injecter. Any thread.

#include <mutex>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/di/KVXApplicationContext.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

class TKVXIoCManagerImpl : public TKVXInterfacedObject, public virtual IKVXIoCManager {
 public:
  TKVXIoCManagerImpl();
  // A nil object is an assertion failure; injecters run outside the list's lock.
  void InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) override;
  void AddDependencyInjecter(const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) override;
  void RemoveDependencyInjecter(const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) override;
  void RemoveAllDependenciesInjecters() override;

 private:
  TKVXPtr<IKVXInterfaceList> FDepsInjecters;  // in registration order
};

// Registers itself with the process's IoC manager when constructed.
class TKVXBaseDependenciesInjecter : public TKVXInterfacedObject,
                                     public virtual IKVXDependencyInjecter {
 public:
  void Register();
  void Unregister();

 protected:
  TKVXBaseDependenciesInjecter() { Register(); }
};

// A weakly referencable object that receives the application context at construction. The
// context arrives through this class's own SetApplicationContext (overrides of descendants are
// not yet in place while the base is being constructed).
class TKVXInterfacedApplicationContextAware : public TKVXWeakInterfacedObject,
                                              public virtual IKVXApplicationContextAware {
 public:
  TKVXPtr<IKVXApplicationContext> GetApplicationContext() override;
  void SetApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext) override;

 protected:
  TKVXInterfacedApplicationContextAware();

 private:
  std::mutex FLock;
  TKVXPtr<IKVXApplicationContext> FAppCtx;
};

class TKVXApplicationContextAwareDepsInjecter : public TKVXBaseDependenciesInjecter,
                                                public virtual IKVXApplicationContextAware {
 public:
  TKVXPtr<IKVXApplicationContext> GetApplicationContext() override;
  void SetApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext) override;

 private:
  std::mutex FLock;
  TKVXPtr<IKVXApplicationContext> FApplicationContext;
};

// Hands its context to every object that is context-aware.
class TKVXApplicationContextDepsInjecter : public TKVXApplicationContextAwareDepsInjecter {
 public:
  void InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) override;
};

}  // namespace kvx
