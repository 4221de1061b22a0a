// The radio group of styled radio buttons: only radio buttons of the same group are unchecked.
#include <gtest/gtest.h>

#include <QWidget>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx::test {
namespace {

TEST(RadioGroupTest, CheckingARadioButtonUnchecksOnlyRadioButtonsOfItsGroup) {
  EnsureQtApplication();
  QWidget window;
  auto* a = new TKVXRadioButton(&window);
  auto* b = new TKVXRadioButton(&window);
  auto* other = new TKVXRadioButton(&window);
  new TKVXControl(&window);  // a plain control beside them is no radio button
  new TKVXButton(&window);
  a->SetGroupName("g");
  b->SetGroupName("g");
  other->SetGroupName("h");
  other->SetIsChecked(true);
  a->SetIsChecked(true);
  b->SetIsChecked(true);
  EXPECT_FALSE(a->IsChecked());
  EXPECT_TRUE(b->IsChecked());
  EXPECT_TRUE(other->IsChecked());
}

}  // namespace
}  // namespace kvx::test
