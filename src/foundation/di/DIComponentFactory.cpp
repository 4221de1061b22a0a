/*
 * Implements the dependency-injection container. Each binding is appended to an ordered list and
 * stored in one of two tables: a default table keyed by the name-qualified interface key, or a
 * specific table keyed by target class and then interface key. Resolve holds the recursive
 * resolution lock while ResolveStep finds a binding, pushes a stack level and checks the singleton
 * store for the name. ResolveStep looks first at specific bindings of components already on the
 * stack, then at defaults, then at the parent's defaults. BuildComponent then creates the object
 * through a declared factory function or a chosen constructor, resolves its interface parameters
 * and fields recursively, and runs its callbacks. FBindLock is held only briefly around table
 * access and is released before calling factory functions, the parent or callbacks; where both
 * locks are needed, FLock is taken first.
 */
#include "foundation/di/DIComponentFactory.h"

#include <cstdio>

#include <fmt/format.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Throws EDIComponentFactory, quoting the given name, when the descriptor is null; the Bind
// overloads call it only for this check.
std::string ClassKeyOf(const TDIClassInfo* AType, const std::string& AName) {
  if (!AType)
    throw EDIComponentFactory(
        EKVXException::CreateFmt("No data to construct key from (%s)", AName));
  return AType->ClassKey();
}

const char* ScopeText(TDIBindingScope AScope) {
  return AScope == TDIBindingScope::Singleton ? "Singleton" : "Transient";
}

// Enumerates a copy of the binding list taken when it is made, so later Bind calls don't change
// what it yields; MoveNext must be called once before GetCurrent gives the first binding.
class TDIBindInfoEnumerator : public TKVXInterfacedObject, public virtual IDIBindInfoEnumerator {
 public:
  explicit TDIBindInfoEnumerator(std::vector<TFactoryBindInfos> AList) : FList(std::move(AList)) {}
  // Stops advancing at Count, so calls after the end keep returning false; on an empty list the
  // first call moves -1 to 0 and returns 0 < 0, false.
  bool MoveNext() override {
    if (FIndex < Count()) ++FIndex;
    return FIndex < Count();
  }
  // Before the first MoveNext or after the end this returns a default-constructed TDIBindInfo
  // instead of reading the vector.
  TDIBindInfo GetCurrent() override {
    return FIndex >= 0 && FIndex < Count() ? FList[size_t(FIndex)].ToBindInfo() : TDIBindInfo();
  }

 private:
  std::vector<TFactoryBindInfos> FList;
  ptrdiff_t Count() const { return ptrdiff_t(FList.size()); }
  ptrdiff_t FIndex = -1;  // before the first
};

// Removes the level a resolution step pushed, also when the step fails.
class TLevelGuard {
 public:
  // Pushes nothing itself: it must be made right after the matching push_back, since the
  // destructor removes whatever level is last.
  explicit TLevelGuard(std::vector<TBindContext>& ALevels) : FLevels(ALevels) {}
  ~TLevelGuard() { FLevels.pop_back(); }
  TLevelGuard(const TLevelGuard&) = delete;
  TLevelGuard& operator=(const TLevelGuard&) = delete;

 private:
  std::vector<TBindContext>& FLevels;
};

}  // namespace

EDIInjectableNotFoundException EDIInjectableNotFoundException::ForInterface(
    const TKVXGuid& AIID, const std::string& AName) {
  std::string msg = "ERROR: unknown injectable => interface #" + DIInterfaceKey(AIID);
  if (!AName.empty()) msg += "injectable name:" + AName;
  return EDIInjectableNotFoundException(msg);
}

EDIConstructorNotFoundException EDIConstructorNotFoundException::ForClass(
    const std::string& AClassName) {
  return EDIConstructorNotFoundException("ERROR: No suitable constructor found for class " +
                                         AClassName);
}

std::string DIInterfaceKey(const TKVXGuid& AIID) { return AIID.ToString(); }

// An empty name leaves the key as is, so unnamed bindings and singletons use the plain key: name
// "db" with key "{GUID}" gives "db::{GUID}", name "" gives "{GUID}".
std::string DIQualifiedKey(const std::string& AName, const std::string& AKey) {
  return AName.empty() ? AKey : AName + "::" + AKey;
}

// Throws through ClassKeyOf when the binding has no class descriptor.
std::string TFactoryBindInfos::ToString() const {
  return ClassKeyOf(FTypeInfo, FContext) + " " + ScopeText(FScope);
}

TDIBindInfo TFactoryBindInfos::ToBindInfo() const {
  TDIBindInfo info;
  info.InterfaceGUID = FGUID;
  info.SpecificTypeInfo = FSpecificTypeInfo;
  info.Context = FContext;
  info.ConcreteClassInfo = FTypeInfo;
  info.Creator = FFactoryFunction;
  info.Scope = FScope;
  return info;
}

// The fallback name uses this object's address, so each unnamed container gets its own name.
TDIComponentFactory::TDIComponentFactory(const std::string& aDisplayName)
    : FDisplayName(aDisplayName.empty() ? fmt::format("Factory({})", static_cast<const void*>(this))
                                        : aDisplayName) {
  Initialize();
}

TDIComponentFactory::~TDIComponentFactory() = default;

// Sets the strategy back to Implicit, clears the ignore-parent-fields switch and drops the parent
// reference, so running it again would lose settings made through SetFactoryStrategy or SetParent.
void TDIComponentFactory::Initialize() {
  FInjectionFactoryStrategy = TDIInjectionStrategy::Implicit;
  FGloballyIgnoreParentFields = false;
  FParentFactory = nullptr;
  FInitialized = true;
}

// The constructor already ran Initialize, so for a container built through it FInitialized is set
// and injection leaves its settings alone.
void TDIComponentFactory::OnInjected() {
  if (!FInitialized) Initialize();
}

TKVXPtr<IKVXInterface> TDIComponentFactory::Resolve(const TKVXGuid& aInterfaceID,
                                                    const TKVXPtr<IKVXInterface>& aOwner) {
  return Resolve(aInterfaceID, std::string(), aOwner);
}

// The recursive lock stays held through constructors, factory functions and nested ResolveStep
// calls. One container therefore serves one request at a time, yet a constructor that resolves
// from the same container on the same thread does not deadlock. levels lives in this frame and is
// shared through the pointer by every step of this resolution.
TKVXPtr<IKVXInterface> TDIComponentFactory::Resolve(const TKVXGuid& aInterfaceID,
                                                    const std::string& aName,
                                                    const TKVXPtr<IKVXInterface>& aOwner) {
  std::lock_guard lock(FLock);
  std::vector<TBindContext> levels;
  TResolveInfo info;
  info.InitialFactory = this;
  info.InterfaceID = aInterfaceID;
  info.Context = aName;
  info.ContextLevels = &levels;
  info.Owner = aOwner;
  // Under the Explicit container strategy, constructors with parameters become eligible for the
  // top-level request; CreateObject adds the class's own flags later.
  if (FInjectionFactoryStrategy == TDIInjectionStrategy::Explicit)
    info.Flags.Include(TResolveFlag::ExplicitConstructor);
  return ResolveStep(info);
}

// The level is pushed before building, so parameters and fields resolved for this component find
// it on the stack in FindBinding and pick up specific bindings made for its class.
TKVXPtr<IKVXInterface> TDIComponentFactory::ResolveStep(TResolveInfo& AInfo) {
  TFactoryBindInfos bind;
  if (!FindBinding(AInfo, bind)) {
    // Only the parent's own default bindings count; the instance stays with this container.
    TKVXPtr<IDIComponentFactory> parent = GetParent();
    TDIBindInfo found;
    // A missing parent and a parent without a matching default binding both end in the not-found
    // exception, which InjectFields forgives for optional fields.
    if (!parent || !parent->ResolveBind(AInfo.InterfaceID, AInfo.Context, nullptr, found))
      throw EDIInjectableNotFoundException::ForInterface(AInfo.InterfaceID);
    bind.FGUID = found.InterfaceGUID;
    bind.FSpecificTypeInfo = found.SpecificTypeInfo;
    bind.FContext = found.Context;
    bind.FTypeInfo = found.ConcreteClassInfo;
    bind.FScope = found.Scope;
    bind.FFactoryFunction = found.Creator;
  }

  AInfo.ContextLevels->push_back(TBindContext{TDIContextType::Component, bind});
  TLevelGuard pop(*AInfo.ContextLevels);
  if (bind.FScope != TDIBindingScope::Singleton) return BuildComponent(bind, AInfo);

  // Example: class key "Unit.Class" with no name is stored as "Unit.Class" in FSingletonInstances,
  // and with name "main" as "main::Unit.Class" in FNamedSingletonInstances. Two interfaces bound
  // as singletons to one class under one name therefore share a single instance.
  const std::string key = DIQualifiedKey(AInfo.Context, ClassKeyOf(bind.FTypeInfo, AInfo.Context));
  auto& store = AInfo.Context.empty() ? FSingletonInstances : FNamedSingletonInstances;
  // The stores are read and written under FLock alone, which Resolve holds for the whole
  // resolution.
  if (auto it = store.find(key); it != store.end()) return it->second;
  // A null result is not cached, so the next request calls the factory function again.
  TKVXPtr<IKVXInterface> obj = BuildComponent(bind, AInfo);
  // Stored only once whole, so a failed build leaves nothing behind.
  if (obj) store.emplace(key, obj);
  return obj;
}

// Walks the stack from its first level, the outermost component, so a specific binding made for an
// outer component wins over one for an inner component. A level whose range mask has the bit of
// value 2 set (2, 3, ...) is checked and then ends the walk. Example: resolving ILog while
// building B inside A gives levels [A, B], and A's specific ILog binding is used before B's.
// Without a specific match the default binding is used; false means neither exists.
bool TDIComponentFactory::FindBinding(const TResolveInfo& AInfo, TFactoryBindInfos& ABind) {
  const std::string intfKey = DIQualifiedKey(AInfo.Context, DIInterfaceKey(AInfo.InterfaceID));
  std::shared_lock lock(FBindLock);
  // Skips the stack walk entirely while no specific binding has been made.
  if (!FComponentSpecificBindings.empty()) {
    for (const TBindContext& level : *AInfo.ContextLevels) {
      if (level.FContextType == TDIContextType::Component) {
        const std::string classKey =
            ClassKeyOf(level.FFactoryBindInfos.FTypeInfo, level.FFactoryBindInfos.FContext);
        if (auto outer = FComponentSpecificBindings.find(classKey);
            outer != FComponentSpecificBindings.end()) {
          if (auto inner = outer->second.find(intfKey); inner != outer->second.end()) {
            ABind = inner->second;
            return true;
          }
        }
      }
      if (level.FFactoryBindInfos.FRangeMask & 2) break;
    }
  }
  auto it = FComponentDefaultBindings.find(intfKey);
  if (it == FComponentDefaultBindings.end()) return false;
  ABind = it->second;
  return true;
}

// Fields are filled before OnInjected, and Configure and OnConfigured run last, so both callbacks
// see injected fields. Configure is skipped without properties, but OnConfigured still runs.
TKVXPtr<IKVXInterface> TDIComponentFactory::BuildComponent(const TFactoryBindInfos& ABind,
                                                           TResolveInfo& AInfo) {
  TKVXPtr<IKVXInterface> obj = CreateObject(ABind, AInfo);
  if (!obj) return obj;  // a factory function that made nothing
  // Objects returned by a factory function also get field injection.
  if (ABind.FTypeInfo) InjectFields(obj, *ABind.FTypeInfo, AInfo);
  if (auto component = Supports<IDIComponent>(obj)) component->OnInjected();
  if (auto configurable = Supports<IDIConfigurable>(obj)) {
    if (ABind.FComponentProperties) configurable->Configure(ABind.FComponentProperties);
    configurable->OnConfigured();
  }
  return obj;
}

// A strategy set in the class descriptor overrides the container's setting.
TDIInjectionStrategy TDIComponentFactory::StrategyOf(const TDIClassInfo& AClass) {
  return AClass.Strategy ? *AClass.Strategy : FInjectionFactoryStrategy.load();
}

// AllowParentConstructor is only set together with ExplicitConstructor, so under the implicit
// strategy inherited constructors stay excluded.
TResolveFlags TDIComponentFactory::FlagsOf(const TDIClassInfo& AClass) {
  TResolveFlags flags;
  if (AClass.Attributes.Has(TDIClassAttribute::NoOwner)) flags.Include(TResolveFlag::NoOwner);
  if (StrategyOf(AClass) == TDIInjectionStrategy::Explicit) {
    flags.Include(TResolveFlag::ExplicitConstructor);
    if (AClass.Attributes.Has(TDIClassAttribute::ParentConstructor))
      flags.Include(TResolveFlag::AllowParentConstructor);
  }
  return flags;
}

// A factory function declared in this container for the name-qualified class key comes first, then
// the one attached to the binding. The shared lock is dropped before the function runs, since the
// function may resolve or bind again.
TKVXPtr<IKVXInterface> TDIComponentFactory::CreateObject(const TFactoryBindInfos& ABind,
                                                         TResolveInfo& AInfo) {
  const std::string classKey = ClassKeyOf(ABind.FTypeInfo, AInfo.Context);
  const TDIClassInfo& cls = *ABind.FTypeInfo;
  TDIFactoryFunction function;
  {
    std::shared_lock lock(FBindLock);
    auto it = FComponentFactoryFunctionBindings.find(DIQualifiedKey(AInfo.Context, classKey));
    if (it != FComponentFactoryFunctionBindings.end()) function = it->second.FactoryFunction;
  }
  // A binding taken from the parent brings the parent's factory function.
  if (!function) function = ABind.FFactoryFunction;

  // The request's flags are merged with the class's; the owner computed here goes only to a
  // factory function, while Construct passes AInfo on unchanged.
  const TResolveFlags flags = FlagsOf(cls) + AInfo.Flags;
  const TKVXPtr<IKVXInterface> owner = flags.Has(TResolveFlag::NoOwner) ? nullptr : AInfo.Owner;
  if (function) return function(AInfo.Context, owner);

  // Choosing the constructor.
  std::vector<const TDIConstructorInfo*> candidates;
  for (const TDIConstructorInfo& ctor : cls.Constructors) {
    if (ctor.Ignore) continue;
    if (ctor.Inherited && !flags.Has(TResolveFlag::AllowParentConstructor)) continue;
    if (!flags.Has(TResolveFlag::ExplicitConstructor) && !ctor.Params.empty()) continue;
    candidates.push_back(&ctor);
  }
  const TDIConstructorInfo* chosen = nullptr;
  // With several candidates exactly one must carry Inject: a second marked candidate, or none
  // marked, throws.
  if (candidates.size() == 1) {
    chosen = candidates.front();
  } else if (candidates.size() > 1) {
    for (const TDIConstructorInfo* ctor : candidates) {
      if (!ctor->Inject) continue;
      if (chosen) throw EDIConstructorNotFoundException::ForClass(cls.ClassName);
      chosen = ctor;
    }
    if (!chosen) throw EDIConstructorNotFoundException::ForClass(cls.ClassName);
  }
  // C++ cannot make an object without running one of its constructors.
  if (!chosen)
    throw EDIConstructorNotFoundException(
        EKVXException::CreateFmt("No suitable constructor found for class %s", cls.ClassName));
  // Every parameter must be an interface, because Construct resolves each one from the container.
  for (const TDIParamInfo& param : chosen->Params)
    if (!param.IsInterface)
      throw EDIConstructorNotFoundException(EKVXException::CreateFmt(
          "Constructor has parameter of unsupported (not interface) type: %s", param.Name));
  return Construct(cls, *chosen, AInfo);
}

TKVXPtr<IKVXInterface> TDIComponentFactory::Construct(const TDIClassInfo& AClass,
                                                      const TDIConstructorInfo& ACtor,
                                                      TResolveInfo& AInfo) {
  std::vector<TKVXPtr<IKVXInterface>> args;
  args.reserve(ACtor.Params.size());
  // Each parameter is resolved unnamed, with the caller's owner and flags, through the container
  // the resolution started on. Its bindings and singletons are therefore used even when this
  // component's binding came from a parent. Accepts checks the value before Invoke gets it.
  for (const TDIParamInfo& param : ACtor.Params) {
    TResolveInfo sub = AInfo;
    sub.InterfaceID = param.IID;
    sub.Context.clear();
    TKVXPtr<IKVXInterface> value = AInfo.InitialFactory->ResolveStep(sub);
    if (!param.Accepts(value.get()))
      throw EDIConvertError(EKVXException::CreateFmt("Failed to convert parameter %s to type %s",
                                                     param.Name, param.TypeName));
    args.push_back(std::move(value));
  }
  return ACtor.Invoke(args);
}

// Walks the class and its ancestors through Parent, or only the class itself when
// IgnoreParentFields is set on it or globally. Fields resolve with the component's own class
// flags, replacing the request's flags, and with each field's own context and NoOwner setting.
void TDIComponentFactory::InjectFields(const TKVXPtr<IKVXInterface>& AObject,
                                       const TDIClassInfo& AClass, TResolveInfo& AInfo) {
  const bool ownOnly =
      AClass.Attributes.Has(TDIClassAttribute::IgnoreParentFields) || FGloballyIgnoreParentFields;
  const bool explicitStrategy = StrategyOf(AClass) == TDIInjectionStrategy::Explicit;
  const TResolveFlags classFlags = FlagsOf(AClass);
  for (const TDIClassInfo* cls = &AClass; cls; cls = cls->Parent) {
    if (ownOnly && cls != &AClass) break;
    for (const TDIFieldInfo& field : cls->Fields) {
      if (field.Lazy || field.Ignore) continue;
      if (field.IsAssigned(AObject.get())) continue;  // a field already set keeps its value
      // Under the explicit strategy only marked fields are filled.
      if (explicitStrategy && !field.Marked()) continue;

      TResolveInfo sub = AInfo;
      sub.InterfaceID = field.IID;
      sub.Context = field.HasContext ? field.Context : std::string();
      sub.Owner = field.NoOwner ? nullptr : AInfo.Owner;
      sub.Flags = classFlags;
      TKVXPtr<IKVXInterface> value;
      // Only the not-found exception is forgiven for optional fields; a constructor or conversion
      // error while building the value still propagates.
      try {
        value = AInfo.InitialFactory->ResolveStep(sub);
      } catch (const EDIInjectableNotFoundException&) {
        if (field.Optional) continue;
        throw;
      }
      // Assign returning false counts as no value: an optional field stays empty, and a required
      // one throws not-found with the field's interface.
      if (!field.Assign(AObject.get(), value.get())) value = nullptr;
      if (!value && !field.Optional) throw EDIInjectableNotFoundException::ForInterface(field.IID);
    }
  }
}

// Looks only at this container's default bindings, by name-qualified interface key; the target
// type argument, the parent and the singleton stores are not consulted. Child containers call it
// in ResolveStep, as does ResolveIfBound.
bool TDIComponentFactory::ResolveBind(const TKVXGuid& aInterfaceID, const std::string& aName,
                                      const TDIClassInfo*, TDIBindInfo& aInfo) {
  std::shared_lock lock(FBindLock);
  auto it = FComponentDefaultBindings.find(DIQualifiedKey(aName, DIInterfaceKey(aInterfaceID)));
  if (it == FComponentDefaultBindings.end()) return false;
  aInfo = it->second.ToBindInfo();
  return true;
}

// Every binding is appended to FList, including ones whose map entry is later replaced under the
// same key. The enumerator can therefore show several bindings for one key, while resolution uses
// the latest. The copy into FList is made before the move.
void TDIComponentFactory::AddBinding(TFactoryBindInfos ABind) {
  const std::string intfKey = DIQualifiedKey(ABind.FContext, DIInterfaceKey(ABind.FGUID));
  // A specific binding is kept under its plain target class key and the name-qualified
  // interface key, the same form the lookup uses.
  std::unique_lock lock(FBindLock);
  FList.push_back(ABind);
  if (ABind.FSpecificTypeInfo)
    FComponentSpecificBindings[ABind.FSpecificTypeInfo->ClassKey()].insert_or_assign(
        intfKey, std::move(ABind));
  else
    FComponentDefaultBindings.insert_or_assign(intfKey, std::move(ABind));
}

void TDIComponentFactory::Bind(const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
                               TDIBindingScope aScope, const TProps& properties,
                               int32_t aRangeMask) {
  Bind(std::string(), aInterfaceID, aComponentType, aScope, properties, aRangeMask);
}

void TDIComponentFactory::Bind(const std::string& aName, const TKVXGuid& aInterfaceID,
                               const TDIClassInfo* aComponentType, TDIBindingScope aScope,
                               const TProps& properties, int32_t aRangeMask) {
  // Called only to reject a null class descriptor before anything is stored.
  ClassKeyOf(aComponentType, aName);
  TFactoryBindInfos bind;
  bind.FGUID = aInterfaceID;
  bind.FContext = aName;
  bind.FTypeInfo = aComponentType;
  bind.FScope = aScope;
  bind.FComponentProperties = properties;
  bind.FRangeMask = aRangeMask;
  AddBinding(std::move(bind));
}

void TDIComponentFactory::Bind(const TDIClassInfo* aTargetComponentType,
                               const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
                               TDIBindingScope aScope, const TProps& properties,
                               int32_t aRangeMask) {
  Bind(aTargetComponentType, std::string(), aInterfaceID, aComponentType, aScope, properties,
       aRangeMask);
}

void TDIComponentFactory::Bind(const TDIClassInfo* aTargetComponentType, const std::string& aName,
                               const TKVXGuid& aInterfaceID, const TDIClassInfo* aComponentType,
                               TDIBindingScope aScope, const TProps& properties,
                               int32_t aRangeMask) {
  // Both descriptors must be non-null; either one missing throws before the tables change.
  ClassKeyOf(aTargetComponentType, aName);
  ClassKeyOf(aComponentType, aName);
  TFactoryBindInfos bind;
  bind.FGUID = aInterfaceID;
  bind.FSpecificTypeInfo = aTargetComponentType;
  bind.FContext = aName;
  bind.FTypeInfo = aComponentType;
  bind.FScope = aScope;
  bind.FComponentProperties = properties;
  bind.FRangeMask = aRangeMask;
  AddBinding(std::move(bind));
}

// Resolving this binding builds a new TDIComponentFactory from its descriptor's default
// constructor, not this instance, unless a factory function is declared for the class.
void TDIComponentFactory::BindSelf(TDIBindingScope aScope, int32_t aRangeMask) {
  Bind(IDIComponentFactory::IID, DITypeInfo<TDIComponentFactory>(), aScope, nullptr, aRangeMask);
}

void TDIComponentFactory::BindSelf(const std::string& aName, TDIBindingScope aScope,
                                   int32_t aRangeMask) {
  Bind(aName, IDIComponentFactory::IID, DITypeInfo<TDIComponentFactory>(), aScope, nullptr,
       aRangeMask);
}

void TDIComponentFactory::DeclareFactoryFunction(const TDIClassInfo* aComponentType,
                                                 const TDIFactoryFunction& aFactoryFunction) {
  DeclareFactoryFunction(std::string(), aComponentType, aFactoryFunction);
}

// A named and an unnamed declaration for one class have different keys and are kept apart; a
// second declaration for the same key is ignored without error. Bindings already present for the
// same descriptor pointer and name get the function attached, so it reaches child containers
// through ResolveBind.
void TDIComponentFactory::DeclareFactoryFunction(const std::string& aName,
                                                 const TDIClassInfo* aComponentType,
                                                 const TDIFactoryFunction& aFactoryFunction) {
  const std::string key = DIQualifiedKey(aName, ClassKeyOf(aComponentType, aName));
  std::unique_lock lock(FBindLock);
  if (FComponentFactoryFunctionBindings.count(key)) return;  // the first declaration stays
  auto attach = [&](TFactoryBindInfos& bind) {
    if (bind.FTypeInfo == aComponentType && bind.FContext == aName)
      bind.FFactoryFunction = aFactoryFunction;
  };
  for (auto& bind : FList) attach(bind);
  for (auto& [k, bind] : FComponentDefaultBindings) attach(bind);
  for (auto& [target, inner] : FComponentSpecificBindings)
    for (auto& [k, bind] : inner) attach(bind);
  FComponentFactoryFunctionBindings.emplace(key, TDIFactoryFunctionInfo{aFactoryFunction, aName});
}

// The mode is not used; the new container starts with no parent and no bindings.
TKVXPtr<IDIComponentFactory> TDIComponentFactory::CreateNewFactoryContext(
    TDIContextMode, const std::string& aDisplayName) {
  return MakeKVX<TDIComponentFactory>(aDisplayName);
}

void TDIComponentFactory::IgnoreParentFieldsOnInjection() { FGloballyIgnoreParentFields = true; }

void TDIComponentFactory::SetFactoryStrategy(TDIInjectionStrategy aStrategy) {
  FInjectionFactoryStrategy = aStrategy;
}

TDIInjectionStrategy TDIComponentFactory::GetFactoryStrategy() { return FInjectionFactoryStrategy; }

// previous is declared before the lock, so it is destroyed after the lock is released; dropping
// the last reference to the old parent runs its destructor outside FBindLock.
void TDIComponentFactory::SetParent(const TKVXPtr<IDIComponentFactory>& aFactory) {
  TKVXPtr<IDIComponentFactory> previous;  // released outside the lock
  std::unique_lock lock(FBindLock);
  previous = std::exchange(FParentFactory, aFactory);
}

// Returns a counted reference, so the parent stays alive while a resolution uses it even if
// SetParent replaces it meanwhile.
TKVXPtr<IDIComponentFactory> TDIComponentFactory::GetParent() {
  std::shared_lock lock(FBindLock);
  return FParentFactory;
}

// Lines are gathered under the shared lock and handed out after it is released, so the callback
// may call into the container; without a callback they go to standard output. The parent is then
// inspected with the same callback, so a chain prints from this container up to the root.
void TDIComponentFactory::Inspect(const TDIInspectCallBack& aCallBack) {
  std::vector<std::string> lines;
  TKVXPtr<IDIComponentFactory> parent;
  {
    std::shared_lock lock(FBindLock);
    lines.push_back("TDIComponentFactory.Inspect");
    lines.push_back("=> Bindings");
    lines.push_back("   |- Unnamed:");
    for (const auto& [key, bind] : FComponentDefaultBindings)
      if (bind.FContext.empty()) lines.push_back("   |- " + key + ": " + bind.ToString());
    lines.push_back("   |");
    lines.push_back("   |- Unnamed specific:");
    for (const auto& [target, inner] : FComponentSpecificBindings)
      for (const auto& [key, bind] : inner)
        if (bind.FContext.empty())
          lines.push_back("   |- " + target + " => " + key + " : " + bind.ToString());
    lines.push_back("   |");
    lines.push_back("   |- Named:");
    for (const auto& [key, bind] : FComponentDefaultBindings)
      if (!bind.FContext.empty()) lines.push_back("   |- " + key + ": " + bind.ToString());
    lines.push_back("   |");
    lines.push_back("   |- Named specific:");
    for (const auto& [target, inner] : FComponentSpecificBindings)
      for (const auto& [key, bind] : inner)
        if (!bind.FContext.empty())
          lines.push_back("   |- " + target + " => " + key + ": " + bind.ToString());
    lines.push_back("");
    lines.push_back("=> Factory functions registered");
    lines.push_back("   |- Unnamed:");
    for (const auto& [key, info] : FComponentFactoryFunctionBindings)
      if (info.Context.empty()) lines.push_back("   |- Factory function found for " + key);
    lines.push_back("   |");
    lines.push_back("   |- Named:");
    for (const auto& [key, info] : FComponentFactoryFunctionBindings)
      if (!info.Context.empty()) lines.push_back("   |- Factory function found for " + key);
    parent = FParentFactory;
    if (parent) {
      lines.push_back("--------------------------------------");
      lines.push_back("TDIComponentFactory.Inspecting Parent");
    }
  }
  for (const std::string& line : lines) {
    if (aCallBack)
      aCallBack(line);
    else
      std::printf("%s\n", line.c_str());
  }
  if (parent) parent->Inspect(aCallBack);
}

// The enumerator gets its own copy of the list, taken under the lock.
TKVXPtr<IDIBindInfoEnumerator> TDIComponentFactory::GetEnumerator() {
  std::shared_lock lock(FBindLock);
  return MakeKVX<TDIBindInfoEnumerator>(FList);
}

// FLock is taken before FBindLock, the order a resolution uses, so Clear waits for any running
// resolution without risking a deadlock with it.
void TDIComponentFactory::Clear() {
  // Released after both locks, so a singleton's destructor may use the container.
  std::unordered_map<std::string, TKVXPtr<IKVXInterface>> singletons, namedSingletons;
  std::vector<TFactoryBindInfos> list;
  std::map<std::string, TFactoryBindInfos> defaults;
  std::map<std::string, TDIFactoryFunctionInfo> functions;
  std::lock_guard lock(FLock);
  {
    std::unique_lock bindLock(FBindLock);
    singletons.swap(FSingletonInstances);
    namedSingletons.swap(FNamedSingletonInstances);
    list.swap(FList);
    defaults.swap(FComponentDefaultBindings);
    functions.swap(FComponentFactoryFunctionBindings);
  }
}

}  // namespace kvx
