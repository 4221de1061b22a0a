/*
 * Tests TKVXThreadStringList, the pointer and interface thread queues and TKVXThreadWithEvent.
 * TCounted counts its own destruction, so the tests can see which objects a Clear frees.
 */
#include "foundation/threads/KVXThreadObjects.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

struct TCounted : TKVXObject {
  explicit TCounted(int* ADeleted) : Deleted(ADeleted) {}
  ~TCounted() override { ++*Deleted; }
  int* Deleted;
};

TEST(KVXThreadStringList, AddFindDeleteAndErrors) {
  // A sorted list refuses empty strings and duplicates with EKVXException, and compares bytes
  // case-sensitively, so "B" sorts before "a" and "b".
  TKVXThreadStringList sorted(true);
  EXPECT_THROW(sorted.Add(""), EKVXException);
  try {
    sorted.Add("");
  } catch (const EKVXException& e) {
    EXPECT_STREQ(e.what(), "S = ''");
  }
  int deleted = 0;
  auto* b = new TCounted(&deleted);
  sorted.Add("b", b);
  sorted.Add("B");
  sorted.Add("a");
  EXPECT_THROW(sorted.Add("b"), EKVXException);
  EXPECT_EQ(sorted.Count(), 3);
  EXPECT_EQ(sorted.GetString(0), "B");  // byte order, case-sensitive
  EXPECT_EQ(sorted.GetString(2), "b");
  TKVXObject* found = nullptr;
  EXPECT_TRUE(sorted.Find("b", found));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(sorted.Find("c", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(sorted.IndexOf(b), 2);
  sorted.Delete("B");
  EXPECT_EQ(sorted.Count(), 2);
  // Clear(true) frees the attached objects; only b had one, so one deletion is counted.
  sorted.Clear(true);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(sorted.Count(), 0);

  // An unsorted list accepts duplicates and deletes by index.
  TKVXThreadStringList plain;
  plain.Add("x");
  plain.Add("x");
  plain.Delete(0);
  EXPECT_EQ(plain.Count(), 1);
}

TEST(KVXThreadQueue, PushIgnoresQueuedItemAndPopsInOrder) {
  auto q = MakeKVX<TKVXThreadQueue<int>>();
  EXPECT_EQ(q->Pop(), nullptr);
  int* a = new int(1);
  int* b = new int(2);
  q->Push(a);
  q->Push(b);
  // Pushing a pointer that is already queued is ignored, so a comes out once and b follows it.
  q->Push(a);
  EXPECT_EQ(q->First(), a);
  EXPECT_EQ(q->Pop(), a);
  EXPECT_EQ(q->Pop(), b);
  EXPECT_TRUE(q->IsEmpty());
  q->Push(a);
  q->Push(b);
  q->Clear(true, false);  // frees both
  EXPECT_TRUE(q->IsEmpty());

  // The interface queue holds references; Pop on an empty queue gives an empty pointer.
  auto iq = MakeKVX<TKVXThreadInterfaceQueue>();
  EXPECT_FALSE(iq->Pop());
  auto item = MakeKVX<TKVXThreadQueue<int>>();
  iq->Push(item);
  EXPECT_EQ(iq->Pop(), item);
  EXPECT_TRUE(iq->IsEmpty());
}

class TEventWorker : public TKVXThreadWithEvent {
 public:
  TEventWorker() : TKVXThreadWithEvent(true) {}
  std::atomic<int> Work{0};

 protected:
  // The base step returns for each set of the event or on terminate. Work counts only when the
  // thread was not terminated, so it matches the number of sets.
  void ExecuteStep() override {
    TKVXThreadWithEvent::ExecuteStep();
    if (!Terminated()) ++Work;
  }
};

TEST(KVXThreadObjectsTsan, ThreadWithEventRunsOneStepPerSetAndEndsOnTerminate) {
  auto t = NewIdThread<TEventWorker>();
  // Both sets made before Start are kept and give two steps.
  t->Event()->SetEvent();
  t->Event()->SetEvent();
  t->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return t->Work == 2; }));
  t->Event()->SetEvent();
  ASSERT_TRUE(testing::WaitFor([&] { return t->Work == 3; }));
  t->TerminateAndWaitFor();
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(t->Work, 3);
}

}  // namespace
}  // namespace kvx
