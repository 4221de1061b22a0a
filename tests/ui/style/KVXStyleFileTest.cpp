// The style text: what it reads, what it refuses, and that writing it back reads the same.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXStyleFile.h"
#include "ui/style/KVXStylesHelper.h"

namespace kvx::test {
namespace {

TEST(StyleFileTest, ReadsNestedObjectsWithEveryValueKind) {
  // The text opens with a UTF-8 byte order mark and a comment line, and mixes CRLF and LF line
  // ends. A doubled quote inside a string reads as one quote.
  const TKVXStyleDocument doc = ParseStyleText(
      "\xEF\xBB\xBF// a comment\n"
      "object layout\r\n"
      "  StyleName = 'it''s'\n"
      "  object rectangle\n"
      "    Fill.Color = xff2f374b\n"
      "    Width = -12.5\n"
      "    Align = Client\n"
      "    Data.Data = 'M0,0 L8,8 Z'\n"
      "  end\n"
      "end\n");
  ASSERT_EQ(doc.Objects.size(), 1u);
  const TKVXStyleObjectDef& root = doc.Objects[0];
  EXPECT_EQ(root.StyleName(), "it's");
  ASSERT_EQ(root.Children.size(), 1u);
  const TKVXStyleObjectDef& rect = root.Children[0];
  EXPECT_EQ(rect.Kind, "rectangle");
  // A lower-case colour token is accepted and read as 0xFF2F374B.
  EXPECT_EQ(rect.Find("Fill.Color")->Color, 0xFF2F374Bu);
  EXPECT_EQ(rect.Find("Width")->Number, -12.5);
  // A bare identifier is kept as text.
  EXPECT_EQ(rect.Find("Align")->Text, "Client");
  EXPECT_EQ(rect.Find("Data.Data")->Text, "M0,0 L8,8 Z");
  EXPECT_EQ(rect.Find("Missing"), nullptr);

  // The round trip must hold both ways: written text parses back to an equal document, and writing
  // that document again gives the same text.
  const std::string written = StyleTextOf(doc);
  EXPECT_EQ(ParseStyleText(written), doc);
  EXPECT_EQ(StyleTextOf(ParseStyleText(written)), written);
}

TEST(StyleFileTest, DamagedTextRaisesWithLineAndNoPayload) {
  struct TCase {
    const char* Text;
    const char* Line;
  };
  const TCase cases[] = {
      {"object layout\n  Width = 12px\nend\n", "line 2"},
      {"object layout\n  Color = xFF12345\nend\n", "line 2"},
      {"object layout\n  Name = 'open\nend\n", "line 2"},
      {"object layout\n  Name = 'a' trailing\nend\n", "line 2"},
      {"object layout\n", "line 1"},
      {"end\n", "line 1"},
      {"Width = 1\n", "line 1"},
      {"object 9lives\nend\n", "line 1"},
      {"object layout\n  .Width = 1\nend\n", "line 2"},
      {"object layout\n  secretvalue\nend\n", "line 2"},
      {"object layout\n  object= 1\nend\n", "line 2"},  // would write back as an object
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ParseStyleText(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const EKVXStyleFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Line), std::string::npos) << e.what();
      // The message must not echo the content of the offending line.
      EXPECT_EQ(std::string(e.what()).find("secretvalue"), std::string::npos) << e.what();
    }
  }
  std::string deep;
  // Builds KStyleMaxDepth + 1 nested object lines.
  for (int i = 0; i <= KStyleMaxDepth; ++i) deep += "object layout\n";
  EXPECT_THROW(ParseStyleText(deep), EKVXStyleFileError);
}

// Theme tools replace colour tokens and template fields in this text line by line: every value
// stays on its line and colours keep the xAARRGGBB form they search for.
TEST(StyleFileTest, BuiltInStyleHoldsEveryNamedResource) {
  // Reads the built-in style file whole.
  std::ifstream in(BuiltInStyleFile());
  std::stringstream text;
  text << in.rdbuf();
  const TKVXPtr<TKVXStyleBook> style = TKVXStyleBook::FromText(text.str(), "built-in");
  std::vector<std::string> brushes = {"link_textbrush", "link_linkbrush", KPaletteWindowBrush,
                                      KPaletteTextBrush, KPaletteBaseBrush};
  brushes.insert(brushes.end(), OnlineStatusBrushes.begin(), OnlineStatusBrushes.end());
  brushes.insert(brushes.end(), MeetingStateBrushes.begin(), MeetingStateBrushes.end());
  brushes.insert(brushes.end(), MeetingAvailabilityBgBrushes.begin(),
                 MeetingAvailabilityBgBrushes.end());
  brushes.insert(brushes.end(), MeetingAvailabilityFgBrushes.begin(),
                 MeetingAvailabilityFgBrushes.end());
  // Each listed brush, path, template and native sheet has to be present in the built-in style.
  for (const std::string& name : brushes) EXPECT_TRUE(style->BrushColor(name)) << name;
  for (const char* name : MeetingStatePathStyles) EXPECT_TRUE(style->PathData(name)) << name;
  for (const char* name :
       {"buttonstyle", "labelstyle", "validate_buttonstyle_enabled",
        "validate_buttonstyle_disabled", "listboxitemstyle", "listboxitemstyle_over"})
    EXPECT_NE(style->Template(name), nullptr) << name;
  for (const char* name : {"editstyle", "memostyle", "comboboxstyle", "scrollbarstyle"})
    EXPECT_FALSE(style->NativeStyleSheet(name).empty()) << name;
}

}  // namespace
}  // namespace kvx::test
