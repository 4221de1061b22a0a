#pragma once
// Gives every proxy manager made in the process its collaborators: a login/password requester
// (when the UI installed a prompt), a proxy settings retriever of the context object
// "ProxySettingsRetrieverFactory", and that retriever as the keeper of the credentials a user
// types (when it keeps them). Registered once at start; injection runs on the thread that makes
// the manager.

#include "foundation/di/KVXIoC.h"

namespace kvx {

class IKVXApplicationContext;
class IKVXProxySettingsRetriever;

class TKVXProxyManagerDepsInjecter : public TKVXInterfacedObject, public IKVXDependencyInjecter {
 public:
  explicit TKVXProxyManagerDepsInjecter(TKVXPtr<IKVXProxySettingsRetriever> ARetriever);
  // Proxy managers (and their descendants) only; other objects are left alone.
  void InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) override;

 private:
  TKVXPtr<IKVXProxySettingsRetriever> FRetriever;
};

// Start sequence, once the retriever factory is in AContext: registers the injecter with the
// process's IoC manager (replacing one registered before).
void InjectProxySettingsRetriever(const TKVXPtr<IKVXApplicationContext>& AContext);

}  // namespace kvx
