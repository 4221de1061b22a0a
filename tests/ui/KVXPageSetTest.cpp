// The page set: batched list changes, selection, the enabled-page search and its listeners.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ui/KVXPageSetImpl.h"

namespace kvx::test {
namespace {

using TEvents = std::vector<std::string>;

// Turns each callback into a text event, prefixed with its name when it has one. The log may be
// shared by several listeners so their relative order can be checked.
class TRecordingListener : public TKVXInterfacedObject, public virtual IKVXPageSetListener {
 public:
  TRecordingListener(std::string AName, TEvents& AEvents)
      : FName(std::move(AName)), FEvents(AEvents) {}
  void PagesetItemsChanged(const TKVXPtr<IKVXPageSet>& ASender) override { Add(ASender, "items"); }
  // A need event names the page a search would select, while the selection stays where it was.
  void PagesetNeedSelected(const TKVXPtr<IKVXPageSet>& ASender, int AOld, int ANew) override {
    Add(ASender, "need " + std::to_string(AOld) + ">" + std::to_string(ANew));
  }
  void PagesetSelectedChanged(const TKVXPtr<IKVXPageSet>& ASender, int AOld, int ANew) override {
    Add(ASender, "selected " + std::to_string(AOld) + ">" + std::to_string(ANew));
    // OnSelected runs inside the broadcast, letting a test add or remove listeners mid-call.
    if (OnSelected) OnSelected();
  }
  void PagesetEnabledChanged(const TKVXPtr<IKVXPageSet>& ASender, int AIndex, bool AOld,
                             bool ANew) override {
    Add(ASender, "enabled " + std::to_string(AIndex) + " " + std::to_string(AOld) + ">" +
                     std::to_string(ANew));
  }
  void PagesetPushScene(const TKVXPtr<IKVXPageSet>& ASender, const std::string& AName) override {
    Add(ASender, "push " + AName);
  }
  void PagesetPopScene(const TKVXPtr<IKVXPageSet>& ASender, const std::string& AName) override {
    Add(ASender, "pop " + AName);
  }
  std::function<void()> OnSelected;
  const IKVXInterface* ExpectedSender = nullptr;  // not held: the set holds its listeners

 private:
  void Add(const TKVXPtr<IKVXPageSet>& ASender, std::string AEvent) {
    // Every event also checks that the sender is the set under test.
    EXPECT_EQ(Identity(ASender), ExpectedSender) << AEvent;
    FEvents.push_back(FName.empty() ? AEvent : FName + ": " + AEvent);
  }
  std::string FName;
  TEvents& FEvents;
};

class PageSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pages is built by its member initializer before SetUp, so its identity can be taken here.
    Listener = MakeKVX<TRecordingListener>("", Events);
    Listener->ExpectedSender = Identity(Pages);
    Pages->AddListener(Listener);
  }
  // Pages hold their set: the set goes with its last page.
  void TearDown() override {
    while (Pages->GetItemsCount() > 0) Pages->DeleteItem(0);
  }
  // Pages are made with Pages as their set. The events their adding caused are cleared, so a test
  // sees only what follows.
  void AddPages(std::initializer_list<std::pair<const char*, bool>> APages) {
    for (const auto& [key, enabled] : APages)
      Pages->AddItem(MakeKVX<TKVXPageSetItem>(Pages, key, enabled));
    Events.clear();
  }
  // Hands back the events so far and leaves the log empty.
  TEvents Take() { return std::exchange(Events, {}); }

  TEvents Events;
  TKVXPtr<TKVXPageSet> Pages = MakeKVX<TKVXPageSet>();
  TKVXPtr<TRecordingListener> Listener;
};

TEST_F(PageSetTest, ListChangesInsideBatchesAreToldOnceAtTheOutermostEnd) {
  Pages->BeginItemsChange();
  AddPages({{"A", true}, {"B", true}, {"C", true}});
  Pages->EndItemsChange();
  // AddPages cleared the log before the closing End, so this single event is the batch's.
  EXPECT_EQ(Take(), TEvents{"items"});

  Pages->BeginItemsChange();
  Pages->BeginItemsChange();
  // Begin counts depth: the inner End brings it back to 1 and tells nothing; only the outer End
  // tells.
  Pages->DeleteItem(0);
  Pages->EndItemsChange();
  EXPECT_EQ(Take(), TEvents{});
  Pages->InsertItem(2, MakeKVX<TKVXPageSetItem>(Pages, "D", true));
  Pages->EndItemsChange();
  EXPECT_EQ(Take(), TEvents{"items"});

  // An extra end keeps the count at 0: the next change is told at once, a new batch at its end.
  Pages->EndItemsChange();
  Pages->EndItemsChange();
  EXPECT_EQ(Take(), TEvents{});
  Pages->RemoveItem(Pages->GetItem(0));
  EXPECT_EQ(Take(), TEvents{"items"});
  Pages->BeginItemsChange();
  Pages->AddItem(MakeKVX<TKVXPageSetItem>(Pages, "E", true));
  EXPECT_EQ(Take(), TEvents{});
  Pages->EndItemsChange();
  EXPECT_EQ(Take(), TEvents{"items"});
  // Traced: A,B,C → delete 0 → B,C → insert D at 2 → B,C,D → remove B → C,D → add E → C,D,E.
  EXPECT_EQ(Pages->GetItemIndex("E"), 2);
  EXPECT_EQ(Pages->GetItemIndex("A"), -1);
}

TEST_F(PageSetTest, SelectionIsStoredAsGivenAndToldOnlyWhenItChanges) {
  AddPages({{"A", true}, {"B", true}, {"C", true}});
  Pages->SetSelectedIndex(0);
  EXPECT_EQ(Take(), TEvents{"selected -1>0"});
  Pages->SetSelectedIndex(0);
  Pages->SetSelectedKey("nobody");
  EXPECT_EQ(Take(), TEvents{});
  EXPECT_EQ(Pages->GetSelectedKey(), "A");
  // An index past the three pages is stored and told as is; its key is empty.
  Pages->SetSelectedIndex(5);
  EXPECT_EQ(Take(), TEvents{"selected 0>5"});
  EXPECT_EQ(Pages->GetSelectedIndex(), 5);
  EXPECT_EQ(Pages->GetSelectedKey(), "");
  Pages->SetSelectedKey("C");
  EXPECT_EQ(Take(), TEvents{"selected 5>2"});
  // The list changing leaves the index alone.
  Pages->DeleteItem(0);
  // Deleting A leaves B,C, so index 2 now points past the end and the key is empty.
  EXPECT_EQ(Pages->GetSelectedIndex(), 2);
  EXPECT_EQ(Pages->GetSelectedKey(), "");
}

TEST_F(PageSetTest, EnabledPageSearchesSkipDisabledPages) {
  // B is disabled, so searches from A and C jump over it.
  AddPages({{"A", true}, {"B", false}, {"C", true}});
  enum class TOp { NeedNext, SelectNext, NeedPrevious, SelectPrevious };
  using enum TOp;
  struct TCase {
    int Selected;
    TOp Op;
    bool Result;
    int SelectedAfter;
    TEvents Told;
  };
  const TCase cases[] = {
      {0, NeedNext, true, 0, {"need 0>2"}},
      {0, SelectNext, true, 2, {"selected 0>2"}},
      {2, NeedNext, false, 2, {}},
      {2, NeedPrevious, true, 2, {"need 2>0"}},
      {2, SelectPrevious, true, 0, {"selected 2>0"}},
      {-1, SelectNext, true, 0, {"selected -1>0"}},
      {-1, SelectPrevious, false, -1, {}},
      {-1, NeedPrevious, false, -1, {}},
      // A selection past the end searches back from the last page.
      {5, SelectPrevious, true, 2, {"selected 5>2"}},
      {5, NeedNext, false, 5, {}},
  };
  for (const TCase& c : cases) {
    // The selection is set first and its own event dropped, so each case sees only what its
    // operation tells.
    Pages->SetSelectedIndex(c.Selected);
    Events.clear();
    bool result = false;
    switch (c.Op) {
      case NeedNext:
        result = Pages->NeedNextEnabled();
        break;
      case SelectNext:
        result = Pages->SelectNextEnabled();
        break;
      case NeedPrevious:
        result = Pages->NeedPreviousEnabled();
        break;
      case SelectPrevious:
        result = Pages->SelectPreviousEnabled();
        break;
    }
    // The trace, added after the call, still labels the failures checked below.
    SCOPED_TRACE(std::to_string(c.Selected) + " op " + std::to_string(static_cast<int>(c.Op)));
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(Pages->GetSelectedIndex(), c.SelectedAfter);
    EXPECT_EQ(Take(), c.Told);
  }
}

TEST_F(PageSetTest, PagesTellEnabledChangesWithTheFirstIndexOfTheirKey) {
  AddPages({{"A", true}, {"X", true}, {"X", true}});
  TKVXPtr<IKVXPageSetItem> last = Pages->GetItem(2);
  // Two pages share key X. Disabling the one at index 2 is told as index 1, the first index of X,
  // and a second disable that changes nothing tells nothing.
  last->SetEnabled(false);
  last->SetEnabled(false);
  EXPECT_EQ(Take(), TEvents{"enabled 1 1>0"});
  EXPECT_TRUE(last->GetPageset() == Pages);
  // Out-of-range indexes throw std::out_of_range on both reading and deleting, and the failed
  // delete tells nothing.
  EXPECT_THROW(Pages->GetItem(3), std::out_of_range);
  EXPECT_THROW(Pages->GetItem(-1), std::out_of_range);
  EXPECT_THROW(Pages->DeleteItem(3), std::out_of_range);
  EXPECT_EQ(Take(), TEvents{});
}

TEST_F(PageSetTest, ListenersMayLeaveOrJoinDuringABroadcast) {
  auto quitter = MakeKVX<TRecordingListener>("quitter", Events);
  auto late = MakeKVX<TRecordingListener>("late", Events);
  auto last = MakeKVX<TRecordingListener>("last", Events);
  for (auto* l : {quitter.get(), late.get(), last.get()}) l->ExpectedSender = Identity(Pages);
  // The fixture's listener leaves, so only the named ones record.
  Pages->RemoveListener(Listener);
  Pages->AddListener(quitter);
  Pages->AddListener(quitter);  // once only
  Pages->AddListener(last);
  quitter->OnSelected = [&] {
    Pages->RemoveListener(quitter);
    Pages->AddListener(late);
  };
  Pages->SetSelectedIndex(1);
  // late, added during this broadcast, is not called in it.
  EXPECT_EQ(Take(), (TEvents{"quitter: selected -1>1", "last: selected -1>1"}));
  Pages->SetSelectedIndex(0);
  Pages->BroadcastPushScene(Pages, "pageB");
  Pages->BroadcastPopScene(Pages, "pageA");
  // From the next broadcast on, late follows last, as it joined the list after it.
  EXPECT_EQ(Take(), (TEvents{"last: selected 1>0", "late: selected 1>0", "last: push pageB",
                             "late: push pageB", "last: pop pageA", "late: pop pageA"}));
  // A listener that removes a later one keeps it from being called.
  last->OnSelected = [&] { Pages->RemoveListener(late); };
  Pages->SetSelectedIndex(2);
  EXPECT_EQ(Take(), TEvents{"last: selected 0>2"});
}

}  // namespace
}  // namespace kvx::test
