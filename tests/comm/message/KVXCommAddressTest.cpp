#include "comm/message/KVXMsgCommon.h"

#include <gtest/gtest.h>

#include "comm/message/KVXCommGateway.h"

namespace kvx {
namespace {

TEST(KVXCommAddress, SixtyFourBitFormHasSiteHighAndObjectLow) {
  const TKVXCommAddress a = MakeCommAddress(7, 3);
  EXPECT_EQ(a.Value(), (int64_t(7) << 32) | 3);
  EXPECT_EQ(TKVXCommAddress::FromValue(a.Value()), a);
  const TKVXCommAddress neg = TKVXCommAddress::FromValue(-1);
  EXPECT_EQ(neg.SiteId, -1);
  EXPECT_EQ(neg.ObjId, -1);
  EXPECT_EQ(MakeCommAddress(-2, 5).Value() >> 32, -2);
  EXPECT_EQ(TKVXCommAddress::FromValue(MakeCommAddress(-2, -5).Value()), MakeCommAddress(-2, -5));
  EXPECT_EQ(MakeCommAddress(12, 1000).ToString(), "12.1000");
  EXPECT_EQ(MakeCommAddress(-1, -1).ToString(), "-1.-1");
}

TEST(KVXCommAddress, Validity) {
  EXPECT_TRUE(MakeCommAddress(0, 1).IsValid());
  EXPECT_TRUE(MakeCommAddress(5, 100).IsValid());
  EXPECT_FALSE(MakeCommAddress(5, 0).IsValid());
  EXPECT_FALSE(MakeCommAddress(-1, 3).IsValid());
  EXPECT_FALSE(MakeCommAddress(0, -7).IsValid());
}

TEST(KVXCommAddresses, SetLikeOperationsKeepOrder) {
  const auto a = MakeCommAddress(1, 1), b = MakeCommAddress(1, 2), c = MakeCommAddress(2, 1);
  TKVXCommAddresses list;
  EXPECT_TRUE(list.Empty());
  list.AddArray({a, b, a, c});
  EXPECT_EQ(list.Items, (TKVXCommAddressArray{a, b, c}));
  list.Append(a);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf(a), 0);
  EXPECT_EQ(list.IndexOf(MakeCommAddress(1, 3)), -1);
  list.Remove(a);  // only the first
  EXPECT_EQ(list.Items, (TKVXCommAddressArray{b, c, a}));
  list.RemoveAll(1);
  EXPECT_EQ(list.Items, (TKVXCommAddressArray{c}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(KVXCommGateway, AddressBands) {
  EXPECT_FALSE(IsServiceCommAddress(MakeCommAddress(3, 999)));
  EXPECT_TRUE(IsServiceCommAddress(MakeCommAddress(3, 1000)));
  EXPECT_TRUE(IsServiceCommAddress(MakeCommAddress(3, 66535)));
  EXPECT_FALSE(IsServiceCommAddress(MakeCommAddress(3, 66536)));
  EXPECT_EQ(MakeServiceCommAddress(4, 2), MakeCommAddress(4, 132074));

  // Groups count per counter (one per connection): consecutive calls differ by one.
  std::atomic<uint32_t> counter{0};
  EXPECT_EQ(NewMulticastCommAddress(2, counter), MakeCommAddress(0, 2 * 20000 + 197608 + 1));
  EXPECT_EQ(NewMulticastCommAddress(2, counter), MakeCommAddress(0, 2 * 20000 + 197608 + 2));
  EXPECT_EQ(NewMulticastCommAddress(0, counter), MakeCommAddress(0, 197608 + 3));
  std::atomic<uint32_t> other{0};
  EXPECT_EQ(NewMulticastCommAddress(2, other).ObjId, 2 * 20000 + 197608 + 1);
}

TEST(KVXCommGateway, TheLargestSiteHasValidAddressesForEveryGroup) {
  struct TCase {
    int32_t Site;
    uint32_t GroupsBefore;  // the counter's value before the call
    bool Valid;
  };
  const TCase cases[] = {
      {CMaxSiteID, 0, true},      {CMaxSiteID, 19999, true},  // the last group of the largest site
      {CMaxSiteID, 20000, false}, {CMaxSiteID + 1, 0, false}, {-1, 0, false},
  };
  for (const auto& c : cases) {
    std::atomic<uint32_t> counter{c.GroupsBefore};
    if (!c.Valid) {
      EXPECT_THROW(NewMulticastCommAddress(c.Site, counter), EKVXException) << c.Site;
      continue;
    }
    const TKVXCommAddress group = NewMulticastCommAddress(c.Site, counter);
    EXPECT_TRUE(group.IsValid()) << c.Site;
    EXPECT_EQ(int64_t(group.ObjId), int64_t(c.Site) * 20000 + 197608 + c.GroupsBefore + 1);
  }
  EXPECT_EQ(CMaxSiteID, 107363);
  // The QoS exchanger of the largest site listens at a valid address too.
  EXPECT_TRUE(MakeCommAddress(CMaxSiteID, CMaxSiteID + 1000).IsValid());
}

}  // namespace
}  // namespace kvx
