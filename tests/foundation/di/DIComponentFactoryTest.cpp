/*
 * Checks a dependency-injection container that maps interface IIDs to concrete classes registered
 * with KVX_DI_DESCRIBE. Each binding can be named or unnamed, transient or singleton, general or
 * specific to one target class. Resolution looks in the container and then in its direct parent.
 * It picks a constructor according to the explicit or implicit strategy, fills fields by their
 * markings, and then runs lifecycle hooks. The test classes below each provoke one of these rules.
 * The fixture gives every test a fresh container F and resets GCreated, and the last test races
 * two threads on one singleton.
 */
#include "foundation/di/DIComponentFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KVXLogTestSink.h"
#include "foundation/di/DIFactoryHandler.h"
#include "foundation/reports/KVXBugReport.h"

namespace kvx {
namespace {

// Test interfaces whose IID is the key the container binds and looks up. IKVXUnbound is never
// bound, so resolving it always fails.
class IKVXTestA : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-0000000000A1}");
  virtual std::string Name() = 0;
};
class IKVXTestB : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-0000000000B1}");
};
class IKVXTestC : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-0000000000C1}");
};
class IKVXUnbound : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-0000000000D1}");
};

// Counts constructions of TA1 and TSlowSingleton. The fixture's SetUp resets it, as does each
// round of the thread test.
std::atomic<int> GCreated{0};

// TA1 implements both A and B, so one class can serve bindings for either interface.
class TA1 : public TKVXInterfacedObject, public virtual IKVXTestA, public virtual IKVXTestB {
 public:
  TA1() { ++GCreated; }
  std::string Name() override { return "A1"; }
  KVX_DI_CLASS();
};
// Registers TA1 in unit "TestUnit" with a parameterless constructor. Its class key then reads
// "TestUnit.TA1", as the enumerator and Inspect show.
KVX_DI_DESCRIBE(TA1, "TestUnit", .Constructor<>())

class TA2 : public TKVXInterfacedObject, public virtual IKVXTestA {
 public:
  std::string Name() override { return "A2"; }
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TA2, "TestUnit", .Constructor<>())

// Takes its collaborators through its constructor.
class TNeedsA : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  explicit TNeedsA(const TKVXPtr<IKVXTestA>& AA) : FA(AA) {}
  TKVXPtr<IKVXTestA> FA;
  KVX_DI_CLASS();
};
// The single constructor parameter is registered as "AA" of interface IKVXTestA, which the
// container resolves before calling it.
KVX_DI_DESCRIBE(TNeedsA, "TestUnit", .Constructor<IKVXTestA>({"AA"}))

// Fields of every kind of marking.
class TFields : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  TKVXPtr<IKVXTestA> FRequired;
  TKVXPtr<IKVXUnbound> FOptional;
  TKVXPtr<IKVXTestA> FNamed;
  TKVXPtr<IKVXTestA> FLazy;
  TKVXPtr<IKVXTestB> FPreset;
  TKVXPtr<IKVXTestB> FUnmarked;
  // FPreset is set here so the tests can check that injection keeps a value already present.
  TFields() { FPreset = MakeKVX<TA1>(); }
  KVX_DI_CLASS();
};
// Under the explicit strategy: Inject requires a binding, Optional stays null when none exists,
// Context resolves the named binding "Webservice", Lazy is not filled at creation, and the preset
// field keeps its value. FUnmarked is filled only under the implicit strategy.
KVX_DI_DESCRIBE(TFields, "TestUnit",
                .Constructor<>()
                    .Field<&TFields::FRequired>("FRequired")
                    .Inject()
                    .Field<&TFields::FOptional>("FOptional")
                    .Optional()
                    .Field<&TFields::FNamed>("FNamed")
                    .Context("Webservice")
                    .Field<&TFields::FLazy>("FLazy")
                    .Lazy()
                    .Field<&TFields::FPreset>("FPreset")
                    .Inject()
                    .Field<&TFields::FUnmarked>("FUnmarked"))

class TRequiresUnbound : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  TKVXPtr<IKVXUnbound> FMissing;
  KVX_DI_CLASS();
};
// A required field of an interface that never has a binding, so resolving this class fails with
// the not-found error.
KVX_DI_DESCRIBE(TRequiresUnbound, "TestUnit",
                .Constructor<>().Field<&TRequiresUnbound::FMissing>("FMissing").Inject())

class TNoCtor : public TKVXInterfacedObject, public virtual IKVXTestA {
 public:
  std::string Name() override { return "none"; }
  KVX_DI_CLASS();
};
// No constructor is described, so instances can come only from a factory function.
KVX_DI_DESCRIBE(TNoCtor, "TestUnit")

class TTwoCtors : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  TTwoCtors() = default;
  explicit TTwoCtors(const TKVXPtr<IKVXTestA>& AA) : FA(AA) {}
  TKVXPtr<IKVXTestA> FA;
  KVX_DI_CLASS();
};
// Two unmarked constructors leave the explicit strategy without a choice.
KVX_DI_DESCRIBE(TTwoCtors, "TestUnit", .Constructor<>().Constructor<IKVXTestA>({"AA"}))

class TTwoCtorsMarked : public TTwoCtors {
 public:
  using TTwoCtors::TTwoCtors;
  KVX_DI_CLASS();
};
// Inject after the second Constructor marks it as the one to use.
KVX_DI_DESCRIBE(TTwoCtorsMarked, "TestUnit",
                .Constructor<>().Constructor<IKVXTestA>({"AA"}).Inject())

class TIntParam : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  explicit TIntParam(int) {}
  KVX_DI_CLASS();
};
// An int parameter is not an interface, which the container rejects by the parameter's name.
KVX_DI_DESCRIBE(TIntParam, "TestUnit", .Constructor<int>({"ACount"}))

// Resolves from its own container inside its constructor (same thread, same lock).
class TReentrant : public TKVXInterfacedObject, public virtual IKVXTestC {
 public:
  static inline TKVXPtr<IDIComponentFactory> Factory;
  // Resolves from the same container that is building this object, on the same thread, which needs
  // the container's lock to be re-entrant.
  TReentrant() { FA = TGDIComponentFactory::Resolve<IKVXTestA>(Factory); }
  TKVXPtr<IKVXTestA> FA;
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TReentrant, "TestUnit", .Constructor<>())

class TFailsOnce : public TKVXInterfacedObject, public virtual IKVXTestA {
 public:
  // Counts constructor calls and is reset by the test before use.
  static inline int Attempts = 0;
  TFailsOnce() {
    // The first construction throws, so the test can see that a failed singleton is not cached.
    if (Attempts++ == 0) throw EKVXException("first attempt fails");
  }
  std::string Name() override { return "fails once"; }
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TFailsOnce, "TestUnit", .Constructor<>())

class THooked : public TKVXInterfacedObject,
                public virtual IKVXTestC,
                public virtual IDIComponent,
                public virtual IDIConfigurable {
 public:
  // Each hook appends to Calls, so a test can compare the order they ran in.
  void OnInjected() override { Calls.push_back("OnInjected"); }
  void Configure(const TKVXPtr<IDIComponentProperties>& p) override {
    Calls.push_back("Configure " + p->GetValue("mode"));
  }
  void OnConfigured() override { Calls.push_back("OnConfigured"); }
  std::vector<std::string> Calls;
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(THooked, "TestUnit", .Constructor<>())

class TSlowSingleton : public TKVXInterfacedObject, public virtual IKVXTestA {
 public:
  // The yield widens the window between two threads' constructions, making a second singleton more
  // likely to show up if creation were not guarded.
  TSlowSingleton() {
    ++GCreated;
    std::this_thread::yield();
  }
  std::string Name() override { return "slow"; }
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TSlowSingleton, "TestUnit", .Constructor<>())

template <class E>
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "no error";
}

// Each test gets its own container named "test". Get does an unnamed resolve when the name is
// empty and a named one otherwise.
class KVXDIContainer : public ::testing::Test {
 protected:
  void SetUp() override { GCreated = 0; }
  TKVXPtr<IDIComponentFactory> F = MakeKVX<TDIComponentFactory>("test");
  template <class I>
  TKVXPtr<I> Get(const std::string& name = {}) {
    return name.empty() ? TGDIComponentFactory::Resolve<I>(F)
                        : TGDIComponentFactory::Resolve<I>(F, name);
  }
};

const std::string KeyA = "{00000000-0000-0000-0000-0000000000A1}";
// The not-found message carries only the interface IID, given as KeyA.
const std::string NotFoundA = "ERROR: unknown injectable => interface #" + KeyA;

// Both unnamed bindings are kept, and resolution uses the later one. The enumerator lists them in
// bind order; past the end, MoveNext stays false and GetCurrent holds no class.
TEST_F(KVXDIContainer, LaterUnnamedBindingWinsAndEnumeratorListsBoth) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, TDIBindingScope::Transient);
  EXPECT_EQ(Get<IKVXTestA>()->Name(), "A2");

  auto e = F->GetEnumerator();
  std::vector<std::string> classes;
  while (e->MoveNext()) classes.push_back(e->GetCurrent().ConcreteClassInfo->ClassKey());
  EXPECT_EQ(classes, (std::vector<std::string>{"TestUnit.TA1", "TestUnit.TA2"}));
  EXPECT_FALSE(e->MoveNext());
  EXPECT_EQ(e->GetCurrent().ConcreteClassInfo, nullptr);
}

TEST_F(KVXDIContainer, NamedAndUnnamedBindingsAreIndependent) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, "second", TDIBindingScope::Transient);
  EXPECT_EQ(Get<IKVXTestA>()->Name(), "A1");
  EXPECT_EQ(Get<IKVXTestA>("second")->Name(), "A2");
  // The message never carries the name.
  EXPECT_EQ(ErrorOf<EDIInjectableNotFoundException>([&] { Get<IKVXTestA>("never"); }), NotFoundA);
}

// The lookup goes to the direct parent only, so B, bound in the grandparent alone, is not found.
// The parent's singleton is stored in the child that resolved it, so resolving through the parent
// builds another.
TEST_F(KVXDIContainer, ParentIsConsultedOneLevelDeepAndInstanceStaysWithChild) {
  auto parent = MakeKVX<TDIComponentFactory>("parent");
  auto grand = MakeKVX<TDIComponentFactory>("grand");
  parent->SetParent(grand);
  F->SetParent(parent);
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(parent, "named", TDIBindingScope::Singleton);
  TGDIComponentFactory::Bind<IKVXTestB, TA1>(grand, TDIBindingScope::Transient);

  auto a = Get<IKVXTestA>("named");
  ASSERT_TRUE(a);
  EXPECT_EQ(Get<IKVXTestA>("named"), a);  // the child keeps the singleton
  EXPECT_NE(TGDIComponentFactory::Resolve<IKVXTestA>(parent, "named"), a);
  EXPECT_EQ(ErrorOf<EDIInjectableNotFoundException>([&] { Get<IKVXTestB>(); }),
            "ERROR: unknown injectable => interface #{00000000-0000-0000-0000-0000000000B1}");
  // The parent's named binding does not answer an unnamed request.
  EXPECT_EQ(ErrorOf<EDIInjectableNotFoundException>([&] { Get<IKVXTestA>(); }), NotFoundA);
}

// Each name keeps its own TA1 singleton: three names give three constructions, and repeated
// lookups return the same instances.
TEST_F(KVXDIContainer, NamedSingletonsOfOneClassAreDistinctAndStable) {
  const std::vector<std::string> names = {"Default", "Webservice", "AsyncFilter"};
  for (const auto& n : names)
    TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, n, TDIBindingScope::Singleton);
  std::vector<TKVXPtr<IKVXTestA>> first;
  for (const auto& n : names) first.push_back(Get<IKVXTestA>(n));
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  EXPECT_NE(first[0], first[2]);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Get<IKVXTestA>(names[i]), first[i]);
  EXPECT_EQ(GCreated, 3);
}

TEST_F(KVXDIContainer, SingletonsAreSharedPerClassAcrossInterfaces) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Singleton);
  TGDIComponentFactory::Bind<IKVXTestB, TA1>(F, TDIBindingScope::Singleton);
  // Singletons are shared per class, so TA1 bound to A and to B gives one object. Identity
  // compares the underlying objects across the two interfaces.
  EXPECT_EQ(Identity(Get<IKVXTestA>()), Identity(Get<IKVXTestB>()));
  TGDIComponentFactory::Bind<IKVXTestC, TNeedsA>(F, TDIBindingScope::Transient);
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  // TNeedsA is transient, so each resolve builds a new one even though its parameter comes from a
  // singleton.
  EXPECT_NE(Get<IKVXTestC>(), Get<IKVXTestC>());
  F->Clear();
  // Clear drops every binding, so A is no longer found.
  EXPECT_THROW(Get<IKVXTestA>(), EDIInjectableNotFoundException);
}

TEST_F(KVXDIContainer, ConstructorParametersAreResolved) {
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, TDIBindingScope::Singleton);
  TGDIComponentFactory::Bind<IKVXTestC, TNeedsA>(F, TDIBindingScope::Transient);
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  auto c = Get<IKVXTestC>();
  ASSERT_TRUE(c);
  // The constructor received the A2 singleton, the same one a direct resolve returns.
  EXPECT_EQ(dynamic_cast<TNeedsA*>(c.get())->FA, Get<IKVXTestA>());
  // The implicit strategy only takes constructors without parameters.
  F->SetFactoryStrategy(TDIInjectionStrategy::Implicit);
  EXPECT_EQ(ErrorOf<EDIConstructorNotFoundException>([&] { Get<IKVXTestC>(); }),
            "No suitable constructor found for class TNeedsA");
}

TEST_F(KVXDIContainer, ConstructorChoiceFailures) {
  TGDIComponentFactory::Bind<IKVXTestA, TNoCtor>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestB, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestC, TIntParam>(F, "int", TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestC, TTwoCtors>(F, "two", TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestC, TTwoCtorsMarked>(F, "marked", TDIBindingScope::Transient);
  for (auto strategy : {TDIInjectionStrategy::Explicit, TDIInjectionStrategy::Implicit}) {
    F->SetFactoryStrategy(strategy);
    // With neither a constructor nor a factory function, both strategies raise the same message.
    EXPECT_EQ(ErrorOf<EDIConstructorNotFoundException>([&] { Get<IKVXTestA>(); }),
              "No suitable constructor found for class TNoCtor");
  }
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  EXPECT_EQ(ErrorOf<EDIConstructorNotFoundException>([&] { Get<IKVXTestC>("int"); }),
            "Constructor has parameter of unsupported (not interface) type: ACount");
  // This message carries an "ERROR: " prefix that the TNoCtor message lacks.
  EXPECT_EQ(ErrorOf<EDIConstructorNotFoundException>([&] { Get<IKVXTestC>("two"); }),
            "ERROR: No suitable constructor found for class TTwoCtors");
  // The marked one is chosen; its parameter is resolved without the resolution's name.
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, TDIBindingScope::Transient);
  auto marked = Get<IKVXTestC>("marked");
  EXPECT_EQ(dynamic_cast<TTwoCtorsMarked*>(marked.get())->FA->Name(), "A2");
}

TEST_F(KVXDIContainer, FieldInjectionRequiredOptionalNamedAndPreset) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, "Webservice", TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestB, TA2>(
      F, TDIBindingScope::Transient);  // A2 lacks B: binds nothing
  TGDIComponentFactory::Bind<IKVXTestC, TFields>(F, TDIBindingScope::Transient);
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);

  // With the explicit strategy only marked fields are filled, as traced in the TFields description
  // above.
  auto c = Get<IKVXTestC>();
  auto* f = dynamic_cast<TFields*>(c.get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->FRequired->Name(), "A1");
  EXPECT_FALSE(f->FOptional);
  EXPECT_EQ(f->FNamed->Name(), "A2");
  EXPECT_FALSE(f->FLazy);
  EXPECT_TRUE(f->FPreset);  // kept, though no binding for IKVXTestB exists
  EXPECT_FALSE(f->FUnmarked);

  // The implicit strategy also fills unmarked fields, which then need a binding.
  F->SetFactoryStrategy(TDIInjectionStrategy::Implicit);
  // Under the implicit strategy FUnmarked, of type IKVXTestB, needs a binding. The TA2 binding for
  // B added nothing, so B's IID is reported.
  EXPECT_EQ(ErrorOf<EDIInjectableNotFoundException>([&] { Get<IKVXTestC>(); }),
            "ERROR: unknown injectable => interface #{00000000-0000-0000-0000-0000000000B1}");
  TGDIComponentFactory::Bind<IKVXTestB, TA1>(F, TDIBindingScope::Transient);
  EXPECT_TRUE(dynamic_cast<TFields*>(Get<IKVXTestC>().get())->FUnmarked);

  TGDIComponentFactory::Bind<IKVXTestC, TRequiresUnbound>(F, "req", TDIBindingScope::Transient);
  // A required field with no binding fails the whole resolution with that field's interface IID.
  EXPECT_EQ(ErrorOf<EDIInjectableNotFoundException>([&] { Get<IKVXTestC>("req"); }),
            "ERROR: unknown injectable => interface #{00000000-0000-0000-0000-0000000000D1}");
}

// The container raises and catches its own errors in normal running (an optional field without a
// binding): the exception notifier leaves them out of the log.
TEST_F(KVXDIContainer, ItsOwnCaughtErrorsRaiseNoExceptionWarning) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, "Webservice", TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestC, TFields>(F, TDIBindingScope::Transient);
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  // Collects messages at warning level and above. It stays empty for both the not-found error
  // caught inside for FOptional and the one that reaches the test.
  test::TDispatcherScope s(lvWarning);
  StartExceptionTracking();
  EXPECT_TRUE(Get<IKVXTestC>());
  EXPECT_THROW(Get<IKVXUnbound>(), EDIInjectableNotFoundException);
  StopExceptionTracking();
  // The streamed front() is evaluated only when the check fails, that is, when there is at least
  // one message.
  EXPECT_TRUE(s.Sink->Messages().empty()) << s.Sink->Messages().front();
}

// The first function declared for TNoCtor under "n" is kept, and the second is never called. The
// function receives the requested name and the owner passed to Resolve.
TEST_F(KVXDIContainer, FactoryFunctionsFirstDeclarationStays) {
  std::vector<std::string> seen;
  TKVXPtr<IKVXInterface> owner = MakeKVX<TA2>();
  TGDIComponentFactory::Bind<IKVXTestA, TNoCtor>(F, "n", TDIBindingScope::Transient);
  TGDIComponentFactory::DeclareFactoryFunction<TNoCtor>(
      F, "n", [&](const std::string& name, const TKVXPtr<IKVXInterface>& o) {
        seen.push_back(name + (o == owner ? " owner" : " none"));
        return TKVXPtr<IKVXInterface>(MakeKVX<TNoCtor>());
      });
  TGDIComponentFactory::DeclareFactoryFunction<TNoCtor>(
      F, "n", [&](const std::string&, const TKVXPtr<IKVXInterface>&) -> TKVXPtr<IKVXInterface> {
        seen.push_back("second");
        return nullptr;
      });
  EXPECT_EQ(TGDIComponentFactory::Resolve<IKVXTestA>(F, "n", owner)->Name(), "none");
  // Only the first function ran, and it saw the name "n" and the owner.
  EXPECT_EQ(seen, std::vector<std::string>{"n owner"});
  // An unnamed resolution of the class has no function and no constructor.
  TGDIComponentFactory::Bind<IKVXTestA, TNoCtor>(F, TDIBindingScope::Transient);
  EXPECT_THROW(Get<IKVXTestA>(), EDIConstructorNotFoundException);
}

TEST_F(KVXDIContainer, ReentrantResolutionAndFailedSingletonIsNotStored) {
  TReentrant::Factory = F;
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Singleton);
  TGDIComponentFactory::Bind<IKVXTestC, TReentrant>(F, TDIBindingScope::Transient);
  // The nested resolve inside the constructor returns without blocking and yields the same A
  // singleton as a direct resolve.
  EXPECT_EQ(dynamic_cast<TReentrant*>(Get<IKVXTestC>().get())->FA, Get<IKVXTestA>());
  TReentrant::Factory = nullptr;

  TFailsOnce::Attempts = 0;
  TGDIComponentFactory::Bind<IKVXTestA, TFailsOnce>(F, "f", TDIBindingScope::Singleton);
  // The failed construction is not kept as the singleton. The next resolve tries again (Attempts
  // becomes 2), and later ones reuse that instance.
  EXPECT_THROW(Get<IKVXTestA>("f"), EKVXException);
  auto second = Get<IKVXTestA>("f");
  EXPECT_EQ(Get<IKVXTestA>("f"), second);
  EXPECT_EQ(TFailsOnce::Attempts, 2);
}

// Hooks run after injection in the order OnInjected, Configure, OnConfigured. Configure receives
// the binding's properties and is skipped when the binding has none.
TEST_F(KVXDIContainer, LifecycleHooksRunAfterInjection) {
  auto props = NewComponentProperties();
  props->SetValue("mode", "fast");
  TGDIComponentFactory::Bind<IKVXTestC, THooked>(F, TDIBindingScope::Transient, props);
  TGDIComponentFactory::Bind<IKVXTestC, THooked>(F, "bare", TDIBindingScope::Transient);
  EXPECT_EQ(dynamic_cast<THooked*>(Get<IKVXTestC>().get())->Calls,
            (std::vector<std::string>{"OnInjected", "Configure fast", "OnConfigured"}));
  EXPECT_EQ(dynamic_cast<THooked*>(Get<IKVXTestC>("bare").get())->Calls,
            (std::vector<std::string>{"OnInjected", "OnConfigured"}));
}

TEST_F(KVXDIContainer, SpecificBindingsApplyInsideTheirTargetOnly) {
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestC, TNeedsA>(F, TDIBindingScope::Transient);
  // A specific binding: inside TNeedsA, IKVXTestA resolves to TA2, while everywhere else the
  // general TA1 binding still applies.
  F->Bind(DITypeInfo<TNeedsA>(), IKVXTestA::IID, DITypeInfo<TA2>(), TDIBindingScope::Transient,
          nullptr, 0);
  F->SetFactoryStrategy(TDIInjectionStrategy::Explicit);
  EXPECT_EQ(dynamic_cast<TNeedsA*>(Get<IKVXTestC>().get())->FA->Name(), "A2");
  EXPECT_EQ(Get<IKVXTestA>()->Name(), "A1");
  TDIBindInfo info;
  // ResolveBind with no target class finds the general binding.
  ASSERT_TRUE(F->ResolveBind(IKVXTestA::IID, "", nullptr, info));
  EXPECT_EQ(info.ConcreteClassInfo, DITypeInfo<TA1>());
  // A named specific binding with a null target class raises the key error, which carries the
  // name.
  EXPECT_EQ(ErrorOf<EDIComponentFactory>([&] {
              F->Bind(static_cast<const TDIClassInfo*>(nullptr), "x", IKVXTestA::IID,
                      DITypeInfo<TA1>(), TDIBindingScope::Transient, nullptr, 0);
            }),
            "No data to construct key from (x)");
}

TEST_F(KVXDIContainer, ChildContainersComeFromBindSelf) {
  // BindFactory registers the container itself, so ResolveFactoryHandler returns a child whose
  // parent is F. The child then finds F's bindings through that parent.
  TGDIComponentFactory::BindFactory(F, TDIBindingScope::Transient);
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Transient);
  TGDIFactoryHandler child = TGDIComponentFactory::ResolveFactoryHandler(F);
  ASSERT_TRUE(child.GetFactory());
  EXPECT_EQ(child.GetFactory()->GetParent(), F);
  EXPECT_EQ(TGDIComponentFactory::Resolve<IKVXTestA>(child.GetFactory())->Name(), "A1");
  auto other = MakeKVX<TDIComponentFactory>("other");
  // When another container is passed, it becomes the child's parent instead of F.
  EXPECT_EQ(TGDIComponentFactory::ResolveFactoryHandler(F, other).GetFactory()->GetParent(), other);

  // A new factory context starts without a parent and with no bindings.
  auto fresh = F->CreateNewFactoryContext(TDIContextMode::Shared, "fresh");
  EXPECT_FALSE(fresh->GetParent());
  EXPECT_FALSE(fresh->GetEnumerator()->MoveNext());
}

// Inspect reports four binding groups, then unnamed and named factory functions, then a separator
// and the parent's own report.
TEST_F(KVXDIContainer, InspectListsBindingsFunctionsAndParent) {
  auto parent = MakeKVX<TDIComponentFactory>("parent");
  F->SetParent(parent);
  TGDIComponentFactory::Bind<IKVXTestA, TA1>(F, TDIBindingScope::Singleton);
  TGDIComponentFactory::Bind<IKVXTestA, TA2>(F, "Named", TDIBindingScope::Transient);
  F->Bind(DITypeInfo<TNeedsA>(), IKVXTestA::IID, DITypeInfo<TA2>(), TDIBindingScope::Transient,
          nullptr, 0);
  F->Bind(DITypeInfo<TNeedsA>(), "N", IKVXTestA::IID, DITypeInfo<TA1>(), TDIBindingScope::Singleton,
          nullptr, 0);
  auto none = [](const std::string&, const TKVXPtr<IKVXInterface>&) {
    return TKVXPtr<IKVXInterface>();
  };
  TGDIComponentFactory::DeclareFactoryFunction<TNoCtor>(F, none);
  TGDIComponentFactory::DeclareFactoryFunction<TNoCtor>(F, "N", none);
  std::vector<std::string> lines;
  F->Inspect([&](const std::string& l) { lines.push_back(l); });
  // The parent has no bindings, so its report keeps every heading with nothing under it.
  const std::vector<std::string> parentPart = {"TDIComponentFactory.Inspect",
                                               "=> Bindings",
                                               "   |- Unnamed:",
                                               "   |",
                                               "   |- Unnamed specific:",
                                               "   |",
                                               "   |- Named:",
                                               "   |",
                                               "   |- Named specific:",
                                               "",
                                               "=> Factory functions registered",
                                               "   |- Unnamed:",
                                               "   |",
                                               "   |- Named:"};
  std::vector<std::string> expected = {
      "TDIComponentFactory.Inspect",
      "=> Bindings",
      "   |- Unnamed:",
      "   |- " + KeyA + ": TestUnit.TA1 Singleton",
      "   |",
      "   |- Unnamed specific:",
      "   |- TestUnit.TNeedsA => " + KeyA + " : TestUnit.TA2 Transient",
      "   |",
      "   |- Named:",
      "   |- Named::" + KeyA + ": TestUnit.TA2 Transient",
      "   |",
      "   |- Named specific:",
      "   |- TestUnit.TNeedsA => N::" + KeyA + ": TestUnit.TA1 Singleton",
      "",
      "=> Factory functions registered",
      "   |- Unnamed:",
      "   |- Factory function found for TestUnit.TNoCtor",
      "   |",
      "   |- Named:",
      "   |- Factory function found for N::TestUnit.TNoCtor",
      "--------------------------------------",
      "TDIComponentFactory.Inspecting Parent"};
  // Expected output is the child's lines followed by the parent's empty report.
  expected.insert(expected.end(), parentPart.begin(), parentPart.end());
  EXPECT_EQ(lines, expected);
}

// Without a name, DisplayName starts with "Factory(0x" followed by the address.
TEST_F(KVXDIContainer, DisplayNameDefaultsToAddress) {
  auto f = MakeKVX<TDIComponentFactory>();
  EXPECT_EQ(f->DisplayName().rfind("Factory(0x", 0), 0u) << f->DisplayName();
}

// Over 20 rounds, two threads resolve one singleton at once. Each round must yield one shared
// instance and exactly one construction.
TEST(KVXDIContainerTsan, TwoThreadsResolvingOneSingletonGetOneInstance) {
  for (int round = 0; round < 20; ++round) {
    GCreated = 0;
    auto f = MakeKVX<TDIComponentFactory>("tsan");
    TGDIComponentFactory::Bind<IKVXTestA, TSlowSingleton>(f, TDIBindingScope::Singleton);
    TKVXPtr<IKVXTestA> r1, r2;
    // Both threads spin on this flag, so they start resolving at about the same moment.
    std::atomic<bool> go{false};
    std::thread t1([&] {
      while (!go) std::this_thread::yield();
      r1 = TGDIComponentFactory::Resolve<IKVXTestA>(f);
    });
    std::thread t2([&] {
      while (!go) std::this_thread::yield();
      r2 = TGDIComponentFactory::Resolve<IKVXTestA>(f);
    });
    go = true;
    t1.join();
    t2.join();
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(GCreated, 1);
  }
}

}  // namespace
}  // namespace kvx
