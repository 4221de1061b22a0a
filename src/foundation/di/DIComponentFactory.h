#pragma once
// The dependency-injection container: maps an interface identity, optionally named, to a class
// and a scope, builds components from their descriptor tables, keeps singletons per class and
// name and falls back to a parent container's own bindings.
// Any thread: a resolution holds the container's re-entrant lock from start to end (constructors
// and nested resolutions included); the binding tables have a reader/writer lock of their own that
// is never held while calling out.

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/di/DIClassDescriptor.h"
#include "foundation/di/DIConfigurableTypes.h"
#include "foundation/di/DIFactoryTypes.h"

namespace kvx {

// One binding, kept by value.
struct TFactoryBindInfos {
  TKVXGuid FGUID;
  const TDIClassInfo* FSpecificTypeInfo = nullptr;
  std::string FContext;
  const TDIClassInfo* FTypeInfo = nullptr;
  TDIBindingScope FScope = TDIBindingScope::Transient;
  TKVXPtr<IDIComponentProperties> FComponentProperties;
  int32_t FRangeMask = 0;  // value 2 ends the search for specific bindings at its level
  TDIFactoryFunction FFactoryFunction;

  // Class key, a blank and the scope.
  std::string ToString() const;
  TDIBindInfo ToBindInfo() const;
};

struct TDIFactoryFunctionInfo {
  TDIFactoryFunction FactoryFunction;
  std::string Context;
};

// One level of the component stack of a resolution.
struct TBindContext {
  TDIContextType FContextType = TDIContextType::Component;
  TFactoryBindInfos FFactoryBindInfos;
};

class TDIComponentFactory;

// One resolution step.
struct TResolveInfo {
  TDIComponentFactory* InitialFactory = nullptr;
  TKVXGuid InterfaceID;
  std::string Context;
  std::vector<TBindContext>* ContextLevels = nullptr;  // shared by the steps of one resolution
  TKVXPtr<IKVXInterface> Owner;
  TResolveFlags Flags;
};

// Texts of the keys: "{GUID}", "Unit.Class", and "name::key" for a name.
std::string DIInterfaceKey(const TKVXGuid& AIID);
std::string DIQualifiedKey(const std::string& AName, const std::string& AKey);

class TDIComponentFactory : public TKVXInterfacedObject,
                            public virtual IDIComponentFactory,
                            public virtual IDIComponent {
 public:
  // An empty name becomes "Factory(<address>)".
  explicit TDIComponentFactory(const std::string& aDisplayName = {});
  ~TDIComponentFactory() override;

  TKVXPtr<IKVXInterface> Resolve(const TKVXGuid& aInterfaceID,
                                 const TKVXPtr<IKVXInterface>& aOwner) override;
  TKVXPtr<IKVXInterface> Resolve(const TKVXGuid& aInterfaceID, const std::string& aName,
                                 const TKVXPtr<IKVXInterface>& aOwner) override;
  bool ResolveBind(const TKVXGuid& aInterfaceID, const std::string& aName,
                   const TDIClassInfo* aTargetComponentType, TDIBindInfo& aInfo) override;
  void Bind(const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
            TDIBindingScope aScope, const TProps& properties, int32_t aRangeMask) override;
  void Bind(const std::string& aName, const TKVXGuid& aInterfaceID,
            const TDIClassInfo* aComponentType, TDIBindingScope aScope, const TProps& properties,
            int32_t aRangeMask) override;
  void Bind(const TDIClassInfo* aTargetComponentType, const TKVXGuid& aInterfaceID,
            const TDIClassInfo* aComponentType, TDIBindingScope aScope, const TProps& properties,
            int32_t aRangeMask) override;
  void Bind(const TDIClassInfo* aTargetComponentType, const std::string& aName,
            const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
            TDIBindingScope aScope, const TProps& properties, int32_t aRangeMask) override;
  void BindSelf(TDIBindingScope aScope, int32_t aRangeMask) override;
  void BindSelf(const std::string& aName, TDIBindingScope aScope, int32_t aRangeMask) override;
  void DeclareFactoryFunction(const TDIClassInfo* aComponentType,
                              const TDIFactoryFunction& aFactoryFunction) override;
  void DeclareFactoryFunction(const std::string& aName, const TDIClassInfo* aComponentType,
                              const TDIFactoryFunction& aFactoryFunction) override;
  TKVXPtr<IDIComponentFactory> CreateNewFactoryContext(TDIContextMode aContextMode,
                                                       const std::string& aDisplayName) override;
  void IgnoreParentFieldsOnInjection() override;
  void SetFactoryStrategy(TDIInjectionStrategy aStrategy) override;
  TDIInjectionStrategy GetFactoryStrategy() override;
  void SetParent(const TKVXPtr<IDIComponentFactory>& aFactory) override;
  TKVXPtr<IDIComponentFactory> GetParent() override;
  void Inspect(const TDIInspectCallBack& aCallBack) override;
  TKVXPtr<IDIBindInfoEnumerator> GetEnumerator() override;
  void Clear() override;

  void OnInjected() override;
  const std::string& DisplayName() const { return FDisplayName; }

  KVX_DI_CLASS();

 private:
  void Initialize();
  void AddBinding(TFactoryBindInfos ABind);
  // The steps of a resolution; all run on the container the resolution started on.
  TKVXPtr<IKVXInterface> ResolveStep(TResolveInfo& AInfo);
  bool FindBinding(const TResolveInfo& AInfo, TFactoryBindInfos& ABind);
  TKVXPtr<IKVXInterface> BuildComponent(const TFactoryBindInfos& ABind, TResolveInfo& AInfo);
  TKVXPtr<IKVXInterface> CreateObject(const TFactoryBindInfos& ABind, TResolveInfo& AInfo);
  TKVXPtr<IKVXInterface> Construct(const TDIClassInfo& AClass, const TDIConstructorInfo& ACtor,
                                   TResolveInfo& AInfo);
  void InjectFields(const TKVXPtr<IKVXInterface>& AObject, const TDIClassInfo& AClass,
                    TResolveInfo& AInfo);
  TDIInjectionStrategy StrategyOf(const TDIClassInfo& AClass);
  TResolveFlags FlagsOf(const TDIClassInfo& AClass);

  std::string FDisplayName;
  bool FInitialized = false;
  std::atomic<bool> FGloballyIgnoreParentFields{false};
  std::atomic<TDIInjectionStrategy> FInjectionFactoryStrategy{TDIInjectionStrategy::Implicit};

  // Guards the binding tables and the parent; a leaf lock.
  std::shared_mutex FBindLock;
  TKVXPtr<IDIComponentFactory> FParentFactory;  // never injected
  std::vector<TFactoryBindInfos> FList;
  std::map<std::string, TFactoryBindInfos> FComponentDefaultBindings;
  std::map<std::string, std::map<std::string, TFactoryBindInfos>> FComponentSpecificBindings;
  std::map<std::string, TDIFactoryFunctionInfo> FComponentFactoryFunctionBindings;

  // Serialises resolution; guards the singleton stores.
  std::recursive_mutex FLock;
  std::unordered_map<std::string, TKVXPtr<IKVXInterface>> FSingletonInstances;
  std::unordered_map<std::string, TKVXPtr<IKVXInterface>> FNamedSingletonInstances;
};

KVX_DI_DESCRIBE(
    TDIComponentFactory, "DIComponentFactory",
    .Constructor<>().Field<&TDIComponentFactory::FParentFactory>("FParentFactory").Lazy())

}  // namespace kvx
