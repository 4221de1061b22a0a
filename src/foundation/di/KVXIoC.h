#pragma once
// Dependency injecters: objects that fill others with collaborators when those are constructed,
// and the IoC manager that runs every registered injecter in registration order. Any thread.

#include "foundation/object/KVXInterface.h"
#include "foundation/text/KVXMisc.h"

namespace kvx {

class IKVXApplicationContext;

class IKVXDependencyInjecter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B80CB0E-CD98-42E1-9B56-5A5B2BAA5561}");
  virtual void InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) = 0;
};

class IKVXIoCManager : public virtual IKVXDependencyInjecter {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D6F2EA4B-60EE-4241-8EA9-3122BE180C28}");
  // Appended unless already present; the manager holds it until removed.
  virtual void AddDependencyInjecter(const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) = 0;
  virtual void RemoveDependencyInjecter(const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) = 0;
  virtual void RemoveAllDependenciesInjecters() = 0;
};

// Receives the application context from the context injecter.
class IKVXApplicationContextAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0D0FA7F3-7BEE-4FCB-BD10-C2C78C9DB8C5}");
  virtual TKVXPtr<IKVXApplicationContext> GetApplicationContext() = 0;
  virtual void SetApplicationContext(const TKVXPtr<IKVXApplicationContext>& AContext) = 0;
};

// The process's IoC manager, made on first use; it stays until the process ends.
TKVXPtr<IKVXIoCManager> GetIoCManager();

// Creates the application context with AProgramKind and a registered injecter that hands it to
// every context-aware object constructed from then on; returns the injecter.
TKVXPtr<IKVXDependencyInjecter> NewApplicationContextInjecter(TKVXProgramKind AProgramKind);

}  // namespace kvx
