#include "comm/http/KVXFreeBindingFinderImpl.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <set>

#include "KVXProxyTestSupport.h"
#include "comm/http/KVXHttpFileServerImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Probes without binding: ports in Taken fail, every probe is recorded.
class TRecordingFinder : public TKVXFreeBindingFinder {
 public:
  std::vector<int> Probed;
  std::set<int> Taken;

 protected:
  bool TryBind(int, const sockaddr_in& AAddress) override {
    const int port = ntohs(AAddress.sin_port);
    Probed.push_back(port);
    return !Taken.count(port);
  }
};

TKVXPtr<TRecordingFinder> Finder(int AMin, int AMax) {
  auto finder = MakeKVX<TRecordingFinder>();
  finder->SetPortMin(AMin);
  finder->SetPortMax(AMax);
  return finder;
}

TEST(FreeBindingFinder, ProbesFromTheTopAndBooksPerAddress) {
  auto finder = Finder(10000, 50000);
  finder->Taken = {49999};
  EXPECT_EQ(finder->AcquireAvailablePort("127.0.0.1"), 50000);
  EXPECT_EQ(finder->Probed, std::vector<int>{50000});
  // 50000 is booked and not probed again, 49999 fails to bind.
  EXPECT_EQ(finder->AcquireAvailablePort("127.0.0.1"), 49998);
  EXPECT_EQ(finder->Probed, (std::vector<int>{50000, 49999, 49998}));
  EXPECT_TRUE(finder->IsPortAcquired("127.0.0.1", 50000));
  EXPECT_FALSE(finder->IsPortAcquired("127.0.0.2", 50000));
  EXPECT_EQ(finder->AcquireAvailablePort("127.0.0.2"), 50000);  // bookings are per address

  finder->ReleasePorts("127.0.0.1", 50000, 49998);
  finder->ReleasePort("127.0.0.1", 12345);  // not booked: nothing happens
  EXPECT_FALSE(finder->IsPortAcquired("127.0.0.1", 50000));
  EXPECT_EQ(finder->AcquireAvailablePort("127.0.0.1"), 50000);
  EXPECT_EQ(finder->AcquireAvailablePort("not an address"), -1);
}

TEST(FreeBindingFinder, TwoPortsOrNoneAreBooked) {
  auto one = Finder(20000, 20000);
  int p1 = 0, p2 = 0;
  EXPECT_FALSE(one->AcquireAvailablePorts("127.0.0.1", p1, p2));
  EXPECT_FALSE(one->IsPortAcquired("127.0.0.1", 20000));
  EXPECT_EQ(one->AcquireAvailablePort("127.0.0.1"), 20000);  // the port is free again

  auto two = Finder(20000, 20001);
  EXPECT_TRUE(two->AcquireAvailablePorts("127.0.0.1", p1, p2));
  EXPECT_EQ(p1, 20001);
  EXPECT_EQ(p2, 20000);
  EXPECT_EQ(two->AcquireAvailablePort("127.0.0.1"), -1);
}

TEST(FreeBindingFinder, RangeMistakesAreAssertions) {
  auto finder = MakeKVX<TKVXFreeBindingFinder>();
  EXPECT_EQ(finder->GetPortMin(), 0);
  EXPECT_EQ(finder->GetPortMax(), 0);
  EXPECT_THROW(finder->AcquireAvailablePort("127.0.0.1"), EAbort);  // no range yet
  EXPECT_THROW(finder->SetPortMin(0), EAbort);
  EXPECT_THROW(finder->SetPortMax(65536), EAbort);
  finder->SetPortMin(3000);
  finder->SetPortMax(2000);
  EXPECT_THROW(finder->AcquireAvailablePort("127.0.0.1"), EAbort);
}

TEST(FreeBindingFinder, ARealBindProbeSkipsAListeningPort) {
  // Two file servers, each with its own finder: the second one's probe meets the first one's
  // listening socket and moves down.
  auto file = std::string(KVX_TEST_SOURCE_DIR) + "/comm/proxy/fixtures/proxy.pac";
  auto first = NewHttpFileServer(file);
  auto second = NewHttpFileServer(file);
  first->Start();
  second->Start();
  ASSERT_TRUE(first->Running());
  ASSERT_TRUE(second->Running());
  EXPECT_LE(first->Port(), 50000);
  EXPECT_GE(second->Port(), 10000);
  EXPECT_NE(first->Port(), second->Port());
  first->Stop();
  second->Stop();
}

}  // namespace
}  // namespace kvx
