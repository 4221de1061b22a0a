#include "foundation/containers/KVXInterfaceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/containers/KVXInterfaceListImpl.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

class IKVXA : public virtual IKVXInterface {};
class IKVXB : public virtual IKVXInterface {};
class IKVXNumbered : public virtual IKVXInterface {
 public:
  virtual int Number() = 0;
};

class TItem : public TKVXInterfacedObject,
              public virtual IKVXA,
              public virtual IKVXB,
              public virtual IKVXNumbered {
 public:
  explicit TItem(int n = 0) : FNumber(n) {}
  int Number() override { return FNumber; }

 private:
  int FNumber;
};

class TCloneableItem : public TItem, public virtual IKVXCloneable {
 public:
  using TItem::TItem;
  TKVXPtr<IKVXCloneable> Clone() override { return MakeKVX<TCloneableItem>(Number()); }
};

class TByNumber : public TKVXInterfacedObject, public virtual IKVXIntfComparator {
 public:
  int Compare(const TKVXPtr<IKVXInterface>& l, const TKVXPtr<IKVXInterface>& r) override {
    ++Calls;
    return Supports<IKVXNumbered>(l)->Number() - Supports<IKVXNumbered>(r)->Number();
  }
  int Calls = 0;
};

std::vector<int> Numbers(const TKVXPtr<IKVXInterfaceList>& list) {
  std::vector<int> out;
  for (int i = 0; i < list->GetCount(); ++i)
    out.push_back(Supports<IKVXNumbered>(list->Get(i))->Number());
  return out;
}

std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKVXListError& e) {
    return e.what();
  }
  return "no error";
}

TEST(KVXInterfaceList, AddThroughTwoInterfacesKeepsOneElement) {
  auto list = NewInterfaceList();
  auto item = MakeKVX<TItem>();
  EXPECT_EQ(list->Add(TKVXPtr<IKVXA>(item)), 0);
  EXPECT_EQ(list->Add(TKVXPtr<IKVXB>(item)), 0);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_TRUE(list->Contains(TKVXPtr<IKVXB>(item)));
  EXPECT_EQ(item->RefCount(), 2);
}

TEST(KVXInterfaceList, InsertAndPutAcceptDuplicatesRemoveTakesFirst) {
  auto list = NewInterfaceList();
  auto a = MakeKVX<TItem>(1), b = MakeKVX<TItem>(2);
  list->Add(a);
  list->Add(b);
  list->Insert(2, a);
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 1}));
  list->Put(1, a);
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(b->RefCount(), 1);  // released by Put
  EXPECT_EQ(list->Remove(a), 0);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->Remove(b), -1);
  list->SetCount(4);
  EXPECT_FALSE(list->Get(3));
  list->Clear();
  EXPECT_EQ(a->RefCount(), 1);
}

TEST(KVXInterfaceList, IndexErrors) {
  auto list = NewInterfaceList();
  EXPECT_EQ(ErrorText([&] { list->First(); }), "List index out of bounds (0)");
  EXPECT_EQ(ErrorText([&] { list->Last(); }), "List index out of bounds (-1)");
  list->Add(MakeKVX<TItem>());
  EXPECT_EQ(ErrorText([&] { list->Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorText([&] { list->Put(-1, nullptr); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorText([&] { list->Delete(5); }), "List index out of bounds (5)");
  EXPECT_EQ(list->GetCount(), 1);
}

TEST(KVXInterfaceList, ComparatorKeepsOrder) {
  auto list = NewInterfaceList();
  auto cmp = MakeKVX<TByNumber>();
  list->Sort(cmp);
  std::vector<TKVXPtr<TItem>> items;
  for (int n : {5, 1, 4, 2, 3}) items.push_back(MakeKVX<TItem>(n));
  EXPECT_EQ(list->Add(items[0]), 0);
  EXPECT_EQ(list->Add(items[1]), 1);  // the place it was appended at, before the re-sort
  for (size_t i = 2; i < items.size(); ++i) list->Add(items[i]);
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 3, 4, 5}));
  list->Exchange(0, 4);
  EXPECT_EQ(Numbers(list), (std::vector<int>{1, 2, 3, 4, 5}));
  list->Put(0, items[0]);  // Put does not re-sort
  EXPECT_EQ(Numbers(list), (std::vector<int>{5, 2, 3, 4, 5}));
  list->Insert(0, MakeKVX<TItem>(0));
  EXPECT_EQ(Numbers(list), (std::vector<int>{0, 2, 3, 4, 5, 5}));
  const int calls = cmp->Calls;
  list->Sort(cmp);  // same comparator: no re-sort
  EXPECT_EQ(cmp->Calls, calls);

  auto clone = Supports<IKVXInterfaceList>(Supports<IKVXCloneable>(list)->Clone());
  EXPECT_EQ(Numbers(clone), (std::vector<int>{0, 2, 3, 4, 5}));  // Add drops the duplicate
  clone->Add(MakeKVX<TItem>(1));
  EXPECT_EQ(Numbers(clone).back(), 1);  // no comparator in the clone
}

// A comparator that is not a consistent order (it claims every element comes first) must only
// give some order: every element the sort hands it is one of the list's, and none is lost.
class TAlwaysLess : public TKVXInterfacedObject, public virtual IKVXIntfComparator {
 public:
  std::set<const IKVXInterface*> Members;
  bool Strangers = false;
  int Compare(const TKVXPtr<IKVXInterface>& l, const TKVXPtr<IKVXInterface>& r) override {
    Strangers |= !Members.count(Identity(l)) || !Members.count(Identity(r));
    return -1;
  }
};

TEST(KVXInterfaceList, AnInconsistentComparatorNeverReadsPastTheList) {
  auto list = NewInterfaceList();
  auto cmp = MakeKVX<TAlwaysLess>();
  std::vector<TKVXPtr<TItem>> items;
  for (int n = 0; n < 100; ++n) {
    items.push_back(MakeKVX<TItem>(n));
    cmp->Members.insert(Identity(TKVXPtr<IKVXInterface>(items.back())));
    list->Add(items.back());
  }
  list->Sort(cmp);
  EXPECT_FALSE(cmp->Strangers);
  auto numbers = Numbers(list);
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(numbers[size_t(n)], n);
}

TEST(KVXInterfaceList, SortWithNilAsserts) {
  test::TLogCapture capture;
  auto list = NewInterfaceList();
  EXPECT_THROW(list->Sort(nullptr), EAbort);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].find("[ASSERT] ic "), std::string::npos);
}

TEST(KVXInterfaceList, CloneItemsListClonesCloneableElements) {
  auto list = MakeKVX<TKVXCloneItemsList>();
  auto cloneable = MakeKVX<TCloneableItem>(1);
  auto plain = MakeKVX<TItem>(2);
  list->Add(cloneable);
  list->Add(plain);
  auto clone = Supports<IKVXInterfaceList>(list->Clone());
  ASSERT_EQ(clone->GetCount(), 2);
  EXPECT_FALSE(clone->Contains(cloneable));
  EXPECT_EQ(Supports<IKVXNumbered>(clone->Get(0))->Number(), 1);
  EXPECT_EQ(Identity(clone->Get(1)), Identity(plain));
  EXPECT_FALSE(Supports<TKVXCloneItemsList>(clone));
}

TEST(KVXInterfaceList, ForEachAndMap) {
  auto list = NewInterfaceList();
  list->Add(MakeKVX<TItem>(1));
  list->Add(MakeKVX<TItem>(2));
  std::vector<int> seen;
  InterfaceListForEach<IKVXNumbered>(list, [&](const TKVXPtr<IKVXNumbered>& n) {
    seen.push_back(n->Number());
    list->GetCount();  // the lock is re-entrant
  });
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));

  list->Add(MakeKVX<TKVXInterfaceList>());
  test::TLogCapture capture;
  seen.clear();
  EXPECT_THROW(InterfaceListForEach<IKVXNumbered>(
                   list, [&](const TKVXPtr<IKVXNumbered>& n) { seen.push_back(n->Number()); }),
               EAbort);
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(capture.Lines().at(0).find("intf not supported"), std::string::npos);

  auto typed = MakeKVX<TKVXInterfaceListOf<IKVXNumbered>>();
  typed->Add(MakeKVX<TItem>(3));
  typed->Add(MakeKVX<TKVXInterfaceList>());
  typed->Add(MakeKVX<TItem>(4));
  seen.clear();
  typed->Map([&](const TKVXPtr<IKVXNumbered>& n) { seen.push_back(n->Number()); });
  EXPECT_EQ(seen, (std::vector<int>{3, 4}));
}

TEST(KVXCloneable, CloneInterfaceOfNonCloneableIsInvalidCast) {
  auto item = MakeKVX<TItem>();
  try {
    CloneInterface(item);
    FAIL();
  } catch (const EKVXInvalidCast& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast");
  }
  auto c = MakeKVX<TCloneableItem>(9);
  auto copy = CloneInterface(c);
  EXPECT_NE(Identity(copy), Identity(c));
  EXPECT_EQ(Supports<IKVXNumbered>(copy)->Number(), 9);
}

}  // namespace
}  // namespace kvx
