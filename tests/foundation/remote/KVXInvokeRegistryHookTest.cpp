/*
 * Checks that once the hook is installed, the interface registry and the invokable registry share
 * one table: an interface registered through the first is found by IID through both, and the
 * invokable entry has an empty namespace.
 */
#include "foundation/remote/KVXInvokeRegistryHook.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXInvokeRegistryHook, SharesOneTableWithTheInvokableRegistry) {
  static const TKVXInvokeTypeInfo info(TKVXTypeKind::tkInterface, "IKVXHooked",
                                       KVX_GUID("{00000000-0000-0000-0000-0000000001F1}"));
  InstallInvokeRegistryHook();
  GetInvokeRegistry()->RegisterInterface(&info);
  EXPECT_EQ(GetInvokeRegistry()->GetInterfaceTypeInfo(info.IID), &info);
  EXPECT_EQ(
      GetInvokeRegistry()->GetInterfaceTypeInfo(KVX_GUID("{00000000-0000-0000-0000-0000000001F2}")),
      nullptr);
  // The SOAP side sees the same entry, with empty namespace and encoding.
  TKVXInvokableRegistry::TEntry entry;
  ASSERT_TRUE(InvRegistry().GetEntry(info.IID, entry));
  EXPECT_EQ(entry.TypeInfo, &info);
  EXPECT_EQ(entry.Namespace, "");
  // Resets the current registry to the default, so later tests do not see this table.
  SetInvokeRegistry(nullptr);
}

}  // namespace
}  // namespace kvx
