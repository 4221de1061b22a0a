/*
 * Tests the deep copy of JX2 objects through JX2Clone, CloneSelf, CloneTo and CloneInterface. A
 * clone must serialize exactly like its source, including a field that is set by hand rather than
 * read. It must own separate lists, dictionaries and nested objects, so changes to it never reach
 * the source. A response clone gets its own copy of the infos, while its items get none. CloneTo
 * accepts only an object of the same class or a derived one. An object nested inside itself makes
 * cloning abort, while a long finite chain still clones. Setters keep the container they are
 * given, and many threads can clone one source at the same time.
 */
#include "rest/json/KVXJX2Object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KVXJX2TestFamily.h"
#include "KVXTestLogCapture.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "rest/json/KVXJX2Containers.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {
namespace {

using test::IJX2TestAllDto;
using test::IJX2TestItemDto;
using test::IJX2TestUserDto;
using test::TJX2TestAllDto;
using test::TJX2TestCursorResponse;
using test::TJX2TestDerivedDto;
using test::TJX2TestItemDto;
using test::TJX2TestUserDto;

// Fills every kind of field: scalar, value list, object list, dictionary, and two nested objects.
// The writer emits members in this same order, so a serialized copy can be compared with this text
// as a string.
constexpr const char* KJX2CloneSource = R"({"value":"v","values":[1,"two"],)"
                                        R"("items":[{"id":1},{"id":2},{"id":3}],)"
                                        R"("metadata":{"k":"v"},"owner":{"email":"o@x"},)"
                                        R"("detail":{"name":"d"}})";

TEST(KVXJX2Clone, ACloneSharesNothingMutable) {
  auto source = JX2Deserialize<TJX2TestAllDto>(KJX2CloneSource);
  ASSERT_TRUE(source);
  // The reader skips a "_raw" member, so the field is set by hand to show that the clone copies it
  // all the same.
  source->Set_raw("not mapped, still cloned");
  auto clone = JX2Clone(TKVXPtr<IJX2TestAllDto>(source));
  ASSERT_TRUE(clone);
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(clone)), KJX2CloneSource);
  EXPECT_EQ(clone->Get_raw(), TValue("not mapped, still cloned"));

  // Comparing pointers, not contents: each container and nested object is a new instance.
  EXPECT_NE(clone->Getvalues(), source->Getvalues());
  EXPECT_NE(clone->Getitems(), source->Getitems());
  EXPECT_NE(clone->Getmetadata(), source->Getmetadata());
  EXPECT_NE(clone->Getowner(), source->Getowner());
  EXPECT_NE(clone->Getdetail(), source->Getdetail());
  // The items are cloned one by one as well, not just the list that holds them.
  for (int i = 0; i < 3; ++i) EXPECT_NE(clone->Getitems()->Get(i), source->Getitems()->Get(i)) << i;

  // Changing every part of the clone leaves the source as it was read.
  clone->Setvalue(0);
  clone->Getvalues()->Put(0, "changed");
  clone->Getitems()->GetAs<IJX2TestItemDto>(1)->Setid(20);
  clone->Getitems()->Delete(0);
  clone->Getmetadata()->AddOrSetValue("k", "changed");
  clone->Getowner()->Setemail("changed");
  clone->Getdetail()->Setname("changed");
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(source)), KJX2CloneSource);

  // Nil stays nil; a new object clones to an equally empty one.
  auto blank = JX2Clone(TKVXPtr<IJX2TestAllDto>(MakeKVX<TJX2TestAllDto>()));
  EXPECT_FALSE(blank->Getvalues());
  EXPECT_FALSE(blank->Getowner());
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(blank)), "");
}

TEST(KVXJX2Clone, AResponseCloneHasItsOwnInfosItemsHaveNone) {
  auto source = JX2Deserialize<TJX2TestCursorResponse>(
      R"({"nextCursor":"c2","items":[{"id":1},{"id":2},{"id":3}]})");
  ASSERT_TRUE(source);
  auto infos = source->GetInfos();
  infos->SetStatusCode(200);
  infos->SetBody("body");

  // CloneSelf returns the clone through another interface, so Supports is used to query the
  // response interface.
  auto clone = Supports<ICursorResponseDto>(source->CloneSelf());
  ASSERT_TRUE(clone);
  ASSERT_TRUE(clone->GetInfos());
  EXPECT_NE(clone->GetInfos(), infos);
  EXPECT_EQ(clone->GetInfos()->GetStatusCode(), TValue(200));
  EXPECT_EQ(clone->GetInfos()->GetBody(), TValue("body"));
  clone->GetInfos()->SetBody("changed");
  EXPECT_EQ(infos->GetBody(), TValue("body"));
  ASSERT_EQ(clone->Getitems()->GetCount(), 3);
  // Only the top-level response carries infos, so the cloned items have none.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(clone->Getitems()->GetAs<IJX2TestItemDto>(i)->GetInfos());

  // IKVXCloneable's Clone answers the same kind of copy.
  auto viaCloneable = Supports<ICursorResponseDto>(CloneInterface(TKVXPtr<IKVXInterface>(source)));
  ASSERT_TRUE(viaCloneable);
  EXPECT_EQ(viaCloneable->GetnextCursor(), TValue("c2"));
}

TEST(KVXJX2Clone, CloneToFillsAnObjectOfTheSameOrADerivedClass) {
  auto user = MakeKVX<TJX2TestUserDto>();
  user->Setemail("e");
  auto derived = MakeKVX<TJX2TestDerivedDto>();
  derived->Setextra(1);
  // Copies the source class's fields into an existing object; a field only the derived class has
  // keeps its earlier value.
  user->CloneTo(derived);
  EXPECT_EQ(derived->Getemail(), TValue("e"));
  EXPECT_EQ(derived->Getextra(), TValue(1));  // not a field of the source's class

  // A base-class target, an unrelated class and a null target all raise EKVXInvalidCast.
  EXPECT_THROW(derived->CloneTo(user), EKVXInvalidCast);
  EXPECT_THROW(user->CloneTo(MakeKVX<TJX2TestItemDto>()), EKVXInvalidCast);
  EXPECT_THROW(user->CloneTo(nullptr), EKVXInvalidCast);
}

TEST(KVXJX2Clone, AnObjectHoldingItselfFailsTheCloneInsteadOfTheStack) {
  test::TLogCapture capture;
  auto node = MakeKVX<test::TJX2TestNodeDto>();
  node->Setchild(node);
  // The self-reference makes cloning nest without end; the clone raises EAbort instead.
  EXPECT_THROW(node->CloneSelf(), EAbort);
  node->Setchild(nullptr);
  // The depth count came back down: a deep but finite chain still clones.
  auto top = MakeKVX<test::TJX2TestNodeDto>();
  auto last = top;
  // 500 links give a chain of 501 nodes. Cloning it must succeed right after the abort, which
  // shows the abort did not leave the count raised.
  for (int i = 0; i < 500; ++i) {
    auto next = MakeKVX<test::TJX2TestNodeDto>();
    last->Setchild(next);
    last = next;
  }
  EXPECT_TRUE(top->CloneSelf());
}

TEST(KVXJX2Clone, SettersShareWhatTheyAreGiven) {
  auto list = MakeKVX<TIJX2ObjList>();
  auto a = MakeKVX<TJX2TestAllDto>();
  auto b = MakeKVX<TJX2TestAllDto>();
  a->Setitems(list);
  b->Setitems(list);
  // Adding to the list after both setters ran shows in both objects, because they hold the same
  // list instance.
  list->Add(MakeKVX<TJX2TestItemDto>());
  EXPECT_EQ(a->Getitems(), b->Getitems());
  // An item with no fields set is written as "{}".
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(b)), R"({"items":[{}]})");
}

// Several web-service threads read and clone their own responses while the tables are made on
// first use; one source is cloned by all of them at once.
TEST(KVXJX2Clone, ThreadsReadAndCloneAtOnce) {
  auto shared = JX2Deserialize<TJX2TestAllDto>(KJX2CloneSource);
  ASSERT_TRUE(shared);
  // Six threads each run 50 rounds, cloning their own freshly read response and the shared source.
  // Each thread writes only its own slot of written, and every thread is joined before the slots
  // are read.
  std::vector<std::thread> threads;
  std::vector<std::string> written(6);
  for (size_t t = 0; t < written.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto own = JX2Deserialize<TJX2TestCursorResponse>(R"({"items":[{"id":1,"tags":["a"]}]})");
        auto ownClone = own->CloneSelf();
        auto clone = shared->CloneSelf();
        // Only the last round's text is kept; every round has to give the same output anyway.
        written[t] = JX2Serialize(clone) + JX2Serialize(ownClone);
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& w : written)
    EXPECT_EQ(w, std::string(KJX2CloneSource) + R"({"items":[{"id":1,"tags":["a"]}]})");
}

}  // namespace
}  // namespace kvx
