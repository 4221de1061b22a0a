// The HTML panel: clicks reach bound procedures and links, the bottom stays in view, SVG pages
// draw on the AARRGGBB background they are given.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "KVXStyleTestSupport.h"
#include "ui/html/DadovOrovorHTMLComponentsImpl.h"
#include "ui/html/KVXHtPanelEx.h"
#include "ui/style/KVXHtLabel.h"

namespace kvx::test {
namespace {

class HtPanelExTest : public ::testing::Test {
 protected:
  // EnsureQtApplication runs before any widget is made. The panel gets a real size and is shown,
  // so layout and hit testing in the tests work on actual pixels.
  void SetUp() override {
    EnsureQtApplication();
    Control = MakeKVX<TCrossControl>();
    Control->Panel()->resize(300, 100);
    Control->Panel()->show();
  }
  THtPanelEx& Panel() { return *Control->Panel(); }
  TKVXPtr<TCrossControl> Control;
};

TEST_F(HtPanelExTest, ClickOnABoundElementCallsItsProcedure) {
  // The first div is 20 px tall, so the bound div starts at y 20, which the check on box.top()
  // below depends on.
  Control->LoadHTMLFromStrs({"<div style=\"height: 20px\">top</div>",
                             "<div id=\"go\" style=\"width: 80px; height: 30px\"><b>Go</b></div>"},
                            nullptr);
  auto doc = Control->getDocument();
  auto go = doc->getElementById("go");
  auto param = MakeKVX<TCrossProcParam>();
  param->ElementId = "go";
  std::vector<std::string> calls;
  // The handler captures calls by reference and records the ElementId of the parameter it is
  // given; param was filled with "go" above.
  doc->AddEvent(
      go, "click", [&](TCrossProcParam* p) { calls.push_back(p->ElementId); }, param);
  // The rect comes from the element's tag object. It is asserted non-empty before use so that
  // box.center() points inside the element.
  const QRect box = Panel().ElementRect(go->TagObject());
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(box.top(), 20);
  Panel().ClickAt(box.center());  // on the bold text inside: its ancestor is bound
  Panel().ClickAt(QPoint(5, 5));  // the unbound line above
  // Exactly one entry shows that the click on the bold child reached its bound ancestor and the
  // click in the top div reached nothing.
  EXPECT_EQ(calls, std::vector<std::string>{"go"});
}

TEST_F(HtPanelExTest, ScrollBottomKeepsTheEndOfTheContentInView) {
  std::vector<std::string> lines;
  // 40 paragraphs of 20 px with no margin give 800 px of content, far more than the panel's 100
  // px, so the vertical bar gets a range.
  for (int i = 0; i < 40; ++i) lines.push_back("<p style=\"margin: 0; height: 20px\">line</p>");
  // This is turned on before the load, so the load itself must leave the bar at its maximum.
  Control->SetScrollBottom(true);
  EXPECT_TRUE(Control->GetScrollBottom());
  Control->LoadHTMLFromStrs(lines, nullptr);
  EXPECT_EQ(Panel().ContentHeight(), 800);
  QScrollBar* bar = Panel().verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  // With the flag off, a refresh must leave a bar the test moved to 0 where it is.
  Control->SetScrollBottom(false);
  bar->setValue(0);
  Panel().Refresh();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(HtPanelExTest, SvgPagesTakeTheirBackgroundAsAARRGGBB) {
  // The 2 by 2 viewBox is drawn at 20 by 20, so each unit is 10 px: the white rect of width 1
  // covers x 0 to 9, and the rest of the svg is empty.
  const std::string svg =
      "<svg id=\"i\" width=\"20\" height=\"20\" viewBox=\"0 0 2 2\"><rect x=\"0\" y=\"0\" "
      "width=\"1\" "
      "height=\"2\" fill=\"#FFFFFF\"/></svg>";
  // The body colour has eight hex digits, read alpha first as the test's name says, so a grabbed
  // pixel of the body equals the same 32-bit value.
  Control->LoadHTMLFromStrs(
      {"<html style=\"width: 100%; height: 100%;\">",
       "<body style=\"width: 100%; height: 100%; background-color: #FF2F374B;\">", svg},
      nullptr);
  // At 40 by 40 the svg fills only the top-left 20 by 20, so (35, 35) falls on the body alone.
  Panel().resize(40, 40);
  const QImage picture = Panel().grab().toImage();
  EXPECT_EQ(picture.pixel(35, 35), 0xFF2F374Bu);  // body
  EXPECT_EQ(picture.pixel(5, 10), 0xFFFFFFFFu);   // the svg's left half
  EXPECT_EQ(picture.pixel(15, 10), 0xFF2F374Bu);  // its empty right half
}

// No fixture is used here, so the Qt application is ensured directly.
TEST(HtLabelTest, LinkClickGivesHrefAndElement) {
  EnsureQtApplication();
  TKVXHtLabel label;
  label.resize(300, 60);
  label.show();
  label.AddStyle("a:link {color: #ED7121}");
  label.SetText("<p>Read <a id=\"terms\" href=\"https://example.invalid/terms\">the terms</a></p>");
  std::string href;
  TKVXHtmlNode* element = nullptr;
  // The handler checks that the sender is the label itself and keeps the href and node it was
  // given.
  label.OnLinkClick = [&](QObject* s, const std::string& h, TKVXHtmlNode* e) {
    EXPECT_EQ(s, &label);
    href = h;
    element = e;
  };
  // The anchor is found through the document of the label's own panel, so its rect and the later
  // click use the same coordinates.
  TKVXHtmlNode* anchor = label.Panel()->Document()->FindById("terms");
  const QRect box = label.Panel()->ElementRect(anchor);
  ASSERT_FALSE(box.isEmpty());
  label.Panel()->ClickAt(box.center());
  EXPECT_EQ(href, "https://example.invalid/terms");
  // The node passed to the handler is the very node found by id.
  EXPECT_EQ(element, anchor);
}

}  // namespace
}  // namespace kvx::test
