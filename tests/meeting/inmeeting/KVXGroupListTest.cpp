#include "meeting/inmeeting/KVXGroupListImpl.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXRtlErrors.h"
#include "meeting/inmeeting/KVXInMeetingRegistration.h"

namespace kvx {
namespace {

// Content written from the layout: little-endian 32-bit integers given as one hex text.
std::string GroupInts(std::initializer_list<int32_t> AValues) {
  std::string out;
  for (const int32_t v : AValues)
    for (int i = 0; i < 4; ++i) out += char(uint32_t(v) >> (8 * i));
  return out;
}

// GroupsOf as (id, members) in list order.
std::vector<std::pair<int32_t, std::vector<int32_t>>> GroupsOf(IKVXGroupList& AList) {
  std::vector<std::pair<int32_t, std::vector<int32_t>>> out;
  for (int32_t g = 0; g < AList.Count(); ++g) {
    const auto group = AList.GetGroupByIndex(g);
    std::vector<int32_t> members;
    for (int32_t m = 0; m < group->Count(); ++m) members.push_back(group->GetSessionByIndex(m));
    out.emplace_back(group->GetGroupId(), members);
  }
  return out;
}
using TGroupsOf = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

TKVXPtr<TKVXGroupList> RebuiltGroupList(const std::string& AContent) {
  const auto object = MakeKVX<TKVXGroupListFactory>()->CreateObject(AContent);
  return TKVXPtr<TKVXGroupList>(dynamic_cast<TKVXGroupList*>(object.get()));
}

// Group 0 holding 5 and 7, group 1 holding 9 and 11.
TKVXPtr<TKVXGroupList> TwoGroupList() {
  const auto list = MakeKVX<TKVXGroupList>();
  list->GetGroupById(0)->Add(5);
  list->GetGroupById(0)->Add(7);
  const auto one = list->CreateAndAddNewGroup();
  one->Add(9);
  one->Add(11);
  return list;
}

TEST(GroupList, ContentFollowsTheLayout) {
  // A new list: one group, id 0, no member.
  EXPECT_EQ(MakeKVX<TKVXGroupList>()->Serialize(), GroupInts({1, 0, 0}));
  EXPECT_EQ(TwoGroupList()->Serialize(), GroupInts({2, 0, 2, 5, 7, 1, 2, 9, 11}));
  EXPECT_EQ(TwoGroupList()->Serialize().size(), 36u);

  // The received groups follow the new list's own empty group 0.
  const auto back = RebuiltGroupList(GroupInts({2, 0, 2, 5, 7, 1, 2, 9, 11}));
  ASSERT_TRUE(back);
  EXPECT_EQ(GroupsOf(*back), (TGroupsOf{{0, {}}, {0, {5, 7}}, {1, {9, 11}}}));
  EXPECT_EQ(back->GetGroupById(0)->Count(), 0);  // the empty one comes first
  EXPECT_EQ(back->GetGroupBySession(9)->GetGroupId(), 1);
  EXPECT_FALSE(back->GetGroupBySession(4));
  EXPECT_FALSE(back->GetGroupById(2));
  // A rebuilt new list holds two groups 0.
  EXPECT_EQ(GroupsOf(*RebuiltGroupList(GroupInts({1, 0, 0}))), (TGroupsOf{{0, {}}, {0, {}}}));
  // No group at all is a list; bytes after the last group are ignored.
  EXPECT_EQ(RebuiltGroupList(GroupInts({0}))->Count(), 1);
  EXPECT_EQ(RebuiltGroupList(GroupInts({1, 3, 1, 8, 77}))->Serialize(),
            GroupInts({2, 0, 0, 3, 1, 8}));
}

TEST(GroupList, MovingAndRemovingDissolvesSmallGroupsButNeverGroupZero) {
  auto list = TwoGroupList();
  list->AddOrChangeSessionOfGroup(9, 0);
  // Group 1 is left with 11 alone and goes; 11 is then in no group.
  EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {5, 7, 9}}}));
  EXPECT_FALSE(list->GetGroupBySession(11));

  // Group 0 stays, even empty.
  for (int32_t s : {5, 7, 9}) list->RemoveSessionFromGroup(s);
  EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {}}}));
  list->RemoveSessionFromGroup(42);  // absent: nothing
  EXPECT_EQ(list->Count(), 1);

  // A move to a group that does not exist only takes the session out.
  list = TwoGroupList();
  list->AddOrChangeSessionOfGroup(5, 8);
  EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {7}}, {1, {9, 11}}}));

  // Removal looks from the last group; a group of three keeps two.
  list = TwoGroupList();
  list->GetGroupById(1)->Add(5);
  list->GetGroupById(1)->Add(13);
  list->RemoveSessionFromGroup(5);
  EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {5, 7}}, {1, {9, 11, 13}}}));
  list->RemoveSessionFromGroup(9);
  list->RemoveSessionFromGroup(11);
  EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {5, 7}}}));

  // Duplicates are kept; Remove takes the first.
  const auto group = MakeKVX<TKVXGroup>(3);
  for (int32_t s : {4, 6, 4}) group->Add(s);
  group->Remove(4);
  EXPECT_EQ(group->GetSessionByIndex(0), 6);
  EXPECT_TRUE(group->IsSessionPresent(4));
  EXPECT_THROW(group->GetSessionByIndex(2), EKVXArgumentOutOfRange);
  EXPECT_THROW(group->GetSessionByIndex(-1), EKVXArgumentOutOfRange);
  EXPECT_THROW(list->GetGroupByIndex(1), EKVXArgumentOutOfRange);
}

TEST(GroupList, IdsRestartAtOneAfterARebuild) {
  const auto list = MakeKVX<TKVXGroupList>();
  EXPECT_EQ(list->CreateAndAddNewGroup()->GetGroupId(), 1);
  EXPECT_EQ(list->CreateAndAddNewGroup()->GetGroupId(), 2);
  const auto back = RebuiltGroupList(GroupInts({2, 4, 0, 7, 0}));
  EXPECT_EQ(back->CreateAndAddNewGroup()->GetGroupId(), 1);
}

TEST(GroupList, DamagedContentIsRefusedAndChangesNothing) {
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"empty", "", "content empty at 0"},
      {"count cut", GroupInts({1}).substr(0, 2), "cut short at 0"},
      {"negative count", GroupInts({-1}), "negative length -1 at 4"},
      {"huge count", GroupInts({0x7FFFFFFF, 0, 0}), "length 2147483647 past the end at 4"},
      {"group missing", GroupInts({2, 0, 0}), "length 2 past the end at 4"},
      {"negative members", GroupInts({1, 0, -1}), "negative length -1 at 12"},
      {"members one past the end", GroupInts({1, 0, 2, 5}), "length 2 past the end at 12"},
      {"second group cut", GroupInts({2, 0, 1, 5, 1}), "cut short at 20"},
  };
  for (const auto& c : cases) {
    const auto list = TwoGroupList();
    try {
      list->Unserialize(c.content);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const EKVXStreamReadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("IKVXGroupList"), std::string::npos) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find("len=" + std::to_string(c.content.size())), std::string::npos) << what;
    }
    EXPECT_EQ(GroupsOf(*list), (TGroupsOf{{0, {5, 7}}, {1, {9, 11}}})) << c.name;
  }
}

TEST(GroupList, RegisteredByNameForReceivedCalls) {
  RegisterInMeetingUnits();
  const auto list = Supports<IKVXGroupList>(GetGenericUnserializedObjectFactory()->CreateObject(
      "IKVXGroupList", GroupInts({1, 2, 1, 6})));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetGroupBySession(6)->GetGroupId(), 2);
}

}  // namespace
}  // namespace kvx
