// The remote list's differences on a recording view, and the list box view that keeps its rows
// sorted, filtered and restyled.
#include <gtest/gtest.h>

#include "KVXStyleTestSupport.h"
#include "ui/kit/KVXRemoteListFMXView.h"

namespace kvx::test {
namespace {

// Test item: Id is the list key, Rank drives the view's sort order, and Name is what the filter
// and equality look at.
class TAttendee : public TKVXInterfacedObject {
 public:
  TAttendee(int AId, int ARank, std::string AName = "")
      : Id(AId), Rank(ARank), Name(std::move(AName)) {}
  int Id, Rank;
  std::string Name;
};
using TAttendeePtr = TKVXPtr<TAttendee>;
// Builds an attendee through MakeKVX; an omitted name stays empty.
TAttendeePtr A(int AId, int ARank, std::string AName = "") {
  return MakeKVX<TAttendee>(AId, ARank, AName);
}

// Keys items by Id, and IsEqual compares only Rank and Name, so a known Id with a different Rank
// or Name counts as a change. Clone gives a new object with the same three fields.
class TAttendeeList : public TKVXRemoteList<int, TAttendeePtr> {
 public:
  using TKVXRemoteList::TKVXRemoteList;
  int GetKey(const TAttendeePtr& V) override { return V->Id; }
  bool IsEqual(const TAttendeePtr& A1, const TAttendeePtr& A2) override {
    return A1->Rank == A2->Rank && A1->Name == A2->Name;
  }
  TAttendeePtr Clone(const TAttendeePtr& V) override { return A(V->Id, V->Rank, V->Name); }
};

// Records each notification it gets as a short string in Calls, in arrival order; the getters
// return zero or null and no test here checks them.
class TRecordingView : public TKVXInterfacedObject,
                       public virtual IKVXRemoteListView<int, TAttendeePtr> {
 public:
  void SetRemotelist(const TKVXPtr<IKVXInterface>&) override {}
  TKVXPtr<IKVXRemoteList<int, TAttendeePtr>> GetRemotelist() override { return nullptr; }
  int GetKey(const TAttendeePtr& V) override { return V->Id; }
  void BeginUpdate() override { Calls.push_back("begin"); }
  void EndUpdate() override { Calls.push_back("end"); }
  void FillItems(const std::vector<TAttendeePtr>& V) override {
    Calls.push_back("fill " + std::to_string(V.size()));
  }
  void AddItem(const TAttendeePtr& V) override { Calls.push_back("add " + std::to_string(V->Id)); }
  void UpdateItem(const TAttendeePtr& V) override {
    Calls.push_back("update " + std::to_string(V->Id));
  }
  void RemoveItem(const int& K) override { Calls.push_back("remove " + std::to_string(K)); }
  int SortCompareItems(const TAttendeePtr&, const TAttendeePtr&) override { return 0; }
  int GetItemsCount() override { return 0; }
  TAttendeePtr GetItemByIndex(int) override { return nullptr; }
  void EnableScrolling(bool) override {}
  std::vector<std::string> Calls;
};

// Every case diffs the same start, items 1 to 3 with rank equal to id. An empty snapshot becomes
// one fill 0 with no begin or end, equal items leave an empty begin/end pair, rank 2 to 9 gives
// one update, and swapping 3 for 4 removes before it adds.
TEST(RemoteListTest, DiffItemsTellsViewsOnlyWhatDiffers) {
  struct TCase {
    const char* What;
    std::vector<TAttendeePtr> Snapshot;
    std::vector<std::string> Calls;
  };
  const TCase cases[] = {
      {"empty snapshot", {}, {"fill 0"}},
      {"all equal", {A(1, 1), A(2, 2), A(3, 3)}, {"begin", "end"}},
      {"moved sort key", {A(1, 1), A(2, 9), A(3, 3)}, {"begin", "update 2", "end"}},
      {"removed and added", {A(1, 1), A(2, 2), A(4, 4)}, {"begin", "remove 3", "add 4", "end"}},
  };
  for (const TCase& c : cases) {
    int changes = 0;
    // The lambda is the list's change callback; it is reset after the first fill and AddView, so
    // only the diff is counted, once per DiffItems call.
    auto list = MakeKVX<TAttendeeList>([&] { ++changes; });
    list->FillItems({A(1, 1), A(2, 2), A(3, 3)});
    auto view = MakeKVX<TRecordingView>();
    list->AddView(view);
    EXPECT_EQ(view->Calls, std::vector<std::string>{"fill 3"});  // filled at once
    view->Calls.clear();
    changes = 0;
    list->DiffItems(c.Snapshot);
    EXPECT_EQ(view->Calls, c.Calls) << c.What;
    EXPECT_EQ(changes, 1) << c.What;
    list->Finalize();
  }
}

// Key 1 appears twice in the snapshot, so DiffItems throws, but only after the change callback
// ran. The view then sees fill 2, so the stored items outlived the failed diff. Changing the
// caller's object does not touch the list's copy, so the equal update causes no view call.
TEST(RemoteListTest, ADuplicateKeyRaisesAfterTheCallbackAndCopiesAreTheListsOwn) {
  int changes = 0;
  auto list = MakeKVX<TAttendeeList>([&] { ++changes; });
  auto mine = A(1, 1, "Ann");
  list->FillItems({mine, A(2, 2)});
  changes = 0;
  EXPECT_THROW(list->DiffItems({A(1, 1), A(1, 5)}), EKVXException);
  EXPECT_EQ(changes, 1);
  auto view = MakeKVX<TRecordingView>();
  list->AddView(view);
  mine->Name = "changed by the caller";
  list->UpdateItem(A(1, 1, "Ann"));  // equal to the list's own copy: nothing
  list->RemoveItem(42);              // not stored: only the callback
  EXPECT_EQ(view->Calls, std::vector<std::string>{"fill 2"});
  // One each for the failed diff, the silent update and the unknown remove.
  EXPECT_EQ(changes, 3);
  list->Finalize();
  list->AddItem(A(3, 3));  // finalized: ignored
  // Finalizing also emptied the list.
  EXPECT_EQ(list->Count(), 0u);
}

// List box view with an optional filter and the style names listboxstyle and attendeerow; Renders
// counts RenderRow calls so restyling can be seen.
class TAttendeeView : public TKVXRemoteListFMXView<int, TAttendeePtr> {
 public:
  explicit TAttendeeView(TKVXRemoteListFilterProc<TAttendeePtr> AFilter = nullptr)
      : TKVXRemoteListFMXView(std::move(AFilter), "listboxstyle", "attendeerow") {}
  int GetKey(const TAttendeePtr& V) override { return V->Id; }
  // Orders by Rank and breaks ties by Id: rank 10 against 20 gives -10, so the rank-10 row comes
  // first.
  int SortCompareItems(const TAttendeePtr& A1, const TAttendeePtr& A2) override {
    return A1->Rank != A2->Rank ? A1->Rank - A2->Rank : A1->Id - A2->Id;
  }
  int Renders = 0;

 protected:
  void RenderRow(TKVXListBoxItem*) override { ++Renders; }
};

// Reads the view's rows by index, giving their displayed order.
std::vector<int> Ids(TAttendeeView& AView) {
  std::vector<int> ids;
  for (int i = 0; i < AView.GetItemsCount(); ++i) ids.push_back(AView.GetItemByIndex(i)->Id);
  return ids;
}

TEST(RemoteListFMXViewTest, RowsStaySortedFilteredAndRestyled) {
  TActiveStyle style("object layout\n  StyleName = 'attendeerow'\nend\n");
  auto list = MakeKVX<TAttendeeList>();
  list->FillItems({A(1, 30), A(2, 10), A(3, 20)});
  // The filter returns true for attendees named hidden, and those rows are not shown.
  auto view = MakeKVX<TAttendeeView>([](const TAttendeePtr& V) { return V->Name == "hidden"; });
  list->AddView(view);
  EXPECT_EQ(Ids(*view), (std::vector<int>{2, 3, 1}));  // filled and sorted at once

  list->DiffItems({A(1, 5), A(2, 10), A(3, 20)});  // 1 moves to the top
  EXPECT_EQ(Ids(*view), (std::vector<int>{1, 2, 3}));
  list->AddItem(A(4, 15, "hidden"));
  EXPECT_EQ(Ids(*view), (std::vector<int>{1, 2, 3}));
  // Rank 15 falls between 2 (rank 10) and 3 (rank 20), so 5 lands at index 2.
  list->AddItem(A(5, 15));
  EXPECT_EQ(Ids(*view), (std::vector<int>{1, 2, 5, 3}));
  list->UpdateItem(A(2, 10, "hidden"));  // now filtered: its row goes
  EXPECT_EQ(Ids(*view), (std::vector<int>{1, 5, 3}));
  list->RemoveItem(3);
  EXPECT_EQ(Ids(*view), (std::vector<int>{1, 5}));

  // Posted events are pumped before the baseline is read, so only renders caused by the language
  // change count: one for each of the two rows left.
  PumpPosted();
  const int before = view->Renders;
  GetUILangChangeNotifier().LanguageChanged();
  EXPECT_EQ(view->Renders, before + 2);  // each row styled again

  // The view is detached from the list before it is finalized, and finalizing empties its rows.
  list->RemoveView(view);
  view->Finalize();
  EXPECT_EQ(view->GetItemsCount(), 0);
  list->Finalize();
}

}  // namespace
}  // namespace kvx::test
