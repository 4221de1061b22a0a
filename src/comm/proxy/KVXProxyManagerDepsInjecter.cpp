/*
 * Registers one process-wide injecter that hands each new proxy manager its proxy settings
 * retriever, a login prompt when one is installed, and the retriever as keeper of the credentials
 * a user types. The current injecter is held in a mutex-guarded global, so a later registration
 * replaces the earlier one.
 */
#include "comm/proxy/KVXProxyManagerDepsInjecter.h"

#include <mutex>

#include "comm/proxy/KVXProxyManager.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "foundation/di/KVXApplicationContext.h"

namespace kvx {
namespace {

std::mutex GInjecterLock;
TKVXPtr<IKVXDependencyInjecter> GInjecter;

}  // namespace

TKVXProxyManagerDepsInjecter::TKVXProxyManagerDepsInjecter(
    TKVXPtr<IKVXProxySettingsRetriever> ARetriever)
    : FRetriever(std::move(ARetriever)) {}

void TKVXProxyManagerDepsInjecter::InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) {
  // Objects that are not proxy managers fail the cast and are left unchanged.
  auto* manager = dynamic_cast<TKVXProxyManager*>(AObject.get());
  if (!manager) return;
  if (GlobalLoginPasswordPrompt()) manager->SetLoginPasswordRequester(NewLoginPasswordRequester());
  manager->SetProxySettings(FRetriever);
  // Credentials typed at the prompt go back into the settings the retriever answers from.
  manager->SetOnSaveSettings(Supports<IKVXProxyManagerSaveSettings>(FRetriever));
}

void InjectProxySettingsRetriever(const TKVXPtr<IKVXApplicationContext>& AContext) {
  TKVXPtr<IKVXProxySettingsRetriever> retriever;
  // With no context or no factory the retriever is null, and ApplyProxyForURL then leaves the
  // proxy parameters untouched.
  if (AContext) {
    if (auto factory = Supports<IKVXProxySettingsRetrieverFactory>(
            AContext->GetContextObjectIntf(CProxySettingsRetrieverFactoryName)))
      retriever = factory->CreateProxySettingsRetriever();
  }
  auto injecter = MakeKVX<TKVXProxyManagerDepsInjecter>(retriever);
  std::lock_guard lock(GInjecterLock);
  // The old injecter is removed before the new one is added, so only one is registered.
  if (GInjecter) GetIoCManager()->RemoveDependencyInjecter(GInjecter);
  GInjecter = injecter;
  GetIoCManager()->AddDependencyInjecter(GInjecter);
}

}  // namespace kvx
