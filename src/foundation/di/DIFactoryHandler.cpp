/*
 * Implements the non-template members of the typed front end: inspection and self-binding forward
 * straight to the container, and each child-container lookup resolves the container interface,
 * sets its parent, then wraps the child in a handler.
 */
#include "foundation/di/DIFactoryHandler.h"

namespace kvx {
namespace {

// The parent is set before wrapping, so the handler receives a child whose parent is already in
// place; when the resolved component lacks the container interface the result is empty, SetParent
// is skipped and the handler is empty.
TGDIFactoryHandler Wrap(TKVXPtr<IDIComponentFactory> AChild,
                        const TKVXPtr<IDIComponentFactory>& AParent) {
  if (AChild) AChild->SetParent(AParent);
  return TGDIFactoryHandler(std::move(AChild));
}

}  // namespace

void TGDIComponentFactory::Inspect(const TKVXPtr<IDIComponentFactory>& aFactory) {
  // An empty callback, so the container writes its dump to standard output.
  aFactory->Inspect(nullptr);
}

void TGDIComponentFactory::Inspect(const TKVXPtr<IDIComponentFactory>& aFactory,
                                   const TDIInspectCallBack& aCallback) {
  aFactory->Inspect(aCallback);
}

void TGDIComponentFactory::BindFactory(const TKVXPtr<IDIComponentFactory>& aFactory,
                                       TDIBindingScope aScope) {
  aFactory->BindSelf(aScope, DIDefaultRangeMask);
}

void TGDIComponentFactory::BindFactory(const TKVXPtr<IDIComponentFactory>& aFactory,
                                       const std::string& aName, TDIBindingScope aScope) {
  aFactory->BindSelf(aName, aScope, DIDefaultRangeMask);
}

TGDIFactoryHandler TGDIComponentFactory::ResolveFactoryHandler(
    const TKVXPtr<IDIComponentFactory>& aFactory) {
  // With no parent given, the container the child was resolved from becomes its parent.
  return Wrap(Resolve<IDIComponentFactory>(aFactory), aFactory);
}

TGDIFactoryHandler TGDIComponentFactory::ResolveFactoryHandler(
    const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName) {
  return Wrap(Resolve<IDIComponentFactory>(aFactory, aName), aFactory);
}

TGDIFactoryHandler TGDIComponentFactory::ResolveFactoryHandler(
    const TKVXPtr<IDIComponentFactory>& aFactory,
    const TKVXPtr<IDIComponentFactory>& aParentFactory) {
  return Wrap(Resolve<IDIComponentFactory>(aFactory), aParentFactory);
}

TGDIFactoryHandler TGDIComponentFactory::ResolveFactoryHandler(
    const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName,
    const TKVXPtr<IDIComponentFactory>& aParentFactory) {
  return Wrap(Resolve<IDIComponentFactory>(aFactory, aName), aParentFactory);
}

}  // namespace kvx
