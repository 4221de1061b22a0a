/*
 * Table-driven tests for the KVXStrUtils helpers: splitting on any of several delimiters,
 * initials, web address normalization, zero-terminated buffers, and UTF-8 to UTF-16 conversion and
 * sanitizing. Each table pairs an input with its expected output, and the loop reports the input
 * when a check fails.
 */
#include "foundation/text/KVXStrUtils.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(KVXStrUtils, SplitTable) {
  struct TCase {
    const char* Text;
    const char* Delims;
    TKVXStringList Split;
    TKVXStringList NonEmpty;
  };
  // SplitText keeps empty fields before, between and after delimiters, and gives one empty field
  // for empty text. SplitNonEmpty drops the empty fields. A delimiter given as a multibyte UTF-8
  // character splits as one unit, leaving no empty field between its bytes.
  const TCase cases[] = {
      {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
      {"", ",", {""}, {}},
      {"a;b,c", ",;", {"a", "b", "c"}, {"a", "b", "c"}},
      {",a,", ",", {"", "a", ""}, {"a"}},
      {"abc", ",", {"abc"}, {"abc"}},
      {"x\xC2\xA7y", "\xC2\xA7", {"x", "y"}, {"x", "y"}},  // a delimiter outside ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SplitText(c.Text, c.Delims), c.Split);
    EXPECT_EQ(SplitNonEmpty(c.Text, c.Delims), c.NonEmpty);
  }
  // Positions are one-based: ';' is the third character, and 0 means no delimiter occurs.
  EXPECT_EQ(FirstDelimiterPos(",;", "ab;c,d"), 3);
  EXPECT_EQ(FirstDelimiterPos(",", "abc"), 0);
  // The optional callback decides what each field adds to the list; here it drops "a" and doubles
  // the rest.
  auto upper = SplitText("a,b", ",", [](TKVXStringList& l, const std::string& s) {
    if (s != "a") l.push_back(s + s);
  });
  EXPECT_EQ(upper, (TKVXStringList{"bb"}));
}

TEST(KVXStrUtils, InitialsAndTextTable) {
  // Initials take the whole first UTF-8 character of each word, and spaces, hyphens and dots all
  // separate words. Text of only spaces gives no initials.
  const std::pair<const char*, const char*> initials[] = {
      {"alpha-beta gamma", "abg"},
      {"  ", ""},
      {"a.b", "ab"},
      {"\xC3\xA9mile zola", "\xC3\xA9z"},
      {"\xF0\x9F\x98\x80x y", "\xF0\x9F\x98\x80y"},
  };
  for (const auto& [text, expected] : initials) EXPECT_EQ(GetInitials(text), expected) << text;
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\n"), "ab");
  // Each non-ASCII code point becomes a single '?', whatever its UTF-8 length.
  EXPECT_EQ(UnicodeToAscii("caf\xC3\xA9 \xF0\x9F\x98\x80"), "caf? ?");
  // A dot counts only when the text has no space at all.
  EXPECT_FALSE(ContainsDotWithoutSpace("a b.c"));
  EXPECT_TRUE(ContainsDotWithoutSpace("b.c"));
}

TEST(KVXStrUtils, NormalizeWebAddressTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"A.b", "http://a.b"},
      {"a.b/\xC3\xA9", "http://a.b/%C3%A9"},
      {"HTTPS://x.y", "hTTPS://x.y"},
      {"http://x.y/?q=1&r=2", "http://x.y/?q=1&r=2"},
      {"x.y/a+b#c'd<e>f%\"", "http://x.y/a%2Bb%23c%27d%3Ce%3Ef%25%22"},
      {"a.b/x y", ""},
      {"hello world.x", ""},
      {"hello", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(NormalizeWebAddress(text), expected) << text;
}

TEST(KVXStrUtils, ZeroTerminatedBuffers) {
  // AnsiStrNewCopy returns an owning pointer to a zero-terminated copy; a null pointer reads as
  // length 0 and as an empty string.
  auto copy = AnsiStrNewCopy("abc");
  EXPECT_STREQ(copy.get(), "abc");
  EXPECT_EQ(PAnsiCharLength(copy.get()), 3);
  EXPECT_EQ(PAnsiCharLength(nullptr), 0);
  EXPECT_EQ(PAnsiCharToAnsiString(nullptr), "");
  char dest[4] = {'x', 'x', 'x', 'x'};
  // AnsiStrCopyTo writes a terminator, so the leftover 'x' bytes after it are never read back.
  AnsiStrCopyTo("ab", dest);
  EXPECT_EQ(PAnsiCharToAnsiString(dest), "ab");
}

TEST(KVXStrUtils, Utf8ToUtf16BothOrders) {
  const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e acute, U+1F600
  // True writes each UTF-16 unit low byte first and false writes it high byte first; U+1F600
  // becomes a surrogate pair.
  EXPECT_EQ(Utf8ToUtf16(text, true), std::string("A\0\xE9\0\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(Utf8ToUtf16(text, false), std::string("\0A\0\xE9\xD8\x3D\xDE\x00", 8));
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text, true), true), text);
  // A malformed byte becomes one U+FFFD instead of being dropped.
  EXPECT_EQ(Utf8ToUtf16("\xFF", true), std::string("\xFD\xFF", 2));  // malformed: U+FFFD
}

// Valid sequences are kept, including an existing U+FFFD. Overlong forms, surrogates and values
// above U+10FFFF each become one U+FFFD. A lead byte that lacks its continuation is replaced and
// the byte after it kept. Each lone continuation byte gets its own replacement.
TEST(KVXStrUtils, Utf8SanitizedTable) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string In, Out;
  } cases[] = {
      {"A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD", "A\xC3\xA9\xF0\x9F\x98\x80" + r},  // valid
      {"a\xFF"
       "b",
       "a" + r + "b"},          // a byte that starts nothing
      {"\xC3", r},              // cut short at the end
      {"\xC3(", r + "("},       // a lead without its continuation
      {"\xC0\x80", r},          // overlong NUL
      {"\xED\xA0\x80", r},      // a surrogate
      {"\xF4\x90\x80\x80", r},  // above U+10FFFF
      {"\x80\x80", r + r},      // lone continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Sanitized(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace kvx
