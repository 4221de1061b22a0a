/*
 * Tests TKVXIoCManagerImpl, which keeps an ordered list of dependency injecters and runs each one
 * on the object passed to InjectDependencies. A recording injecter appends its name to a shared
 * log, which shows the order and the absence of duplicates. The last test uses the
 * application-context injecter: TAware objects built after it is created receive its context,
 * until it is removed from GetIoCManager(). Null arguments fail assertions that raise EAbort.
 */
#include "foundation/di/KVXIoCImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

class TTarget : public TKVXInterfacedObject {};

class TRecordingInjecter : public TKVXInterfacedObject, public virtual IKVXDependencyInjecter {
 public:
  TRecordingInjecter(std::vector<std::string>& ALog, std::string AName)
      : FLog(ALog), FName(std::move(AName)) {}
  void InjectDependencies(const TKVXPtr<IKVXInterface>&) override { FLog.push_back(FName); }

 private:
  // Refers to the test's vector, which must outlive the injecter.
  std::vector<std::string>& FLog;
  std::string FName;
};

class TAware : public TKVXInterfacedApplicationContextAware {};

TEST(KVXIoCManager, InjectersRunOnceEachInRegistrationOrder) {
  auto manager = MakeKVX<TKVXIoCManagerImpl>();
  std::vector<std::string> log;
  TKVXPtr<IKVXDependencyInjecter> a = MakeKVX<TRecordingInjecter>(log, "a");
  TKVXPtr<IKVXDependencyInjecter> b = MakeKVX<TRecordingInjecter>(log, "b");
  TKVXPtr<IKVXDependencyInjecter> c = MakeKVX<TRecordingInjecter>(log, "c");
  manager->AddDependencyInjecter(b);
  manager->AddDependencyInjecter(a);
  // A second add of b changes nothing: b keeps its first place and runs once, giving b, a, c.
  manager->AddDependencyInjecter(b);  // already present
  manager->AddDependencyInjecter(c);
  TKVXPtr<IKVXInterface> target = MakeKVX<TTarget>();
  manager->InjectDependencies(target);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));

  log.clear();
  manager->RemoveDependencyInjecter(a);
  manager->InjectDependencies(target);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
  log.clear();
  manager->RemoveAllDependenciesInjecters();
  manager->InjectDependencies(target);
  EXPECT_TRUE(log.empty());
}

TEST(KVXIoCManager, NilArgumentsAreAssertions) {
  test::TLogCapture capture;
  auto manager = MakeKVX<TKVXIoCManagerImpl>();
  EXPECT_THROW(manager->AddDependencyInjecter(nullptr), EAbort);
  EXPECT_THROW(manager->RemoveDependencyInjecter(nullptr), EAbort);
  EXPECT_THROW(manager->InjectDependencies(nullptr), EAbort);
  // Each failed assertion logs exactly one line.
  EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST(KVXIoCManager, ContextReachesAwareObjectsBuiltAfterTheInjecter) {
  auto before = MakeKVX<TAware>();
  EXPECT_FALSE(before->GetApplicationContext());

  TKVXPtr<IKVXDependencyInjecter> injecter =
      NewApplicationContextInjecter(TKVXProgramKind::pkClient);
  auto context = Supports<IKVXApplicationContextAware>(injecter)->GetApplicationContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->ProgramKind(), TKVXProgramKind::pkClient);

  auto after = MakeKVX<TAware>();
  EXPECT_EQ(after->GetApplicationContext(), context);
  // A count of 1 shows that injecting the context adds no lasting reference to the aware object.
  EXPECT_EQ(after->RefCount(), 1);  // the construction reference only
  // Objects built before the injecter existed are not updated afterwards.
  EXPECT_FALSE(before->GetApplicationContext());
  // Objects that are not context-aware pass through unchanged.
  GetIoCManager()->InjectDependencies(MakeKVX<TTarget>());

  GetIoCManager()->RemoveDependencyInjecter(injecter);
  // Once the injecter is removed from the global manager, new aware objects stay without a
  // context.
  EXPECT_FALSE(MakeKVX<TAware>()->GetApplicationContext());
}

}  // namespace
}  // namespace kvx
