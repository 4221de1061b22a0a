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

  // The counter is process-wide: consecutive calls differ by one.
  const TKVXCommAddress first = NewMulticastCommAddress(2);
  const TKVXCommAddress second = NewMulticastCommAddress(2);
  EXPECT_EQ(first.SiteId, 0);
  EXPECT_GE(first.ObjId, 2 * 20000 + 197608 + 1);
  EXPECT_EQ(second.ObjId, first.ObjId + 1);
  EXPECT_EQ(NewMulticastCommAddress(0).ObjId, 197608 + (first.ObjId - 2 * 20000 - 197608) + 2);
}

}  // namespace
}  // namespace kvx
