// SVG components: one template page for all, the brush colour as background, reloads on theme
// changes, and registration with the theme changer for their lifetime.
#include <gtest/gtest.h>

#include <algorithm>

#include "KVXStyleTestSupport.h"
#include "foundation/os/KVXPath.h"
#include "ui/html/KVXHtPanelEx.h"
#include "ui/style/KVXSVGComponent.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx::test {
namespace {

// Records listeners so the test can count them, and lets the test fire a theme change by hand.
class TFakeThemeChanger : public TKVXInterfacedObject, public virtual IKVXThemeChanger {
 public:
  void LoadRemoteTheme(const std::string&, const std::string&, const std::string&,
                       const TKVXPtr<IKVXThemeChangerCallback>&) override {}
  void LoadDebugTheme(const TKVXPtr<IKVXThemeChangerCallback>&) override {}
  void ResetDefaultTheme() override {}
  void AddListener(const TKVXPtr<IKVXThemeChangerListener>& AListener) override {
    Listeners.push_back(AListener);
  }
  void RemoveListener(const TKVXPtr<IKVXThemeChangerListener>& AListener) override {
    std::erase(Listeners, AListener);
  }
  void Changed() {
    // A copy of the list is walked, so a listener that removes itself during ThemeChanged cannot
    // invalidate the loop.
    for (const auto& l : std::vector(Listeners)) l->ThemeChanged(nullptr);
  }
  std::vector<TKVXPtr<IKVXThemeChangerListener>> Listeners;
};

// Builds one brush named icon_brush in the colour given as an xAARRGGBB token.
std::string Style(const char* AColour) {
  return std::string("object brush\n  StyleName = 'icon_brush'\n  Brush.Color = ") + AColour +
         "\nend\n";
}

class SVGComponentTest : public ::testing::Test {
 protected:
  // The template page is released, so the next component loads it again from the program path set
  // just before.
  void SetUp() override {
    EnsureQtApplication();
    // The program folder is the tree's root: its Res/FMXStyle holds the template page.
    TKVXPathOptions options;
    options.ProgramPath = std::string(KVX_TEST_SOURCE_DIR) + "/../KVXClient";
    RecomputePathsForTests(options);
    ReleaseSVGTemplateLayout();
    KVXStylesHelper()->SetThemeChanger(Changer);
  }
  void TearDown() override {
    // Teardown undoes SetUp in reverse order: first the changer, then the template, then the
    // paths.
    KVXStylesHelper()->SetThemeChanger(nullptr);
    ReleaseSVGTemplateLayout();
    RecomputePathsForTests({});
    PumpPosted();
  }
  TKVXPtr<TFakeThemeChanger> Changer = MakeKVX<TFakeThemeChanger>();
};

TEST_F(SVGComponentTest, TwoComponentsShareTheTemplateAndFollowTheTheme) {
  TActiveStyle style(Style("xFF112233"));
  TKVXLayout parent;
  parent.resize(100, 40);
  const size_t documentsBefore = CrossDocumentCount();
  auto meeting = CreateSVGComponent("meeting_icon", "icon_brush", &parent, TKVXAlign::Left);
  auto chat = CreateSVGComponent("chat_icon", "icon_brush", &parent, TKVXAlign::Left);
  EXPECT_EQ(CrossDocumentCount(), documentsBefore + 3);  // the template page and one each
  // Each component adds one listener to the theme changer.
  EXPECT_EQ(Changer->Listeners.size(), 2u);
  EXPECT_EQ(meeting->getFmxControl()->parentWidget(), &parent);
  for (auto* c : {meeting.get(), chat.get()}) {
    const std::string html = c->getDocument()->getOuterHTML();
    // Each document carries the brush colour as its background.
    EXPECT_NE(html.find("background-color: #FF112233;"), std::string::npos) << html;
  }
  EXPECT_NE(meeting->getDocument()->getInnerHTML().find("id=\"meeting_icon\""), std::string::npos);
  EXPECT_NE(chat->getDocument()->getInnerHTML().find("id=\"chat_icon\""), std::string::npos);

  // Changing the active style alone is not enough here; the listeners reload only when Changed
  // fires.
  SetActiveStyle(TKVXStyleBook::FromText(Style("xFF445566"), "new theme"));
  Changer->Changed();
  for (auto* c : {meeting.get(), chat.get()})
    EXPECT_NE(c->getDocument()->getOuterHTML().find("background-color: #FF445566;"),
              std::string::npos);

  SetActiveStyle(TKVXStyleBook::FromText("", "no brush"));
  Changer->Changed();
  // With no brush in the style, the background is colour 0.
  EXPECT_NE(chat->getDocument()->getOuterHTML().find("background-color: #0;"), std::string::npos);

  meeting->Finalize();
  chat->Finalize();
  // Finalize removes both listeners.
  EXPECT_TRUE(Changer->Listeners.empty());
}

TEST_F(SVGComponentTest, MissingTemplatePageRaises) {
  TKVXPathOptions options;
  // A program path with no Res/FMXStyle folder beneath it, so no template page can be found.
  options.ProgramPath = std::string(getenv("HOME")) + "/nowhere/KVXClient";
  RecomputePathsForTests(options);
  ReleaseSVGTemplateLayout();
  KVXStylesHelper()->SetThemeChanger(nullptr);
  TKVXLayout parent;
  EXPECT_THROW(CreateSVGComponent("meeting_icon", "icon_brush", &parent, TKVXAlign::Client),
               EKVXException);
}

}  // namespace
}  // namespace kvx::test
