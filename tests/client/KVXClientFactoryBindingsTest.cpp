#include "client/KVXClientFactoryBindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "KVXClientTestSupport.h"
#include "config/ini/KVXIniConfig.h"
#include "foundation/di/DIComponentManager.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/threads/KVXThreadPool.h"

namespace kvx {
namespace {

// Threads of this process whose name starts with APrefix.
int ThreadsNamed(const std::string& APrefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(APrefix, 0) == 0) ++count;
  }
  return count;
}

class ClientFactoryBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ClientTestHome(); }
};

TEST_F(ClientFactoryBindingsTest, NamedPoolsHaveTwiceTheProcessorsAndAreMadeOnFirstUse) {
  const int expected = 2 * int(std::max(1u, std::thread::hardware_concurrency()));
  // "AsyncFilter" is resolved by no other test of this binary.
  EXPECT_EQ(ThreadsNamed("AsyncFilter"), 0);
  auto pool = TGDIComponentManager::Resolve<IKVXThreadPool>("AsyncFilter");
  ASSERT_TRUE(pool);
  // Each worker names itself once it runs.
  EXPECT_TRUE(test::WaitFor([&] { return ThreadsNamed("AsyncFilter") == expected; }))
      << ThreadsNamed("AsyncFilter");
  EXPECT_EQ(TGDIComponentManager::Resolve<IKVXThreadPool>("AsyncFilter").get(), pool.get());
  // The accessor reaches the same pool through the container.
  EXPECT_EQ(GetAsyncFilterThreadPool().get(), pool.get());

  auto webservice = GetWebserviceThreadPool();
  EXPECT_NE(webservice.get(), pool.get());
  EXPECT_TRUE(test::WaitFor([&] { return ThreadsNamed("Webservice") == expected; }));
}

TEST_F(ClientFactoryBindingsTest, OSToolsAreTransientBusAndIniConfigSingletons) {
  auto tools1 = TGDIComponentManager::Resolve<IKVXOSTools>();
  auto tools2 = TGDIComponentManager::Resolve<IKVXOSTools>();
  ASSERT_TRUE(tools1 && tools2);
  EXPECT_NE(tools1.get(), tools2.get());

  auto bus = TGDIComponentManager::Resolve<IKVXBus>();
  ASSERT_TRUE(bus);
  EXPECT_EQ(TGDIComponentManager::Resolve<IKVXBus>().get(), bus.get());

  auto ini = TGDIComponentManager::Resolve<IKVXIniConfig>();
  ASSERT_TRUE(ini);
  EXPECT_EQ(TGDIComponentManager::Resolve<IKVXIniConfig>().get(), ini.get());
  // One config.ini model in the process, whichever way it is reached.
  EXPECT_EQ(GlobalIniConfig().get(), ini.get());
}

}  // namespace
}  // namespace kvx
