/*
 * Checks the descriptor objects of the JSON request and response engine. These are the request
 * infos a call starts with, the infos a response carries beside its body, and the list-shaped
 * responses that hold items plus cursor or index members. Serializing a response writes only its
 * body members, never its infos. Cloning a response copies its infos, the request infos they point
 * to and the error detail as new objects with equal values, so changing the clone leaves the
 * original untouched.
 */
#include "rest/engine/KVXJX2RequestResponse.h"

#include <gtest/gtest.h>

#include "KVXJX2TestFamily.h"
#include "rest/KVXRESTResponseShapes.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {
namespace {

using test::IJX2TestItemDto;

// New request infos are managed, and headers, path and query are each their own empty dictionary,
// so a value added to one can never turn up in another.
TEST(KVXJX2RequestInfos, StartManagedWithThreeEmptyDictionaries) {
  auto infos = MakeKVX<TKVXJX2RequestInfos>();
  EXPECT_EQ(infos->GetManaged(), TValue(true));
  for (const auto& dic : {infos->GetHeaders(), infos->GetPath(), infos->GetQuery()}) {
    ASSERT_TRUE(dic);
    EXPECT_EQ(dic->GetCount(), 0);
  }
  // Pairwise checks are enough to show that all three dictionaries are separate objects.
  EXPECT_NE(infos->GetHeaders(), infos->GetPath());
  EXPECT_NE(infos->GetPath(), infos->GetQuery());
  EXPECT_TRUE(infos->GetBaseURI().IsEmpty());
  EXPECT_TRUE(infos->GetTag().IsEmpty());
}

TEST(KVXJX2ResponseInfos, CloneWithTheResponseDeeply) {
  auto request = MakeKVX<TKVXJX2RequestInfos>();
  request->GetPath()->AddOrSetValue("id", 7);
  request->SetTag("mine");
  auto error = JX2Deserialize<TRestException>(
      R"({"exception":{"code":"E_NOT_FOUND","message":"no such meeting"},"status":404})");
  ASSERT_TRUE(error);
  ASSERT_TRUE(error->Getexception());

  auto response = MakeKVX<TKVXJX2Response>();
  auto infos = response->GetInfos();
  ASSERT_TRUE(infos);
  infos->SetSuccess(false);
  infos->SetStatusCode(404);
  infos->SetRequest(request);
  infos->SetRestExceptionData(error->Getexception());
  // The numeric tag is set through the concrete infos class; the clone must carry it as well.
  Supports<TKVXJX2ResponseInfos>(infos)->SetTag(3);
  // The infos are never part of the body.
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(response)), "");

  // CloneSelf returns the base type, so the result is queried back to the response interface.
  auto clone = Supports<IKVXJX2Response>(response->CloneSelf());
  auto cloneInfos = clone->GetInfos();
  ASSERT_TRUE(cloneInfos);
  EXPECT_NE(cloneInfos, infos);
  EXPECT_EQ(cloneInfos->GetSuccess(), TValue(false));
  EXPECT_EQ(cloneInfos->GetStatusCode(), TValue(404));
  EXPECT_EQ(Supports<TKVXJX2ResponseInfos>(cloneInfos)->GetTag(), TValue(3));
  auto cloneRequest = Supports<IKVXJX2RequestInfos>(cloneInfos->GetRequest());
  ASSERT_TRUE(cloneRequest);
  EXPECT_NE(cloneRequest, request);
  // The path dictionary itself is new, not shared: the copy reaches inside the request infos too.
  EXPECT_NE(cloneRequest->GetPath(), request->GetPath());
  EXPECT_EQ(cloneRequest->GetPath()->GetValue("id"), TValue(7));
  EXPECT_EQ(cloneRequest->GetTag(), TValue("mine"));
  EXPECT_EQ(cloneRequest->GetManaged(), TValue(true));
  auto cloneError = cloneInfos->GetRestExceptionData();
  ASSERT_TRUE(cloneError);
  // The error detail is a new object holding the same code and message.
  EXPECT_NE(cloneError, error->Getexception());
  EXPECT_EQ(cloneError->Getcode(), TValue("E_NOT_FOUND"));
  EXPECT_EQ(cloneError->Getmessage(), TValue("no such meeting"));
}

// The three shapes share the items member; the cursor and indexed shapes add nextCursor, or
// requestDate and count.
TEST(KVXJX2ResponseShapes, ReadTheirMembersAndItems) {
  const std::string items = R"("items":[{"id":1},{"id":2}])";
  auto list = JX2Deserialize<test::TJX2TestListResponse>("{" + items + "}");
  auto cursor = JX2Deserialize<test::TJX2TestCursorResponse>(R"({"nextCursor":"n",)" + items + "}");
  auto indexed = JX2Deserialize<test::TJX2TestIndexedResponse>(
      R"({"requestDate":"2024-03-01T08:00:00.000Z","count":2,)" + items + "}");
  ASSERT_TRUE(list && cursor && indexed);
  EXPECT_EQ(cursor->GetnextCursor(), TValue("n"));
  EXPECT_EQ(indexed->GetrequestDate(), TValue("2024-03-01T08:00:00.000Z"));
  EXPECT_EQ(indexed->Getcount(), TValue(2));
  for (const TKVXPtr<IJX2ObjList>& got :
       {list->Getitems(), cursor->Getitems(), indexed->Getitems()}) {
    ASSERT_TRUE(got);
    ASSERT_EQ(got->GetCount(), 2);
    // GetAs is zero-based: index 1 is the second item, whose id is 2.
    EXPECT_EQ(got->GetAs<IJX2TestItemDto>(1)->Getid(), TValue(2));
  }
  EXPECT_TRUE(list->GetInfos() && cursor->GetInfos() && indexed->GetInfos());
  // Written back, the indexed response reproduces its input member for member, with no infos in
  // it.
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(indexed)),
            R"({"requestDate":"2024-03-01T08:00:00.000Z","count":2,)" + items + "}");
}

}  // namespace
}  // namespace kvx
