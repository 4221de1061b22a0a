/*
 * Checks two sorted-list containers. One is an integer list with binary search, sorted insert and
 * remove, and index-based editing. The other holds measures whose times may never decrease,
 * searched for the last equal time or the nearest smaller one. Out-of-range reads and deletions
 * throw the list error.
 */
#include <gtest/gtest.h>

#include "comm/qos/BaseList.h"
#include "comm/qos/KVXTimeMeasureDataList.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

// Copies the items into a vector so whole contents can be compared.
std::vector<int32_t> ItemsOf(const TNativeIntList& AList) {
  return {AList.Items().begin(), AList.Items().end()};
}

TEST(NativeIntList, SortedOperationsKeepOrderAndFindBestFits) {
  TNativeIntList ports{5000, 80, 443, 80, 8080};
  // Sorting also drops the second 80.
  ports.SortAndRemoveDuplicates();
  EXPECT_EQ(ItemsOf(ports), (std::vector<int32_t>{80, 443, 5000, 8080}));

  struct Case {
    int32_t Value;
    int Found, BestFit;
  };
  // The exact search returns -1 when the value is absent. The best-fit search returns the index of
  // the largest item not above the value: 444 gives 1 (443), 9000 gives 3 (8080), and 79 gives -1
  // because every item is larger. found is set only on an exact hit.
  for (const Case c : {Case{80, 0, 0}, Case{79, -1, -1}, Case{444, -1, 1}, Case{9000, -1, 3}}) {
    bool found = false;
    EXPECT_EQ(ports.BinarySearch(c.Value), c.Found) << c.Value;
    EXPECT_EQ(ports.BinarySearch(c.Value, true, found), c.BestFit) << c.Value;
    EXPECT_EQ(found, c.Found >= 0);
  }
  EXPECT_EQ(ports.AddSorted(443, true), -1);  // duplicate ignored
  EXPECT_EQ(ports.AddSorted(443, false), 2);  // after the equal one
  // 1 goes before every item, at 0. The list is now 1 80 443 443 5000 8080, and RemoveSorted(443)
  // takes out the one at index 2.
  EXPECT_EQ(ports.AddSorted(1, false), 0);
  EXPECT_EQ(ports.RemoveSorted(443), 2);
  EXPECT_EQ(ports.RemoveSorted(7), -1);
  EXPECT_EQ(ItemsOf(ports), (std::vector<int32_t>{1, 80, 443, 5000, 8080}));
}

TEST(NativeIntList, EditingOperations) {
  TNativeIntList list;
  // On an empty list Pop and MinNativeInt return 0 rather than throwing.
  EXPECT_EQ(list.Pop(), 0);
  EXPECT_EQ(list.MinNativeInt(), 0);
  EXPECT_EQ(list.AddSerie(10, 5, 3), 0);  // 10 15 20
  // Add returns the index of the first appended item, 3 here, as AddSerie gave 0.
  EXPECT_EQ(list.Add(list), 3);           // adding itself doubles it
  list.Offset(1, 3, 3);                   // 10 15 20 11 16 21
  list.Move(0, 5);                        // 15 20 11 16 21 10
  list.Exchange(0, 1);                    // 20 15 11 16 21 10
  // Inserting at index 6, equal to the count, appends.
  list.Insert(6, 7);
  // Remove returns the index the value was found at.
  EXPECT_EQ(list.Remove(11), 2);
  EXPECT_EQ(ItemsOf(list), (std::vector<int32_t>{20, 15, 16, 21, 10, 7}));
  EXPECT_EQ(list.MinNativeInt(), 7);
  EXPECT_EQ(list.MaxNativeInt(), 21);
  EXPECT_EQ(list.Pop(), 7);
  // After Pop five items remain, so SetCount(7) adds indexes 5 and 6.
  list.SetCount(7);
  EXPECT_EQ(list.Get(6), 0);  // new items are zero
  EXPECT_THROW(list.Get(7), EKVXListError);
  // Two items from index 6 reach past the last index, 6, and throw.
  EXPECT_THROW(list.DeleteItems(6, 2), EKVXListError);
}

TEST(TimeMeasureList, TimesNeverDecreaseAndSearchFindsTheLastEqualOrBestSmaller) {
  TTimeMeasureList list;
  // Add takes the measure and then its time, and returns the new index. A time below the last one
  // is refused with -1 and not stored.
  EXPECT_EQ(list.Add(1, 10), 0);
  EXPECT_EQ(list.Add(2, 20), 1);
  EXPECT_EQ(list.Add(3, 20), 2);  // equal times kept
  EXPECT_EQ(list.Add(4, 19), -1);
  EXPECT_EQ(list.Count(), 3);

  // The exact search returns the last of the equal times, index 2. The best-fit search falls back
  // to the last smaller time, and gives -1 below the first one.
  EXPECT_EQ(list.BinarySearch(false, 20), 2);
  EXPECT_EQ(list.BinarySearch(false, 15), -1);
  EXPECT_EQ(list.BinarySearch(true, 15), 0);
  EXPECT_EQ(list.BinarySearch(true, 5), -1);
  EXPECT_EQ(list.BinarySearch(true, 99), 2);

  // DeleteUpTo removes up to and including the index, so measure 2 becomes first.
  list.DeleteUpTo(0);
  EXPECT_EQ(list.Get(0).measure, 2);
  list.Clear();
  EXPECT_EQ(list.Add(5, 1), 0);  // the last added time is forgotten too
}

}  // namespace
}  // namespace kvx
