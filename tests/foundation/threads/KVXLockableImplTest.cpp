/*
 * Tests AutoLock, the reentrant lockable from NewLockable and TKVXFinalizableLockable's finalize
 * check. Recording and failing IKVXLockable implementations show when AutoLock calls Lock and
 * Unlock, and TLogCapture collects what asserting code logs.
 */
#include "foundation/threads/KVXLockableImpl.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXAutoLock.h"

namespace kvx {
namespace {

// Records each Lock and Unlock call in order.
class TRecordingLock : public TKVXInterfacedObject, public virtual IKVXLockable {
 public:
  void Lock() override { Calls.push_back("lock"); }
  void Unlock() override { Calls.push_back("unlock"); }
  std::vector<std::string> Calls;
};

TEST(KVXAutoLock, HeldUntilTheReferenceGoes) {
  auto lock = MakeKVX<TRecordingLock>();
  {
    // AutoLock locks at once and unlocks only when the returned reference goes at the end of the
    // block.
    auto held = AutoLock(lock);
    EXPECT_EQ(lock->Calls, std::vector<std::string>{"lock"});
  }
  EXPECT_EQ(lock->Calls, (std::vector<std::string>{"lock", "unlock"}));

  test::TLogCapture capture;
  // A null lockable fails an assertion, which is logged and raised as EAbort.
  EXPECT_THROW((void)AutoLock(nullptr), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("[ASSERT] l "), std::string::npos);
}

// The auto lock unlocks in its release, which cannot raise: a lock whose Unlock fails an
// assertion is logged, and the program goes on rather than ending in std::terminate.
class TFailingUnlock : public TKVXInterfacedObject, public virtual IKVXLockable {
 public:
  void Lock() override {}
  void Unlock() override { KVX_ASSERT(false, "not locked by this thread"); }
};

TEST(KVXAutoLock, AFailedAssertionInItsReleaseIsLogged) {
  test::TLogCapture capture;
  { auto held = AutoLock(MakeKVX<TFailingUnlock>()); }
  const auto lines = capture.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("E [ASSERT] not locked by this thread ", 0), 0u) << lines[0];
}

TEST(KVXLockable, ReentrantForItsOwnerExclusiveForOthers) {
  auto lockable = NewLockable();
  lockable->Lock();
  lockable->Lock();
  // The owner holds two locks, so the other thread's AutoLock blocks until both Unlocks have run.
  auto other = std::async(std::launch::async, [&] {
    auto held = AutoLock(lockable);
    return true;
  });
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  lockable->Unlock();
  lockable->Unlock();
  EXPECT_TRUE(other.get());
}

class TMyLockable : public TKVXFinalizableLockable {};

TEST(KVXLockable, FinalizableLockableChecksFinalizeOnce) {
  test::TLogCapture capture;
  // This object is destroyed without FinalizeAndNil and logs a zero count; the finalized one logs
  // nothing, so exactly one line is captured.
  MakeKVX<TMyLockable>();
  auto finalized = MakeKVX<TMyLockable>();
  FinalizeAndNil(finalized);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"D FFinalizeCalledCount = 0 on TMyLockable.Destroy"});
}

}  // namespace
}  // namespace kvx
