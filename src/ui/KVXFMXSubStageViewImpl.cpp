/*
 * Wraps a hosted widget as a stage view, asserting that it exists and moving it to the origin.
 */
#include "ui/KVXFMXSubStageViewImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXFMXSubStageView::TKVXFMXSubStageView(QWidget* AFmxRoot) : FFmxRoot(AFmxRoot) {
  KVX_ASSERT(AFmxRoot, "na");
  AFmxRoot->move(0, 0);
}

}  // namespace kvx
