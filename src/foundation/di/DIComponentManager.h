#pragma once
// The component manager, owner of the process's root container, and TGDIComponentManager, the
// front end every unit binds and resolves through. Binding on the main thread during start-up;
// resolution from any thread.

#include <string>

#include "foundation/di/DIFactoryHandler.h"

namespace kvx {

class IDIComponentManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F96CC2FB-8F3B-45EB-B1C3-44A9EBC22790}");
  virtual TKVXPtr<IDIComponentFactory> GetFactory() = 0;
  virtual void Inspect(const TDIInspectCallBack& aCallBack) = 0;
};

class TDIComponentManager : public TKVXInterfacedObject, public virtual IDIComponentManager {
 public:
  // Keeps a new container named "Factory(<address>)".
  TDIComponentManager();
  TKVXPtr<IDIComponentFactory> GetFactory() override { return FFactory; }
  void Inspect(const TDIInspectCallBack& aCallBack) override { FFactory->Inspect(aCallBack); }

 private:
  TKVXPtr<IDIComponentFactory> FFactory;
};

// The process's component manager, made on first use; it and its root container stay until the
// process ends (the orderly exit does not tear them down).
TKVXPtr<IDIComponentManager> GetDIComponentManager();

class TGDIComponentManager {
 public:
  // The root container.
  static TKVXPtr<IDIComponentFactory> GetFactory();
  static void Inspect(const TDIInspectCallBack& aCallBack = nullptr);

  static void BindFactory(TDIBindingScope aScope);
  static void BindFactory(const std::string& aName, TDIBindingScope aScope);
  static TGDIFactoryHandler ResolveFactoryHandler();
  static TGDIFactoryHandler ResolveFactoryHandler(const std::string& aName);
  static TGDIFactoryHandler ResolveFactoryHandler(
      const TKVXPtr<IDIComponentFactory>& aParentFactory);
  static TGDIFactoryHandler ResolveFactoryHandler(
      const std::string& aName, const TKVXPtr<IDIComponentFactory>& aParentFactory);

  template <class I, class C>
  static void Bind(TDIBindingScope aScope,
                   const TKVXPtr<IDIComponentProperties>& aProperties = nullptr) {
    TGDIComponentFactory::Bind<I, C>(GetFactory(), aScope, aProperties);
  }
  template <class I, class C>
  static void Bind(const std::string& aName, TDIBindingScope aScope,
                   const TKVXPtr<IDIComponentProperties>& aProperties = nullptr) {
    TGDIComponentFactory::Bind<I, C>(GetFactory(), aName, aScope, aProperties);
  }
  template <class I>
  static TKVXPtr<I> Resolve(const TKVXPtr<IKVXInterface>& aOwner = nullptr) {
    return TGDIComponentFactory::Resolve<I>(GetFactory(), aOwner);
  }
  // As Resolve, or nil without raising when nothing is bound to I: for optional services asked
  // on every call.
  template <class I>
  static TKVXPtr<I> ResolveIfBound(const TKVXPtr<IKVXInterface>& aOwner = nullptr) {
    TDIBindInfo info;
    if (!GetFactory()->ResolveBind(I::IID, std::string(), nullptr, info)) return nullptr;
    return Resolve<I>(aOwner);
  }
  template <class I>
  static TKVXPtr<I> Resolve(const std::string& aName,
                            const TKVXPtr<IKVXInterface>& aOwner = nullptr) {
    return TGDIComponentFactory::Resolve<I>(GetFactory(), aName, aOwner);
  }
  template <class C>
  static void DeclareFactoryFunction(const TDIFactoryFunction& aFunction) {
    TGDIComponentFactory::DeclareFactoryFunction<C>(GetFactory(), aFunction);
  }
  template <class C>
  static void DeclareFactoryFunction(const std::string& aName,
                                     const TDIFactoryFunction& aFunction) {
    TGDIComponentFactory::DeclareFactoryFunction<C>(GetFactory(), aName, aFunction);
  }
};

}  // namespace kvx
