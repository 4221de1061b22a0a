#include "config/session/KVXSessionImpl.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

struct TData : TKVXThreadObject {
  explicit TData(int* ADeleted) : Deleted(ADeleted) {}
  ~TData() override { ++*Deleted; }
  int* Deleted;
};

TEST(KVXSession, DataObjectsAreOwnedAndKeyedCaseSensitively) {
  int deleted = 0;
  {
    auto session = NewSession();
    std::unique_ptr<TKVXThreadObject> a = std::make_unique<TData>(&deleted);
    TKVXThreadObject* first = a.get();
    session->SetMyData("Owner", a);
    EXPECT_FALSE(a);
    std::unique_ptr<TKVXThreadObject> b = std::make_unique<TData>(&deleted);
    EXPECT_THROW(session->SetMyData("Owner", b), EKVXException);
    EXPECT_TRUE(b);  // left with the caller
    EXPECT_EQ(session->GetMyData("Owner"), first);
    std::unique_ptr<TKVXThreadObject> empty = std::make_unique<TData>(&deleted);
    EXPECT_THROW(session->SetMyData("", empty), EKVXException);
    session->SetMyData("owner", b);  // another identifier
    EXPECT_EQ(session->GetMyData("nobody"), nullptr);
    session->RemoveMyData("nobody");
    session->RemoveMyData("Owner");
    EXPECT_EQ(deleted, 0 + 1);
    EXPECT_EQ(session->GetMyData("Owner"), nullptr);
    std::unique_ptr<TKVXThreadObject> c = std::make_unique<TData>(&deleted);
    session->SetMyData("Owner", c);
    auto& list = session->GetDataList();
    EXPECT_EQ(list.LockList().size(), 2u);
    list.UnlockList();
    empty.reset();
    EXPECT_EQ(deleted, 2);
  }
  EXPECT_EQ(deleted, 4);  // the session freed its two objects exactly once
}

TEST(KVXSession, IdLoginAndNickname) {
  auto session = NewSession();
  EXPECT_EQ(session->GetID(), 0);
  session->SetID(42);
  session->SetLogin("alice");
  session->SetUserNickname("Alice A.");
  EXPECT_EQ(session->GetID(), 42);
  EXPECT_EQ(session->GetLogin(), "alice");
  EXPECT_EQ(session->GetUserNickname(), "Alice A.");
}

}  // namespace
}  // namespace kvx
