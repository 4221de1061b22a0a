/*
 * Checks the accessors that fetch the bus and the OS tools from the root DI container. Fakes with
 * no behaviour are bound there, the bus as a singleton and the OS tools as transient. GetOSTools
 * keeps returning one instance until ReleaseOSTools drops it, while ResolveOSToolsDefault resolves
 * a new one on each call.
 */
#include "foundation/di/KVXComponentAccessors.h"

#include <gtest/gtest.h>

#include "foundation/di/DIComponentManager.h"

namespace kvx {
namespace {

class TFakeBus : public TKVXInterfacedObject, public virtual IKVXBus {
 public:
  void Subscribe(const TKVXPtr<IKVXBusReceiver>&, const std::string&, bool) override {}
  void UnSubscribe(const TKVXPtr<IKVXBusReceiver>&) override {}
  void Send(const std::string&, const TKVXPtr<IKVXInterface>&) override {}
  std::string GetClassname() override { return "TFakeBus"; }
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TFakeBus, "KVXComponentAccessorsTest", .Constructor<>())

class TFakeOSTools : public TKVXInterfacedObject, public virtual IKVXOSTools {
 public:
  std::string PlatformName() override { return "fake"; }
  std::string GetSystemId() override { return "host"; }
  void RegisterSysEvents(const TKVXPtr<IKVXObserver>&) override {}
  void UnRegisterSysEvents(const TKVXPtr<IKVXObserver>&) override {}
  void EnableKeepScreenOn() override {}
  void DisableKeepScreenOn() override {}
  bool IsCapsLockOn() override { return false; }
  bool TouchScreenEnabled() override { return false; }
  void GetStandardOutputs(TKVXHandle& AOutput, TKVXHandle& AError) override {
    AOutput = AError = KVXInvalidHandle;
  }
  TKVXHandle GetStandardInput() override { return KVXInvalidHandle; }
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TFakeOSTools, "KVXComponentAccessorsTest", .Constructor<>())

TEST(KVXComponentAccessors, BusAndOSToolsComeFromTheRootContainer) {
  TGDIComponentManager::Bind<IKVXBus, TFakeBus>(TDIBindingScope::Singleton);
  TGDIComponentManager::Bind<IKVXOSTools, TFakeOSTools>(TDIBindingScope::Transient);
  // Drops any OS tools instance kept from earlier, so the next GetOSTools resolves the transient
  // binding made here.
  ReleaseOSTools();

  ASSERT_TRUE(GetBus());
  // Singleton scope: each call returns the same bus.
  EXPECT_EQ(GetBus(), GetBus());
  // Transient scope makes each default resolution construct a new object.
  EXPECT_NE(ResolveOSToolsDefault(), ResolveOSToolsDefault());
  auto tools = GetOSTools();
  ASSERT_TRUE(tools);
  EXPECT_EQ(GetOSTools(), tools);
  ReleaseOSTools();
  // After the release, GetOSTools resolves again and, the binding being transient, gets a new
  // object.
  EXPECT_NE(GetOSTools(), tools);
  // Leaves no fake instance held for later tests.
  ReleaseOSTools();
  // The expected family name differs from the fake's PlatformName value.
  EXPECT_EQ(GetPlatformFamilyName(), "Windows32");
}

}  // namespace
}  // namespace kvx
