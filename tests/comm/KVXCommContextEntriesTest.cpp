#include "comm/KVXCommContextEntries.h"

#include <gtest/gtest.h>

#include "comm/qos/KVXCPUManager.h"
#include "foundation/object/KVXBoxedValues.h"

namespace kvx {
namespace {

// The entries keep the names other parts of the program and older builds look up.
TEST(KVXCommContextEntriesTest, AnEntryRoundTripsUnderItsNameAndRemovesOnlyItsOwnObject) {
  auto context = NewApplicationContext();
  auto mine = TKVXPtr<IKVXString>(MakeKVX<TKVXString>("Quic"));
  EXPECT_FALSE(CContextNetworkLayer.Get(*context));
  EXPECT_TRUE(CContextNetworkLayer.Add(*context, mine));
  EXPECT_EQ(CContextNetworkLayer.Get(*context), mine);
  EXPECT_EQ(context->GetContextObjectIntf("NetworkLayer"), TKVXPtr<IKVXInterface>(mine));
  EXPECT_FALSE(CContextNetworkLayer.Add(*context, MakeKVX<TKVXString>("Https")));  // first wins

  CContextNetworkLayer.RemoveIfHolds(*context, MakeKVX<TKVXString>("Quic"));
  EXPECT_EQ(CContextNetworkLayer.Get(*context), mine);  // another object: stays
  CContextNetworkLayer.RemoveIfHolds(*context, mine);
  EXPECT_FALSE(context->GetContextObjectIntf("NetworkLayer"));

  // An object of another interface under an entry's name reads as absent.
  context->AddContextObject("CPUManager", TKVXPtr<IKVXInterface>(mine));
  EXPECT_FALSE(CContextCPUManager.Get(*context));
  CContextCPUManager.Remove(*context);
  EXPECT_FALSE(context->GetContextObjectIntf("CPUManager"));

  const std::pair<const char*, const char*> names[] = {
      {CContextIniConfig.Name, "IniConfig"},
      {CContextProxySettingsCache.Name, "proxySettingsCache"},
      {CContextCommEndPointFactory.Name, "CommEndPointFactory"},
      {CContextCPUManager.Name, "CPUManager"},
      {CContextCPUUsageManager.Name, "CPUUsageManager"}};
  for (const auto& [name, expected] : names) EXPECT_STREQ(name, expected);
}

}  // namespace
}  // namespace kvx
