#include "foundation/threads/KVXReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Every nesting the property bag needs, on one thread.
TEST(KVXReadWriteLock, NestingsOnOneThread) {
  TKVXReadWriteLock lock;
  lock.ReadLock();
  lock.ReadLock();  // read in read
  lock.ReadUnlock();
  lock.ReadUnlock();
  lock.WriteLock();
  lock.WriteLock();  // write in write
  lock.ReadLock();   // read in write
  lock.ReadUnlock();
  lock.WriteUnlock();
  lock.WriteUnlock();
  // Free again: another thread can write.
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                TKVXWriteGuard g(lock);
                return true;
              }).get());
}

TEST(KVXReadWriteLock, ReadersShareWritersExclude) {
  TKVXReadWriteLock lock;
  lock.ReadLock();
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                TKVXReadGuard other(lock);  // a second reader enters at once
                return true;
              }).get());
  std::atomic<bool> wrote{false};
  auto writer = std::async(std::launch::async, [&] {
    TKVXWriteGuard w(lock);
    wrote = true;
  });
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // A reader that already holds the lock reads again although a writer may be waiting.
  lock.ReadLock();
  lock.ReadUnlock();
  EXPECT_FALSE(wrote);
  lock.ReadUnlock();
  writer.get();
  EXPECT_TRUE(wrote);
}

TEST(KVXReadWriteLock, UpgradeIsAnAssertion) {
  test::TLogCapture capture;
  TKVXReadWriteLock lock;
  TKVXReadGuard r(lock);
  EXPECT_THROW(lock.WriteLock(), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("rw upgrade"), std::string::npos);
}

// Eight threads mix every allowed nesting over shared data; writers see no reader inside and the
// data stays consistent.
TEST(KVXReadWriteLockTsan, NestingsUnderContention) {
  TKVXReadWriteLock lock;
  int a = 0, b = 0;  // written only under the write lock, always equal
  std::atomic<int> writersInside{0};
  std::atomic<int> readersInside{0};
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 4 == 0) {
          TKVXWriteGuard w(lock);
          TKVXWriteGuard again(lock);
          if (++writersInside != 1 || readersInside != 0) bad = true;
          ++a;
          {
            TKVXReadGuard r(lock);
            if (a != b + 1) bad = true;
          }
          ++b;
          --writersInside;
        } else {
          TKVXReadGuard r(lock);
          ++readersInside;
          if (writersInside != 0) bad = true;
          TKVXReadGuard nested(lock);
          if (a != b) bad = true;
          --readersInside;
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(a, 8 * 500);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace kvx
