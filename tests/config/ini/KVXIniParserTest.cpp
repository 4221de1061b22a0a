#include "config/ini/KVXIniParser.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"

namespace kvx {
namespace {

using namespace std::literals;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

TKVXPtr<TKVXIniParser> Parse(std::string_view AText) {
  auto p = MakeKVX<TKVXIniParser>();
  p->LoadFromBytes(AText);
  return p;
}

struct TRoundTripCase {
  std::string Value;
  std::string Written;   // the value as the save writes it
  std::string ReadBack;  // what a load of that gives
};

TEST(KVXIniParser, ValuesSurviveSaveAndLoad) {
  const TRoundTripCase cases[] = {
      {"plain", "plain", "plain"},
      {"a;b", "\"a;b\"", "a;b"},
      {"x=y", "\"x=y\"", "x=y"},
      {"it's", "\"it's\"", "it's"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
      {"\"", "\"\"\"\"", "\""},
      {"two\r\nlines", "\"two\r\nlines\"", "two\r\nlines"},
      {"lf\nonly", "\"lf\nonly\"", "lf\r\nonly"},
      {"bare\rcr", "\"bare\rcr\"", "bare\r\ncr"},
      {"quote\"\r\nnext", "\"quote\"\"\r\nnext\"", "quote\"\r\nnext"},
      {" lead", "\" lead\"", " lead"},
      {"trail\t", "\"trail\t\"", "trail\t"},
      {"in ner", "in ner", "in ner"},
      // Control characters travel as escapes inside quotes; backslashes elsewhere stay as they are.
      {"esc\x1B[1m", "\"esc\\x{1B}[1m\"", "esc\x1B[1m"},
      {"\x01", "\"\\x{01}\"", "\x01"},
      {"nul\0in"s, "\"nul\\x{00}in\"", "nul\0in"s},
      {"C:\\x{1B}", "C:\\x{1B}", "C:\\x{1B}"},
      {"a;C:\\x{1b}\\d", "\"a;C:\\x{5C}x{1b}\\d\"", "a;C:\\x{1b}\\d"},
      {"C:\\O'Brien\\x64", "\"C:\\O'Brien\\x64\"", "C:\\O'Brien\\x64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    auto p = MakeKVX<TKVXIniParser>();
    p->GetKey("S", "K")->Value = c.Value;
    p->GetKey("S", "After")->Value = "1";
    const std::string text = p->SaveToText();
    EXPECT_EQ(text, "\r\n[S]\r\nK = " + c.Written + "\r\nAfter = 1\r\n");
    auto q = Parse(text);
    EXPECT_EQ(q->GetKey("S", "K")->Value, c.ReadBack);
    EXPECT_EQ(q->GetKey("S", "After")->Value, "1");
    EXPECT_EQ(q->GetContentIssue(), "");
  }
}

TEST(KVXIniParser, ReadsHandWrittenLines) {
  auto p = Parse(
      "[S]\n"
      "Unquoted = a;b\n"
      "Single = 'it''s'   ; note\n"
      "Double=\"first\n"
      "second\" ; tail\n"
      "Bare\n"
      "Empty =\n"
      "  Spaced   =   v  \n");
  auto* k = p->GetKey("S", "Unquoted");
  EXPECT_EQ(k->Value, "a");
  EXPECT_EQ(k->Comment, "b");
  k = p->GetKey("S", "Single");
  EXPECT_EQ(k->Value, "it's");
  EXPECT_EQ(k->Comment, "note");
  k = p->GetKey("S", "Double");
  EXPECT_EQ(k->Value, "first\r\nsecond");
  EXPECT_EQ(k->Comment, "tail");
  EXPECT_TRUE(p->KeyExists("S", "Bare"));
  EXPECT_EQ(p->GetKey("S", "Bare")->Value, "");
  EXPECT_EQ(p->GetKey("S", "spaced")->Value, "v");
  // Keys without value are not written.
  EXPECT_EQ(p->SaveToText(),
            "\r\n[S]\r\nUnquoted = a ; b\r\nSingle = \"it's\" ; note\r\n"
            "Double = \"first\r\nsecond\" ; tail\r\nSpaced = v\r\n");
}

TEST(KVXIniParser, KeepsCommentsAndNormalizesLayout) {
  auto p = Parse(
      "; top comment\r\n"
      "Top = 1\r\n"
      "\r\n"
      "\r\n"
      "[A] ; header note\r\n"
      "; inside\r\n"
      "\r\n"
      "X=1\r\n"
      "\r\n"
      "\r\n"
      "[Only blanks]\r\n"
      "\r\n"
      "[Only empty keys]\r\n"
      "NoValue\r\n");
  EXPECT_EQ(p->SaveToText(),
            "; top comment\r\nTop = 1\r\n"
            "\r\n[A] ; header note\r\n; inside\r\n\r\nX = 1\r\n");
  // Nothing in the unnamed section: the first header still gets its empty line.
  EXPECT_EQ(Parse("[B]\nY=2\n")->SaveToText(), "\r\n[B]\r\nY = 2\r\n");
}

TEST(KVXIniParser, MergesSectionsByCaseAndSeparator) {
  auto p = Parse(
      "[Server.Main] ; first\n"
      "Address = a\n"
      "[server\\MAIN] ; second\n"
      "Login = l\n");
  EXPECT_TRUE(p->SectionExists("SERVER\\main"));
  EXPECT_EQ(p->GetKey("Server\\Main", "Login")->Value, "l");
  EXPECT_EQ(p->SaveToText(), "\r\n[Server.Main] ; first\r\nAddress = a\r\nLogin = l\r\n");
}

TEST(KVXIniParser, DuplicateKeysLastWinsDeleteRemovesAll) {
  auto p = Parse("[S]\nK = 1\nk = 2\nOther = x\n");
  EXPECT_EQ(p->GetKey(" S ", "K")->Value, "2");
  p->DeleteKey("s", "K");
  EXPECT_FALSE(p->KeyExists("S", "K"));
  EXPECT_TRUE(p->KeyExists("S", "Other"));
  // A missing key is created at the end of its section, a missing section at the end.
  p->GetKey("S", "New")->Value = "n";
  p->GetKey("T", "Z")->Value = "z";
  EXPECT_EQ(p->SaveToText(), "\r\n[S]\r\nOther = x\r\nNew = n\r\n\r\n[T]\r\nZ = z\r\n");
}

TEST(KVXIniParser, SubSections) {
  auto p = Parse("[Server]\n[Server.1]\n[Serverx]\n[server\\B]\n[Server.]\n[Other.1]\n");
  std::vector<std::string> names;
  for (auto* s : p->GetSubSections("Server")) names.push_back(s->Section);
  EXPECT_EQ(names, (std::vector<std::string>{"Server.1", "server\\B", "Server."}));
}

TEST(KVXIniParser, ByteOrderMarksAndUtf16) {
  const std::string plain = "[S]\r\nK = caf\xC3\xA9\r\n";
  auto utf16 = [&](bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    const char16_t text[] = u"[S]\r\nK = caf\u00e9 \U0001F600\r\n";
    for (size_t i = 0; text[i]; ++i) {
      const char lo = char(text[i] & 0xFF), hi = char(text[i] >> 8);
      out += le ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
  EXPECT_EQ(Parse("\xEF\xBB\xBF" + plain)->GetKey("S", "K")->Value, "caf\xC3\xA9");
  EXPECT_EQ(Parse(utf16(true))->GetKey("S", "K")->Value, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(Parse(utf16(false))->GetKey("S", "K")->Value, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // A mark that starts a later line (files joined together) is dropped too, so the key survives
  // a save and a load.
  auto joined = Parse("[S]\n\xEF\xBB\xBFK=1\n");
  EXPECT_EQ(joined->GetKey("S", "K")->Value, "1");
  EXPECT_EQ(Parse(joined->SaveToText())->GetKey("S", "K")->Value, "1");
  // A byte that is no UTF-8 is read as Latin-1 (older files in an 8-bit code page).
  EXPECT_EQ(Parse("[S]\nK = caf\xE9\n")->GetKey("S", "K")->Value, "caf\xC3\xA9");

  // Written as UTF-8 without byte-order mark, CR LF.
  TTempDir dir;
  auto p = Parse(utf16(true));
  p->SaveToFile(dir.File("out.ini"));
  EXPECT_EQ(ReadFile(dir.File("out.ini")), "\r\n[S]\r\nK = caf\xC3\xA9 \xF0\x9F\x98\x80\r\n");
}

TEST(KVXIniParser, ContentIssues) {
  EXPECT_EQ(Parse("[S]\nK=v\n")->GetContentIssue(), "");
  EXPECT_NE(Parse("[S]\nK=\"open\nrest\n")->GetContentIssue(), "");
  EXPECT_NE(Parse("[S]\nK=v\0w\n"sv)->GetContentIssue(), "");
  EXPECT_NE(Parse("\xFF\xFE[\0S\0]"sv)->GetContentIssue(), "");  // odd UTF-16 length
}

// A damaged text loses at most the broken value; the first damage is named with its line.
TEST(KVXIniParser, DamagedTextKeepsWhatParses) {
  struct TValue {
    const char* Section;
    const char* Key;
    std::string Value;
  };
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Issue;
    std::vector<TValue> Values;
  };
  const std::string utf16Odd = [] {
    std::string out = "\xFF\xFE";
    for (char c : "[W]\r\nWidth = 1\r\n"s) out += std::string{c, '\0'};
    return out + "x";
  }();
  const TCase cases[] = {
      {"unclosed at the end",
       "Language = 2\r\n[W]\r\nWidth = 1\r\nFont = \"Half\r\n",
       "line 4",
       {{"", "Language", "2"}, {"W", "Width", "1"}, {"W", "Font", "\"Half"}}},
      {"unclosed in the middle",
       "[A]\r\nV = \"Cam\r\nM = \"Mic\" ; c\r\n[W]\r\nWidth = 1\r\n",
       "line 2",
       {{"A", "V", "\"Cam"}, {"A", "M", "Mic"}, {"W", "Width", "1"}}},
      {"NUL tail", "[W]\r\nWidth = 1\r\n\0\0\0\0"s, "line 3", {{"W", "Width", "1"}}},
      {"NUL in a value",
       "[W]\r\nFont = a\0b\r\nWidth = 1\r\n"s,
       "line 2",
       {{"W", "Font", "a\0b"s}, {"W", "Width", "1"}}},
      {"Ctrl-Z", "[W]\r\nWidth = 1\r\n\x1A", "line 3", {{"W", "Width", "1"}}},
      {"ESC",
       "[A]\r\nV = Cam\x1B[1m\r\nW = 2\r\n",
       "line 2",
       {{"A", "V", "Cam\x1B[1m"}, {"A", "W", "2"}}},
      {"odd UTF-16 length", utf16Odd, "line 3", {{"W", "Width", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto p = Parse(c.Text);
    EXPECT_NE(p->GetContentIssue().find(c.Issue), std::string::npos) << p->GetContentIssue();
    auto q = Parse(p->SaveToText());
    EXPECT_EQ(q->GetContentIssue(), "");
    for (const auto& v : c.Values) {
      EXPECT_EQ(p->GetKey(v.Section, v.Key)->Value, v.Value) << v.Key;
      EXPECT_EQ(q->GetKey(v.Section, v.Key)->Value, v.Value) << v.Key << " after a save";
    }
  }
}

// Names and comments cannot carry escapes: a control character in a name can only come from a
// damaged file, so such a key or section is not written; in a comment it becomes '?'.
TEST(KVXIniParser, WritesOnlyWhatReadsBack) {
  auto p = Parse(
      "[S]\r\nBad\x01Name = 1\r\nGood = 2 ; no\x1Bte\r\n[T\x02U]\r\nX = 3\r\n"
      "[x=\"y]\r\nK = \"a;b\"\r\n");
  p->GetKey("S", "[k")->Value = "a\nb]";
  auto q = Parse(p->SaveToText());
  EXPECT_EQ(q->GetContentIssue(), "");
  EXPECT_FALSE(q->KeyExists("S", "Bad\x01Name"));
  EXPECT_EQ(q->GetKey("S", "Good")->Comment, "no?te");
  EXPECT_FALSE(q->SectionExists("T\x02U"));
  // A quote in a section name opens no value that would swallow the lines after it.
  EXPECT_EQ(q->GetKey("x=\"y", "K")->Value, "a;b");
  // A line that starts with '[' never goes on over the next line, so its line ends are escaped.
  EXPECT_EQ(q->GetKey("S", "[k")->Value, "a\nb]");
}

TEST(KVXIniParser, FileErrors) {
  TTempDir dir;
  auto p = Parse("[S]\nK=1\n");
  EXPECT_THROW(p->LoadFromFile(dir.File("missing.ini")), EKVXIniFileNotFound);
  EXPECT_FALSE(p->SectionExists("S"));
  EXPECT_TRUE(p->SectionExists(""));
  EXPECT_THROW(p->LoadFromFile(dir.File("no/such/dir/x.ini")), EKVXIniFileNotFound);
  EXPECT_THROW(p->SaveToFile(dir.File("no/such/dir/x.ini")), EKVXIniFileError);

  // A save replaces the file whole and leaves no temporary behind.
  WriteFile(dir.File("x.ini"), "old");
  p->GetKey("S", "K")->Value = "v";
  p->SaveToFile(dir.File("x.ini"));
  EXPECT_EQ(ReadFile(dir.File("x.ini")), "\r\n[S]\r\nK = v\r\n");
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.File(""))) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(KVXIniParser, TypedViews) {
  IKVXIniParser::TItemKey k("K", "", "true");
  EXPECT_TRUE(k.AsBoolean());
  k.Value = "True";
  EXPECT_FALSE(k.AsBoolean());
  for (auto [text, value] : std::vector<std::pair<std::string, int32_t>>{
           {"42", 42}, {"-7", -7}, {"+3", 3}, {"x", 0}, {"", 0}, {"2147483648", 0}, {" 1", 0}}) {
    k.Value = text;
    EXPECT_EQ(k.AsInteger(), value) << text;
  }
  k.SetAsFloat(1.5);
  EXPECT_DOUBLE_EQ(k.AsFloat(), 1.5);
  k.Value = "1.5x";
  EXPECT_EQ(k.AsFloat(), 0);
}

}  // namespace
}  // namespace kvx
