#pragma once
// Typed front ends over any container, and the handle of a child container. Any thread (binding
// during start-up, resolution afterwards).

#include <string>
#include <type_traits>

#include "foundation/di/DIClassDescriptor.h"
#include "foundation/di/DIConfigurableTypes.h"
#include "foundation/di/DIFactoryTypes.h"

namespace kvx {

class TGDIFactoryHandler;

// The range mask the typed front ends bind with.
inline constexpr int32_t DIDefaultRangeMask = 24;

class TGDIComponentFactory {
 public:
  // Binds I to C; a class that does not implement I binds nothing.
  template <class I, class C>
  static void Bind(const TKVXPtr<IDIComponentFactory>& aFactory, TDIBindingScope aScope,
                   const TKVXPtr<IDIComponentProperties>& aProperties = nullptr) {
    if constexpr (std::is_base_of_v<I, C>)
      aFactory->Bind(I::IID, DITypeInfo<C>(), aScope, aProperties, DIDefaultRangeMask);
  }
  template <class I, class C>
  static void Bind(const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName,
                   TDIBindingScope aScope,
                   const TKVXPtr<IDIComponentProperties>& aProperties = nullptr) {
    if constexpr (std::is_base_of_v<I, C>)
      aFactory->Bind(aName, I::IID, DITypeInfo<C>(), aScope, aProperties, DIDefaultRangeMask);
  }

  // Empty when the component does not support I; a missing binding raises
  // EDIInjectableNotFoundException.
  template <class I>
  static TKVXPtr<I> Resolve(const TKVXPtr<IDIComponentFactory>& aFactory,
                            const TKVXPtr<IKVXInterface>& aOwner = nullptr) {
    return Supports<I>(aFactory->Resolve(I::IID, aOwner));
  }
  template <class I>
  static TKVXPtr<I> Resolve(const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName,
                            const TKVXPtr<IKVXInterface>& aOwner = nullptr) {
    return Supports<I>(aFactory->Resolve(I::IID, aName, aOwner));
  }

  template <class C>
  static void DeclareFactoryFunction(const TKVXPtr<IDIComponentFactory>& aFactory,
                                     const TDIFactoryFunction& aFunction) {
    if constexpr (std::is_base_of_v<IKVXInterface, C>)
      aFactory->DeclareFactoryFunction(DITypeInfo<C>(), aFunction);
  }
  template <class C>
  static void DeclareFactoryFunction(const TKVXPtr<IDIComponentFactory>& aFactory,
                                     const std::string& aName,
                                     const TDIFactoryFunction& aFunction) {
    if constexpr (std::is_base_of_v<IKVXInterface, C>)
      aFactory->DeclareFactoryFunction(aName, DITypeInfo<C>(), aFunction);
  }

  // Without a callback the lines go to standard output.
  static void Inspect(const TKVXPtr<IDIComponentFactory>& aFactory);
  static void Inspect(const TKVXPtr<IDIComponentFactory>& aFactory,
                      const TDIInspectCallBack& aCallback);

  static void BindFactory(const TKVXPtr<IDIComponentFactory>& aFactory, TDIBindingScope aScope);
  static void BindFactory(const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName,
                          TDIBindingScope aScope);

  // A child container resolved from aFactory, whose parent is aParentFactory, or aFactory when
  // none is given. A child bound as a singleton and its parent hold each other until the
  // parent's Clear.
  static TGDIFactoryHandler ResolveFactoryHandler(const TKVXPtr<IDIComponentFactory>& aFactory);
  static TGDIFactoryHandler ResolveFactoryHandler(const TKVXPtr<IDIComponentFactory>& aFactory,
                                                  const std::string& aName);
  static TGDIFactoryHandler ResolveFactoryHandler(
      const TKVXPtr<IDIComponentFactory>& aFactory,
      const TKVXPtr<IDIComponentFactory>& aParentFactory);
  static TGDIFactoryHandler ResolveFactoryHandler(
      const TKVXPtr<IDIComponentFactory>& aFactory, const std::string& aName,
      const TKVXPtr<IDIComponentFactory>& aParentFactory);
};

// Carries one container and forwards to TGDIComponentFactory with it.
class TGDIFactoryHandler {
 public:
  TGDIFactoryHandler() = default;
  explicit TGDIFactoryHandler(TKVXPtr<IDIComponentFactory> aFactory)
      : FFactory(std::move(aFactory)) {}

  const TKVXPtr<IDIComponentFactory>& GetFactory() const { return FFactory; }
  void Inspect() const { TGDIComponentFactory::Inspect(FFactory); }
  void Inspect(const TDIInspectCallBack& aCallback) const {
    TGDIComponentFactory::Inspect(FFactory, aCallback);
  }
  void BindFactory(TDIBindingScope aScope) const {
    TGDIComponentFactory::BindFactory(FFactory, aScope);
  }
  void BindFactory(const std::string& aName, TDIBindingScope aScope) const {
    TGDIComponentFactory::BindFactory(FFactory, aName, aScope);
  }
  TGDIFactoryHandler ResolveFactoryHandler() const {
    return TGDIComponentFactory::ResolveFactoryHandler(FFactory);
  }
  TGDIFactoryHandler ResolveFactoryHandler(const std::string& aName) const {
    return TGDIComponentFactory::ResolveFactoryHandler(FFactory, aName);
  }
  TGDIFactoryHandler ResolveFactoryHandler(
      const TKVXPtr<IDIComponentFactory>& aParentFactory) const {
    return TGDIComponentFactory::ResolveFactoryHandler(FFactory, aParentFactory);
  }
  TGDIFactoryHandler ResolveFactoryHandler(
      const std::string& aName, const TKVXPtr<IDIComponentFactory>& aParentFactory) const {
    return TGDIComponentFactory::ResolveFactoryHandler(FFactory, aName, aParentFactory);
  }

 private:
  TKVXPtr<IDIComponentFactory> FFactory;
};

}  // namespace kvx
