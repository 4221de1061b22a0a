// The DOM layer: parsing and writing, inline styles, event bindings, observers, batching and the
// SVG fragments cut from a template file.
#include <gtest/gtest.h>

#include <fstream>

#include "KVXStyleTestSupport.h"
#include "ui/html/DadovOrovorHTMLComponentsImpl.h"
#include "ui/html/KVXHtPanelEx.h"

namespace kvx::test {
namespace {

// Builds a control from one HTML string with no load callback, after making sure a Qt application
// exists.
TKVXPtr<TCrossControl> Loaded(const std::string& AHtml) {
  EnsureQtApplication();
  auto control = MakeKVX<TCrossControl>();
  control->LoadHTMLFromStrs({AHtml}, nullptr);
  return control;
}

TEST(CrossDomTest, ParsedDocumentsWriteBackToWhatReadsTheSame) {
  const char* html =
      "<!DOCTYPE html><html><head><style>p > b { color: red }</style></head><body>"
      "<p title='a \"q\" &amp; b'>x &lt; y<br>z</p><pre>\n\nkept</pre>"
      "<svg viewBox=\"0 0 4 4\"><path d=\"M0,0 L4,4\"/></svg><!-- note --></body></html>";
  const auto doc = ParseHtmlDocument(html);
  const std::string once = SerializeHtml(*doc);
  // The output counts as stable when a second parse and write gives back exactly the same text.
  EXPECT_EQ(SerializeHtml(*ParseHtmlDocument(once)), once);
  // Attribute values come back double-quoted with inner quotes written as &quot;, the text keeps
  // &lt; escaped, and the void br element gets no end tag.
  EXPECT_NE(once.find("<p title=\"a &quot;q&quot; &amp; b\">x &lt; y<br>z</p>"), std::string::npos)
      << once;
  // HTML parsing drops one newline directly after a <pre> start tag, so the writer has to put one
  // back for the text to read the same.
  EXPECT_NE(once.find("<pre>\n\nkept</pre>"), std::string::npos) << once;
  // The self-closed SVG path is written back with an explicit end tag, and the style text stays
  // raw, with its ">" unescaped.
  EXPECT_NE(once.find("<svg viewBox=\"0 0 4 4\"><path d=\"M0,0 L4,4\"></path></svg>"),
            std::string::npos)
      << once;
  EXPECT_NE(once.find("<style>p > b { color: red }</style>"), std::string::npos) << once;
}

// Inputs the parser treats by context: written back, they must read the same again.
TEST(CrossDomTest, TrickyInputsWriteBackStably) {
  const std::string cases[] = {
      std::string("a\0b<p\0q x\0=\"\0\">t</p\0q><!--\0-->", 30),
      "<svg><path><pre>\n\nx</pre></path></svg>",
      "<div id=a/>x</div><div id=\"b\" />y",
      "<table><tr><td>a<td>b</table><b>c<p>d</b>e",
      "<p>\xC2\xA0&nbsp;<textarea>\n\nt</textarea><script>a<b</script>",
  };
  for (const std::string& html : cases) {
    const std::string once = SerializeHtml(*ParseHtmlDocument(html));
    EXPECT_EQ(SerializeHtml(*ParseHtmlDocument(once)), once) << once;
    // After one round trip, no NUL byte may be left in the written text.
    EXPECT_EQ(once.find('\0'), std::string::npos);
  }
}

// The parser's own fragment mode aborts the process on this input (a failed internal assertion).
TEST(CrossDomTest, HostileFragmentsAreReadAsDocumentBodies) {
  std::ifstream in(std::string(KVX_TEST_SOURCE_DIR) +
                       "/../fuzz/corpus/fuzz_html_roundtrip/fragment-assertion.html",
                   std::ios::binary);
  const std::string hostile((std::istreambuf_iterator<char>(in)), {});
  // A missing or empty corpus file fails here instead of letting the test pass without its input.
  ASSERT_FALSE(hostile.empty());
  auto context = TKVXHtmlNode::NewElement("div");
  EXPECT_FALSE(ParseHtmlFragment(hostile, context.get()).empty());
  auto svg = TKVXHtmlNode::NewElement("svg", TKVXHtmlNode::TNamespace::Svg);
  // With an svg element as context, the parsed children take the SVG namespace and come back as
  // top-level nodes with no parent.
  const auto inner = ParseHtmlFragment("<path d=\"M0,0\"/><g></g>", svg.get());
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0]->Namespace(), TKVXHtmlNode::TNamespace::Svg);
  EXPECT_EQ(inner[0]->Parent(), nullptr);
}

TEST(CrossDomTest, SelfClosedContainersStaySiblings) {
  std::string rows;
  // Two hundred self-closed divs must stay siblings in the list rather than nesting one inside the
  // next.
  for (int i = 0; i < 200; ++i) rows += "<div id=\"r" + std::to_string(i) + "\" class=\"row\" />";
  const auto doc = ParseHtmlDocument("<div id=\"list\">" + rows +
                                     "</div><p id=\"after\">x</p><div id=a/>unquoted</div>");
  TKVXHtmlNode* list = doc->FindById("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Children().size(), 200u);
  EXPECT_TRUE(doc->FindById("r199")->Children().empty());
  EXPECT_EQ(doc->FindById("after")->Parent(), list->Parent());
  // An unquoted value takes the slash: that start tag is not self-closing.
  EXPECT_EQ(doc->FindById("a/")->InnerText(), "unquoted");
}

TEST(CrossDomTest, InlineStyleEditing) {
  struct TCase {
    const char* Style;
    const char* Op;  // get, set, remove
    const char* Name;
    const char* Value;
    const char* Expected;  // the value read, or the style text written
  };
  // Set and remove match names case-insensitively and trim them, but a get with "COLOR" finds
  // nothing while " Color " is found by "color". Each written declaration ends with "; ", the
  // url() background is not written back after a set, and remove deletes both margin declarations.
  const TCase cases[] = {
      {"color: red; background-image: images/bg.png", "get", "color", "", "red"},
      {"color: red; background-image: images/bg.png", "set", "CoLoR", "blue",
       "color: blue; background-image: images/bg.png; "},
      {"color: red; background: url(http://host/a.png)", "set", "color", "blue", "color: blue; "},
      {"color: red", "get", "COLOR", "", ""},
      {" Color : red ", "get", "color", "", "red"},
      {"color: red", "set", "  margin ", "  4px ", "color: red; margin: 4px; "},
      {"color: red; margin: 0; Margin: 1px", "remove", "MARGIN", "", "color: red; "},
      {"", "get", "color", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Op) + " " + c.Name + " on " + c.Style);
    // Each case gets a fresh control, so no edit carries over into the next case.
    auto control = Loaded(std::string("<div id=\"e\" style=\"") + c.Style + "\"></div>");
    auto e = control->getDocument()->getElementById("e");
    const std::string op = c.Op;
    if (op == "get") {
      EXPECT_EQ(e->getStyleProperty(c.Name), c.Expected);
      continue;
    }
    if (op == "set") e->setStyleProperty(c.Name, c.Value);
    if (op == "remove") e->removeStyleProperty(c.Name);
    EXPECT_EQ(e->getAttribute("style"), c.Expected);
  }
}

TEST(CrossDomTest, EventsBindToIdAndEvent) {
  auto control = Loaded("<div id=\"go\">Go</div><div>anonymous</div>");
  auto doc = control->getDocument();
  auto go = doc->getElementById("go");
  std::vector<std::string> calls;
  auto param = MakeKVX<TCrossProcParam>();
  param->ElementId = "go";
  param->EventTag = 7;
  const TCrossProc proc = [&](TCrossProcParam* p) {
    calls.push_back(p->ElementId + std::to_string(p->EventTag));
  };
  doc->AddEvent(go, "click", proc, param);
  // Binding puts a single-space onclick attribute on the element, and binding the same element and
  // event again throws.
  EXPECT_EQ(go->getAttribute("onclick"), " ");
  EXPECT_THROW(doc->AddEvent(go, "click", proc, param), EKVXException);
  doc->RunEvent(go, "click");
  // Only the bound event runs, so the dblclick call adds nothing.
  doc->RunEvent(go, "dblclick");
  EXPECT_EQ(calls, std::vector<std::string>{"go7"});

  // No id: bound under the event name alone and never run.
  auto anonymous = doc->getChildren(0)->getChildren(1)->getChildren(1);
  ASSERT_NE(anonymous, nullptr);
  doc->AddEvent(anonymous, "click", proc, param);
  doc->RunEvent(anonymous, "click");
  THtCrossAdapter::Run(anonymous->TagObject(), "click", "");
  // Neither the document nor the adapter runs the handler bound on the element without an id.
  EXPECT_EQ(calls.size(), 1u);

  doc->RemoveEvent(go, "click");
  // Removing the binding clears the onclick attribute and stops later runs.
  EXPECT_EQ(go->getAttribute("onclick"), "");
  doc->RunEvent(go, "click");
  EXPECT_EQ(calls.size(), 1u);
}

TEST(CrossDomTest, ObserversSeeTheirElementAndItsDescendants) {
  auto control = Loaded("<div id=\"a\"><span id=\"child\">x</span></div><div id=\"b\"></div>");
  auto doc = control->getDocument();
  std::vector<std::string> seen;
  auto observer = MakeKVX<TCrossObserver>([&](const RCrossObserverRecord& r, ICrossObserver*) {
    seen.push_back(std::to_string(int(r.init)) + " " + r.target->getId());
  });
  observer->Observe(doc->getElementById("a"),
                    CrossObserverBit(ECrossObserverInit::coAttributes) |
                        CrossObserverBit(ECrossObserverInit::coChildList));
  // This shows that an attribute change on a child is still reported as "2 child" even without a
  // subtree flag.
  doc->getElementById("child")->setAttribute("title", "t");  // below: reported without subtree
  doc->getElementById("a")->setInnerHTML("<i id=\"new\">n</i>");
  doc->getElementById("new")->setInnerText("kind not observed");
  doc->getElementById("b")->setAttribute("title", "t");  // not below
  // The attribute change was reported as 2 and the child-list change on a as 1, while the text
  // change and the change on b produced nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"2 child", "1 a"}));
  observer->Disconnect();
  doc->getElementById("a")->setAttribute("title", "t");
  // After Disconnect, even a change on the observed element itself is no longer reported.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(CrossDomTest, TextIsEscapedAndWrappersOutliveTheirNodes) {
  auto control = Loaded("<div id=\"box\"><p id=\"old\">old</p></div>");
  auto doc = control->getDocument();
  auto old = doc->getElementById("old");
  doc->getElementById("box")->setInnerText("<b onclick=\"x()\">&</b>");
  // setInnerText escapes <, > and & but leaves the double quotes as they are.
  EXPECT_EQ(doc->getElementById("box")->getInnerHTML(), "&lt;b onclick=\"x()\"&gt;&amp;&lt;/b&gt;");
  EXPECT_EQ(doc->getElementById("old"), nullptr);
  EXPECT_EQ(old->getId(), "old");  // the wrapper keeps its node after it left the tree
  EXPECT_EQ(old->getOuterHTML(), "<p id=\"old\">old</p>");

  doc->getElementById("box")->setInnerHTML("<span id=\"s\">1</span>");
  // The replacement holds two elements, and both take the place of s in order.
  doc->getElementById("s")->setOuterHTML("<em id=\"e1\">2</em><em id=\"e2\">3</em>");
  EXPECT_EQ(doc->getElementById("box")->getInnerHTML(), "<em id=\"e1\">2</em><em id=\"e2\">3</em>");
  // getFragment returns the outer HTML of the element with that id, or an empty string if no
  // element has it.
  EXPECT_EQ(control->getFragment("e2"), "<em id=\"e2\">3</em>");
  EXPECT_EQ(control->getFragment("none"), "");
}

TEST(CrossDomTest, ChangesInABatchRefreshOnce) {
  auto control = Loaded("<div id=\"a\"></div><div id=\"b\"></div>");
  auto doc = control->getDocument();
  const int start = control->Panel()->RefreshCount();
  doc->getElementById("a")->setInnerHTML("<p>1</p>");
  EXPECT_EQ(control->Panel()->RefreshCount(), start + 1);
  control->BeginChange();
  doc->getElementById("a")->setInnerHTML("<p>2</p>");
  // The inner EndChange ends the batch: the two changes refresh once there, and the outer
  // EndChange adds nothing.
  control->BeginChange();  // nesting is not counted
  doc->getElementById("b")->setInnerHTML("<p>3</p>");
  EXPECT_EQ(control->Panel()->RefreshCount(), start + 1);
  control->EndChange();
  EXPECT_EQ(control->Panel()->RefreshCount(), start + 2);
  control->EndChange();
  EXPECT_EQ(control->Panel()->RefreshCount(), start + 2);
  control->BeginChange();
  control->EndChange();  // nothing changed: no refresh
  EXPECT_EQ(control->Panel()->RefreshCount(), start + 2);
}

TEST(CrossDomTest, SvgFragmentsAreCutFromTheCurrentFile) {
  EnsureQtApplication();
  // The file is written under HOME and removed at the end of the test.
  const std::string path = std::string(getenv("HOME")) + "/icons.html";
  const std::string icon = "<svg id=\"icon\" viewBox=\"0 0 2 2\">\n<path d=\"M0,0 L2,2\"/>\n</svg>";
  const std::string other = "<svg id=\"other\"><rect width=\"1\" height=\"1\"/></svg>";
  std::ofstream(path, std::ios::binary)
      << "\xEF\xBB\xBF<html><body>" << icon << other << "</body></html>";
  auto control = MakeKVX<TCrossControl>();
  control->LoadHTMLFromFile(path, nullptr);
  EXPECT_EQ(control->getSVGFragment("icon"),
            "<svg id=\"icon\" viewBox=\"0 0 2 2\">\r\n<path d=\"M0,0 L2,2\"/>\r\n</svg>");
  EXPECT_EQ(control->getSVGFragment("other"), other);
  EXPECT_EQ(control->getSVGFragment("missing"), "");
  // Cutting needs a "<" before the id and a closing </svg>; without either, the result is empty.
  EXPECT_EQ(CutSVGFragment("id=\"x\"</svg>", "x"), "");  // no "<" before the id
  EXPECT_EQ(CutSVGFragment("<svg id=\"x\">", "x"), "");  // no end
  std::remove(path.c_str());
  // With the file deleted this call throws, so the control reads the file again on each call
  // instead of keeping a copy.
  EXPECT_THROW(control->getSVGFragment("icon"), EKVXException);
  EXPECT_EQ(Loaded("<p></p>")->getSVGFragment("icon"), "");  // no current file
}

TEST(CrossDomTest, OnlyLocalPagesLoad) {
  EnsureQtApplication();
  TLogCapture logs;
  auto control = MakeKVX<TCrossControl>();
  int loads = 0;
  control->LoadHTMLFromURL("data:text/html,%3Cp%20id%3D%22d%22%3Ehi%3C%2Fp%3E",
                           [&](TCrossProcParam* p) {
                             EXPECT_EQ(p, nullptr);
                             ++loads;
                           });
  EXPECT_EQ(control->getDocument()->getElementById("d")->getInnertText(), "hi");
  // The https page is refused: element d is no longer found, the callback is not called a second
  // time, and a single warning is logged.
  control->LoadHTMLFromURL("https://example.invalid/page.html", nullptr);
  EXPECT_EQ(control->getDocument()->getElementById("d"), nullptr);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(logs->FWarnings.size(), 1u);
}

}  // namespace
}  // namespace kvx::test
