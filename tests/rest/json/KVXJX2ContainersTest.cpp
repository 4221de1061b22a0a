/*
 * Tests the containers used by JX2 objects. The string-keyed dictionary must keep insertion order
 * while adding, updating and removing keys, as its size moves above and back below the point where
 * it changes how it looks keys up. Out-of-range positions on the value list, object list and
 * dictionary must raise EKVXListError.
 */
#include "rest/json/KVXJX2Containers.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

// Large enough to switch from the linear search to the index, and back on removal.
TEST(KVXJX2StrValueDic, KeepsOrderAndFindsEveryKeyAcrossTheIndexThreshold) {
  auto dic = MakeKVX<TIJX2StrValueDic>();
  // Adds keys "k0" to "k19" with values 0 to 19.
  for (int i = 0; i < 20; ++i) dic->AddOrSetValue("k" + std::to_string(i), i);
  dic->AddOrSetValue("k3", "three");  // keeps its place
  EXPECT_EQ(dic->GetCount(), 20);
  EXPECT_EQ(dic->GetKey(3), "k3");
  EXPECT_EQ(dic->GetItem(3), TValue("three"));
  // Removes the even keys, which leaves 10; removing "k0" a second time returns false.
  for (int i = 0; i < 20; i += 2) EXPECT_TRUE(dic->Remove("k" + std::to_string(i)));
  EXPECT_FALSE(dic->Remove("k0"));
  ASSERT_EQ(dic->GetCount(), 10);
  for (int i = 0; i < 20; ++i) {
    TValue v;
    EXPECT_EQ(dic->TryGetValue("k" + std::to_string(i), v), i % 2 == 1) << i;
  }
  // With the even keys gone, the order runs k1, k3, … k19, so k3 sits at position 1.
  EXPECT_EQ(dic->GetKey(1), "k3");
  EXPECT_EQ(dic->GetValue("k19"), TValue(19));
  EXPECT_TRUE(dic->GetValue("absent").IsEmpty());
  while (dic->GetCount() > 2) dic->Remove(dic->GetKey(0));
  dic->AddOrSetValue("k19", "again");
  dic->AddOrSetValue("new", 1);
  EXPECT_EQ(dic->GetCount(), 3);
  EXPECT_EQ(dic->GetKey(1), "k19");
  EXPECT_EQ(dic->GetItem(1), TValue("again"));
  EXPECT_EQ(dic->GetKey(2), "new");
}

TEST(KVXJX2Containers, IndexErrorsRaise) {
  auto values = MakeKVX<TIJX2ValueList>();
  values->Add(1);
  // A one-item list rejects position 1, and Put rejects -1; on empty containers, position 0 is
  // rejected too.
  EXPECT_THROW(values->Get(1), EKVXListError);
  EXPECT_THROW(values->Put(-1, 0), EKVXListError);
  auto items = MakeKVX<TIJX2ObjList>();
  EXPECT_THROW(items->Delete(0), EKVXListError);
  auto dic = MakeKVX<TIJX2StrValueDic>();
  EXPECT_THROW(dic->GetKey(0), EKVXListError);
}

}  // namespace
}  // namespace kvx
