/*
 * Checks GetApplicationContextObject, which looks up a named interface in an application context,
 * narrows it to the interface type of the out parameter and reports whether that worked. A missing
 * name, or a stored object that lacks the requested interface, returns false and resets the out
 * pointer. A nil context fails an assertion that raises EAbort.
 */
#include "foundation/di/KVXApplicationContextObjectUtils.h"

#include <gtest/gtest.h>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

class IKVXWanted : public virtual IKVXInterface {
 public:
  [[maybe_unused]] static constexpr TKVXGuid IID =
      KVX_GUID("{00000000-0000-0000-0000-00000000AC11}");
};
class IKVXOther : public virtual IKVXInterface {
 public:
  [[maybe_unused]] static constexpr TKVXGuid IID =
      KVX_GUID("{00000000-0000-0000-0000-00000000AC12}");
};
class TWanted : public TKVXInterfacedObject, public virtual IKVXWanted {};
class TOther : public TKVXInterfacedObject, public virtual IKVXOther {};

TEST(KVXApplicationContextObjectUtils, TypedLookup) {
  auto ctx = NewApplicationContext();
  TKVXPtr<IKVXWanted> stored = MakeKVX<TWanted>();
  ctx->AddContextObject("svc", stored);

  TKVXPtr<IKVXWanted> wanted;
  // The stored object implements IKVXWanted, so the lookup yields the very same pointer.
  EXPECT_TRUE(GetApplicationContextObject(ctx, "svc", wanted));
  EXPECT_EQ(wanted, stored);

  // An interface without the asked one gives nothing, and clears what the out value held.
  TKVXPtr<IKVXOther> other = MakeKVX<TOther>();
  EXPECT_FALSE(GetApplicationContextObject(ctx, "svc", other));
  EXPECT_FALSE(other);
  EXPECT_FALSE(GetApplicationContextObject(ctx, "absent", wanted));
  EXPECT_FALSE(wanted);

  // Captures the assertion's log line so it does not reach the test output.
  test::TLogCapture log;
  EXPECT_THROW(GetApplicationContextObject(TKVXPtr<IKVXApplicationContext>(), "svc", wanted),
               EAbort);
}

}  // namespace
}  // namespace kvx
