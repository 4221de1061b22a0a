/*
 * A nested NewAutoCoInitializer guard reports that it has nothing to uninitialize while the outer
 * guard is still held.
 */
#include "foundation/threads/KVXCoInitialize.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXCoInitialize, NestedGuardsDoNothingToUndo) {
  auto outer = NewAutoCoInitializer();
  {
    auto inner = NewAutoCoInitializer();
    EXPECT_FALSE(dynamic_cast<TKVXAutoCoInitializer*>(inner.get())->Uninitializes());
  }
  EXPECT_TRUE(outer);
}

}  // namespace
}  // namespace kvx
