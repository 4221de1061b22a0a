// Loading styles: every styled control re-applies, a damaged file keeps the previous style, the
// palette and native editors follow.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx::test {
namespace {

// Holds a palette window brush, a native edit style with a fill, and boxstyle with a red
// background rectangle.
constexpr const char* KStyleA = R"(
object brush
  StyleName = 'palette_window_brush'
  Brush.Color = xFF102030
end
object native
  StyleName = 'editstyle'
  Fill.Color = xFF112233
end
object layout
  StyleName = 'boxstyle'
  object rectangle
    StyleName = 'background'
    Fill.Color = xFFAA0000
  end
end
)";

class StyleManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { PumpPosted(); }
  // Writes the file under HOME in binary mode, so the bytes stay exactly as given, and returns its
  // path.
  std::string WriteFile(const std::string& AName, std::string_view AText) {
    const std::string path = std::string(getenv("HOME")) + "/" + AName;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(AText.data(), 1, AText.size(), f);
    fclose(f);
    return path;
  }
};

TEST_F(StyleManagerTest, ReloadReappliesEveryStyledControl) {
  TActiveStyle style(KStyleA);
  TKVXStyledControl box;
  box.SetStyleLookup("boxstyle");
  int applied = 0;
  // Counts every time the lookup is applied, and checks that the sender is the box.
  box.OnApplyStyleLookup = [&](QObject* s) {
    EXPECT_EQ(s, &box);
    ++applied;
  };
  box.ApplyStyleLookup();
  EXPECT_EQ(applied, 1);
  box.ApplyStyleLookup();  // not needed again
  EXPECT_EQ(applied, 1);
  auto fill = [&] {
    return dynamic_cast<TKVXRectangle*>(box.FindStyleResource("background"))->Fill().Color;
  };
  EXPECT_EQ(fill(), 0xFFAA0000u);

  std::string other = KStyleA;
  // Swaps the background's 9-character colour token for green.
  other.replace(other.find("xFFAA0000"), 9, "xFF00BB00");
  // Loading the file re-applies the box once more, and its background turns green.
  ASSERT_TRUE(LoadStyleFromFile(WriteFile("other.style", other)));
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(fill(), 0xFF00BB00u);
  EXPECT_EQ(FmxChildren(&box).size(), 1u);  // the old elements are gone from the walk
}

TEST_F(StyleManagerTest, DamagedOrMissingFileLogsAndKeepsThePreviousStyle) {
  TActiveStyle style(KStyleA);
  const TKVXPtr<TKVXStyleBook> before = ActiveStyle();
  TLogCapture logs;
  EXPECT_FALSE(LoadStyleFromFile(WriteFile("bad.style", "object layout\n  Width = 'open\n")));
  EXPECT_FALSE(LoadStyleFromFile(std::string(getenv("HOME")) + "/none.style"));
  EXPECT_EQ(ActiveStyle(), before);
  ASSERT_EQ(logs->FErrors.size(), 2u);
  EXPECT_NE(logs->FErrors[0].find("line 2"), std::string::npos) << logs->FErrors[0];
}

TEST_F(StyleManagerTest, PaletteAndNativeEditorsFollowTheStyle) {
  TActiveStyle style(KStyleA);
  // The window palette colour comes from palette_window_brush.
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  QLineEdit edit;
  StyleNativeControl(&edit, "editstyle");
  // The fill 0xFF112233 becomes rgba(17,34,51,255).
  EXPECT_EQ(edit.styleSheet().toStdString(), "background-color: rgba(17,34,51,255);");
  SetActiveStyle(TKVXStyleBook::FromText("", "empty"));
  // After a switch to an empty style, the native editor's style sheet becomes empty as well.
  EXPECT_EQ(edit.styleSheet().toStdString(), "");
}

}  // namespace
}  // namespace kvx::test
