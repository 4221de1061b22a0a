/*
 * Tests the list-based invoke registry and the process-wide current registry. Lookup by IID
 * answers only interface-kind entries. A null registration is ignored. The latest registration for
 * a GUID wins. The current registry can be replaced by any implementation, and passing null brings
 * the default back.
 */
#include "foundation/remote/KVXVarnel_InvokeRegistryImpl.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Shared by both interface records, so the second registration competes with the first.
constexpr TKVXGuid GRemote = KVX_GUID("{00000000-0000-0000-0000-0000000001E1}");

TEST(KVXInvokeRegistry, LookupByIdentity) {
  const TKVXInvokeTypeInfo first(TKVXTypeKind::tkInterface, "IKVXRemote", GRemote);
  const TKVXInvokeTypeInfo second(TKVXTypeKind::tkInterface, "IKVXRemote2", GRemote);
  const TKVXInvokeTypeInfo record(TKVXTypeKind::tkRecord, "TRecord",
                                  KVX_GUID("{00000000-0000-0000-0000-0000000001E2}"));
  auto registry = MakeKVX<TKVXInvokeRegistry>();
  EXPECT_EQ(registry->GetInterfaceTypeInfo(GRemote), nullptr);
  registry->RegisterInterface(&first);
  registry->RegisterInterface(&record);
  // Null must be accepted without adding an entry.
  registry->RegisterInterface(nullptr);
  EXPECT_EQ(registry->GetInterfaceTypeInfo(GRemote), &first);
  EXPECT_EQ(registry->GetInterfaceTypeInfo(record.IID), nullptr);  // not an interface
  registry->RegisterInterface(&second);
  EXPECT_EQ(registry->GetInterfaceTypeInfo(GRemote), &second);  // the later one answers
}

// Counts registrations and answers no lookup, so the test can tell which registry
// GetInvokeRegistry returns.
class TOtherRegistry : public TKVXInterfacedObject, public virtual IKVXInvokeRegistry {
 public:
  void RegisterInterface(const TKVXInvokeTypeInfo*) override { ++Registered; }
  const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid&) override { return nullptr; }
  int Registered = 0;
};

TEST(KVXInvokeRegistry, CurrentRegistryIsReplaceable) {
  const TKVXInvokeTypeInfo info(TKVXTypeKind::tkInterface, "IKVXRemote", GRemote);
  // Null restores the default list-based registry. Repeated gets return that same instance.
  SetInvokeRegistry(nullptr);
  auto listBased = GetInvokeRegistry();
  ASSERT_TRUE(listBased);
  EXPECT_EQ(GetInvokeRegistry(), listBased);
  listBased->RegisterInterface(&info);

  auto other = MakeKVX<TOtherRegistry>();
  SetInvokeRegistry(other);
  EXPECT_EQ(GetInvokeRegistry(), other);
  GetInvokeRegistry()->RegisterInterface(&info);
  EXPECT_EQ(other->Registered, 1);
  // Lookups now go to the replacement, which answers null even for an IID the default holds.
  EXPECT_EQ(GetInvokeRegistry()->GetInterfaceTypeInfo(GRemote), nullptr);
  SetInvokeRegistry(nullptr);
}

}  // namespace
}  // namespace kvx
