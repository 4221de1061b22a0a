// A control kept over its parent's client area.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "KVXStyleTestSupport.h"
#include "ui/kit/KVXClientArea.h"
#include "ui/style/KVXStyleObjects.h"

namespace kvx::test {
namespace {

TEST(ClientAreaTest, AControlWithChildObjectsStillFollowsAPlainParent) {
  EnsureQtApplication();
  QWidget window;
  window.resize(300, 200);
  auto* plain = new QWidget(&window);
  plain->resize(300, 200);
  auto* child = new TKVXControl(plain);
  new QTimer(child);  // any child object
  child->SetMargins({5, 5, 5, 5});
  AlignToClientArea(child);
  AlignToClientArea(child);  // once is enough
  window.show();
  plain->resize(200, 100);
  EXPECT_EQ(child->geometry(), QRect(5, 5, 190, 90));
}

}  // namespace
}  // namespace kvx::test
