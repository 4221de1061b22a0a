#include "foundation/threads/KVXLockableImpl.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/threads/KVXAutoLock.h"

namespace kvx {
namespace {

class TRecordingLock : public TKVXInterfacedObject, public virtual IKVXLockable {
 public:
  void Lock() override { Calls.push_back("lock"); }
  void Unlock() override { Calls.push_back("unlock"); }
  std::vector<std::string> Calls;
};

TEST(KVXAutoLock, HeldUntilTheReferenceGoes) {
  auto lock = MakeKVX<TRecordingLock>();
  {
    auto held = AutoLock(lock);
    EXPECT_EQ(lock->Calls, std::vector<std::string>{"lock"});
  }
  EXPECT_EQ(lock->Calls, (std::vector<std::string>{"lock", "unlock"}));

  test::TLogCapture capture;
  EXPECT_THROW(AutoLock(nullptr), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("[ASSERT] l "), std::string::npos);
}

TEST(KVXLockable, ReentrantForItsOwnerExclusiveForOthers) {
  auto lockable = NewLockable();
  lockable->Lock();
  lockable->Lock();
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
  MakeKVX<TMyLockable>();
  auto finalized = MakeKVX<TMyLockable>();
  FinalizeAndNil(finalized);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"D FFinalizeCalledCount = 0 on TMyLockable.Destroy"});
}

}  // namespace
}  // namespace kvx
