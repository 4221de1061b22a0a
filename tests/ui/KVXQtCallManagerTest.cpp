// The main-thread call manager driven by the Qt event loop. Kept apart from the scene headers:
// the call manager's variant type and the property bag's cannot be included together.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"
#include "ui/KVXQtMainLoop.h"

namespace kvx::test {
void EnsureQtApplication();

namespace {

class TCounter : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  void ReceiveAsyncCall(const TVariantArray&) override { ++Count; }
  int Count = 0;
};

TEST(QtCallManagerTest, DrivesTheMainThreadCallManager) {
  EnsureQtApplication();
  auto loop = MakeKVX<TKVXQtMainLoop>();
  auto manager = MakeKVX<TKVXAsyncCallInMainThreadManager>(loop);
  manager->Start();
  auto counter = MakeKVX<TCounter>();
  for (int i = 0; i < 25; ++i) manager->SendAsyncCall(counter, TVariantArray{});
  EXPECT_EQ(counter->Count, 0);  // queued, never inline
  for (int i = 0; i < 5 && counter->Count < 25; ++i) QCoreApplication::sendPostedEvents();
  EXPECT_EQ(counter->Count, 25);
  manager->Stop();
}

}  // namespace
}  // namespace kvx::test
