// The style-element operations, OK buttons, link CSS and text width over a small fixture style.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXFMXHelperImpl.h"
#include "ui/style/KVXHtLabel.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx::test {
namespace {

// itemstyle's first-child chain: root > first > caption. 'deep_path' lies under the second
// child of 'second', off every first-child chain.
constexpr const char* KFixture = R"(
object brush
  StyleName = 'red_brush'
  Brush.Color = xFFFF0000
end
object brush
  StyleName = 'blue_brush'
  Brush.Color = xFF0000FF
end
object brush
  StyleName = 'link_textbrush'
  Brush.Color = xFF2F374B
end
object brush
  StyleName = 'link_linkbrush'
  Brush.Color = xFFED7121
end
object pathdata
  StyleName = 'square_path'
  Data.Data = 'M0,0 L10,0 L10,10 Z'
end
object layout
  StyleName = 'itemstyle'
  object rectangle
    StyleName = 'first'
    object text
      StyleName = 'caption'
    end
  end
  object layout
    StyleName = 'second'
    object layout
      StyleName = 'inner'
    end
    object path
      StyleName = 'deep_path'
    end
  end
end
object layout
  StyleName = 'validate_buttonstyle_enabled'
  object rectangle
    StyleName = 'background'
    object coloranimation
      StyleName = 'AnimateRectangle'
      StartValue = xFF808080
      StopValue = xFFED7121
    end
    object text
      StyleName = 'text'
      object coloranimation
        StyleName = 'AnimateText'
        PropertyName = 'TextSettings.FontColor'
      end
    end
  end
end
object layout
  StyleName = 'validate_buttonstyle_disabled'
  object rectangle
    StyleName = 'background'
    object coloranimation
      StyleName = 'AnimateRectangle'
    end
    object text
      StyleName = 'text'
      object coloranimation
        StyleName = 'AnimateText'
        PropertyName = 'TextSettings.FontColor'
      end
    end
  end
end
)";

// Installs the fixture style and creates the helper and a 200x40 control that looks up itemstyle.
// Name turns objects into nil, control or their style name for comparison.
class FMXHelperTest : public ::testing::Test {
 protected:
  FMXHelperTest() : Style(KFixture), Helper(MakeKVX<TKVXFMXHelper>()) {
    Control = std::make_unique<TKVXStyledControl>();
    Control->resize(200, 40);
    Control->SetStyleLookup("itemstyle");
  }
  // The control is destroyed before posted events are pumped, and both happen while the fixture
  // style is still installed.
  ~FMXHelperTest() override {
    Control.reset();
    PumpPosted();
  }
  std::string Name(QObject* AObject) {
    if (!AObject) return "nil";
    return AObject == Control.get() ? "control" : StyleNameOf(AObject);
  }

  TActiveStyle Style;
  TKVXPtr<TKVXFMXHelper> Helper;
  std::unique_ptr<TKVXStyledControl> Control;
};

// Each case runs one helper operation on the control and records the callback's target and found
// object. First is a rectangle whose first child is caption, so the font colour reaches caption
// while the brush stops at first. Second's first child is the layout inner, so the path search
// ends in nil. An empty name makes the control its own target, and a name matching nothing skips
// the callback.
TEST_F(FMXHelperTest, StyleElementOperationsWalkTheFirstChildChain) {
  using TOp = std::function<void(TKVXFMXHelper&, QObject*, const TKVXFMXHelperCallback&)>;
  struct TCase {
    const char* What;
    TOp Op;
    const char* Expected;  // "target/found", or "none" when no callback runs
  };
  const TCase cases[] = {
      {"font colour finds the text below the rectangle",
       [](auto& h, auto* o, auto& cb) { h.SetFontColor(o, "first", "red_brush", cb); },
       "first/caption"},
      {"brush on the first shape",
       [](auto& h, auto* o, auto& cb) { h.SetBrushStyleLookup(o, "first", "blue_brush", cb); },
       "first/first"},
      {"path under a second child is not found",
       [](auto& h, auto* o, auto& cb) { h.SetPath(o, "second", "square_path", cb); }, "second/nil"},
      {"missing child: no callback",
       [](auto& h, auto* o, auto& cb) { h.SetWidth(o, "absent", 10, cb); }, "none"},
      {"empty child name: the object itself",
       [](auto& h, auto* o, auto& cb) { h.SetVisible(o, "", false, cb); }, "control/control"},
      {"width of a nested layout",
       [](auto& h, auto* o, auto& cb) { h.SetWidth(o, "inner", 33, cb); }, "inner/inner"},
      {"path named directly",
       [](auto& h, auto* o, auto& cb) { h.SetPath(o, "deep_path", "square_path", cb); },
       "deep_path/deep_path"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The empty-name case hides the control, so each case starts from a visible one.
    Control->setVisible(true);
    std::string got = "none";
    c.Op(*Helper, Control.get(), [&](QObject* t, QObject* f) { got = Name(t) + "/" + Name(f); });
    EXPECT_EQ(got, c.Expected);
  }
  // Beyond the callbacks, the applied values are read back from the style objects.
  auto* caption = dynamic_cast<TKVXText*>(Control->FindStyleResource("caption"));
  auto* first = dynamic_cast<TKVXRectangle*>(Control->FindStyleResource("first"));
  auto* inner = dynamic_cast<QWidget*>(Control->FindStyleResource("inner"));
  auto* deep = dynamic_cast<TKVXPath*>(Control->FindStyleResource("deep_path"));
  EXPECT_EQ(caption->TextSettings().FontColor, 0xFFFF0000u);
  EXPECT_EQ(first->Fill().Color, 0xFF0000FFu);
  EXPECT_EQ(first->Fill().StyleLookup, "blue_brush");
  EXPECT_EQ(inner->width(), 33);
  EXPECT_EQ(deep->Data(), "M0,0 L10,0 L10,10 Z");
  // A null parent yields null.
  EXPECT_EQ(Helper->GetChild(nullptr, "caption"), nullptr);
  EXPECT_EQ(Helper->GetChild(Control.get(), "caption"), caption);
}

// An unknown brush name throws EKVXException, and a layout used as a brush throws EKVXInvalidCast.
// Each is raised after its callback ran, so calls reaches 2. GetBrushColor raises the cast error
// for a non-brush and returns 0 for a name that is not found.
TEST_F(FMXHelperTest, BrushFailuresReachTheCallerAfterTheCallback) {
  int calls = 0;
  auto count = [&](QObject*, QObject*) { ++calls; };
  EXPECT_THROW(Helper->SetBrushStyleLookup(Control.get(), "first", "no_brush", count),
               EKVXException);
  EXPECT_THROW(Helper->SetFontColor(Control.get(), "first", "itemstyle", count), EKVXInvalidCast);
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(Helper->GetBrushColor("itemstyle"), EKVXInvalidCast);
  EXPECT_EQ(Helper->GetBrushColor("red_brush"), 0xFFFF0000u);
  EXPECT_EQ(Helper->GetBrushColor("no_brush"), 0u);

  // No active style: nothing is searched and the callback gets nil.
  SetActiveStyle(nullptr);
  std::string found = "none";
  Helper->SetFontColor(Control.get(), "", "red_brush",
                       [&](QObject* t, QObject* f) { found = Name(t) + "/" + Name(f); });
  EXPECT_EQ(found, "control/nil");
  EXPECT_EQ(Helper->GetBrushColor("red_brush"), 0u);
}

// Initializing leaves Tag 0 and no style lookup, and enabling an already enabled button asks for
// no lookup. Disabling switches to the disabled style and requests a lookup. Once posted events
// run, both colour animations have started once and the rectangle's is still running.
TEST_F(FMXHelperTest, OkButtonFirstApplicationIsSilentLaterOnesAnimate) {
  TKVXButton button;
  Helper->InitializeOkButton(&button, true);
  PumpPosted();
  EXPECT_EQ(button.Tag, 0);
  auto animation = [&](const char* AName) {
    return dynamic_cast<TKVXColorAnimation*>(button.FindStyleResource(AName));
  };
  EXPECT_EQ(button.StyleLookup(), "");
  Helper->SetOkButtonEnabled(&button, true);
  EXPECT_FALSE(button.NeedsStyleLookup());

  Helper->SetOkButtonEnabled(&button, false);
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.StyleLookup(), "validate_buttonstyle_disabled");
  EXPECT_TRUE(button.NeedsStyleLookup());
  PumpPosted();
  ASSERT_NE(animation("AnimateRectangle"), nullptr);
  EXPECT_EQ(animation("AnimateRectangle")->StartCount(), 1);
  EXPECT_EQ(animation("AnimateText")->StartCount(), 1);
  EXPECT_TRUE(animation("AnimateRectangle")->Running());
  EXPECT_EQ(button.graphicsEffect(), nullptr);  // drawn fully opaque while disabled

  // Back to enabled, the style switches again and the AnimateText now found reports a single
  // start.
  Helper->SetOkButtonEnabled(&button, true);
  PumpPosted();
  EXPECT_EQ(button.StyleLookup(), "validate_buttonstyle_enabled");
  EXPECT_EQ(animation("AnimateText")->StartCount(), 1);
}

// The body rule takes the application font family, the link_textbrush colour as hex, centred text,
// the given size and any extra CSS; the link rule takes link_linkbrush. Each call appends one
// entry to StyleList.
TEST_F(FMXHelperTest, LinkCssIsWrittenPieceByPiece) {
  TKVXHtLabel label;
  Helper->SetLinkCSS(&label, 14, "");
  const std::string family = QGuiApplication::font().family().toStdString();
  ASSERT_EQ(label.StyleList().size(), 1u);
  EXPECT_EQ(label.StyleList()[0], "body {font-family: \"" + family +
                                      "\";color: #2F374B;text-align: center;font-size: 14px;}"
                                      "a:link {color: #ED7121}");

  // Named colours stay names; a missing brush leaves the colour empty.
  TActiveStyle named(R"(
object brush
  StyleName = 'link_textbrush'
  Brush.Color = xFFFFFFFF
end
)");
  // The extra CSS goes at the end of the body rule, before its closing brace.
  Helper->SetLinkCSS(&label, 9, "margin: 0;");
  EXPECT_EQ(label.StyleList()[1], "body {font-family: \"" + family +
                                      "\";color: White;text-align: center;font-size: 9px;"
                                      "margin: 0;}a:link {color: }");
}

// StyledSettings is cleared so the label's own font size of 21 is what gets measured; the expected
// width is the Qt advance of the same text in a size-21 font.
TEST_F(FMXHelperTest, TextWidthUsesTheResultingFont) {
  TKVXLabel label;
  label.SetText("Width of this");
  label.TextSettings().Font.Size = 21;
  label.StyledSettings = {};
  TKVXFont font;
  font.Size = 21;
  EXPECT_DOUBLE_EQ(Helper->GetTextWidth(&label),
                   float(QFontMetricsF(font.ToQFont()).horizontalAdvance("Width of this")));
  // The styled control measures 0.
  EXPECT_EQ(Helper->GetTextWidth(Control.get()), 0.0f);
}

}  // namespace
}  // namespace kvx::test
