/*
 * Tests line splitting of pipe output, the pipe reader built on it, the writer of the disconnect
 * marker, and how command lines are split and quoted. SplitInTwo feeds a text as two Append calls
 * and then Finish. The table test tries every cut point, so a result can never depend on where a
 * read boundary falls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KVXProcessSpawn.h"
#include "platform/KVXProgramExecutor.h"
#include "platform/KVXWinUtils.h"

namespace kvx {
namespace {

using TLines = std::vector<std::string>;

TLines SplitInTwo(const std::string& AText, size_t AAt, size_t AMaxLineBytes) {
  TLines lines;
  TKVXPipeLineSplitter splitter([&](const std::string& ALine) { lines.push_back(ALine); },
                                AMaxLineBytes);
  // A cut at 0 or at the text size makes one of the two Append calls empty, so empty reads are
  // also covered.
  splitter.Append(std::string_view(AText).substr(0, AAt));
  splitter.Append(std::string_view(AText).substr(AAt));
  // Finish delivers a trailing piece with no newline, such as "three" or "k".
  splitter.Finish();
  return lines;
}

// Every table text is cut at every byte once: the lines never depend on how the bytes came.
TEST(KVXPipeLineSplitterTest, LinesWhereverTheReadsCut) {
  // Cases: an invalid 0xFF byte becomes U+FFFD. A lone CR stays in the line. A newline at the very
  // end adds no empty line. With Max 8, "abcdefghij" splits into "abcdefgh" and "ij". When é would
  // start at byte 8, the line ends at 7 bytes and the character moves whole. A line of exactly
  // eight bytes ending in CRLF gives one line and no empty one.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string Text;
    size_t Max;
    TLines Lines;
  } cases[] = {
      {"one\r\ntwo\nthree", 100, {"one", "two", "three"}},
      {"\n\r\n\nend\n", 100, {"", "", "", "end"}},
      {"a\rb\r\r\n", 100, {"a\rb\r"}},  // only a CR before the LF ends a line with it
      {"caf\xC3\xA9 \xFF!\n", 100, {"caf\xC3\xA9 " + r + "!"}},
      {"", 100, {}},
      {"abcdefghij\nk", 8, {"abcdefgh", "ij", "k"}},
      {"abcdefg\xC3\xA9xyz", 8, {"abcdefg", "\xC3\xA9xyz"}},  // not cut inside a character
      {"abcdefgh\r\n", 8, {"abcdefgh"}},
  };
  for (const auto& c : cases)
    for (size_t at = 0; at <= c.Text.size(); ++at)
      EXPECT_EQ(SplitInTwo(c.Text, at, c.Max), c.Lines) << c.Text << " cut at " << at;
}

TEST(KVXPipeLineSplitterTest, ReadPipeLinesDeliversTheLastPieceAtTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The final piece "last" has no newline, so it can only come out when the reader sees end of
  // file after the write end is closed.
  const std::string text = std::string(300, 'x') + "\nlast";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  ::close(fds[1]);
  TLines lines;
  ReadPipeLines(fds[0], [&](const std::string& ALine) { lines.push_back(ALine); });
  ::close(fds[0]);
  EXPECT_EQ(lines, (TLines{std::string(300, 'x'), "last"}));
}

// The marker must arrive whole in a single read. Writing to a descriptor opened read-only fails,
// and that failure must raise EKVXOSError.
TEST(KVXPipeLineSplitterTest, TheDisconnectedLineIsWrittenWholeOrRaises) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  WriteVVMDisconnected(fds[1]);
  ::close(fds[1]);
  char buffer[64];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "\r\nVVM[DISCONNECTED]\r\n");

  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_THROW(WriteVVMDisconnected(readOnly), EKVXOSError);
  ::close(readOnly);
}

// The cases show the rules: quotes group text and may start mid-word, a doubled quote inside
// quotes is a literal quote, backslashes are literal, "" is an empty argument, and runs of spaces
// and tabs separate arguments. The second half quotes awkward arguments and checks they split back
// unchanged.
TEST(KVXProgramExecutorTest, CommandLinesSplitAsTheyWereQuoted) {
  const struct {
    std::string Line;
    TLines Arguments;
  } cases[] = {
      {"\"/opt/x y/setup.exe\" /VERYSILENT", {"/opt/x y/setup.exe", "/VERYSILENT"}},
      {"/LOG=\"/opt/x y/a.log\"", {"/LOG=/opt/x y/a.log"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"  a\t b  ", {"a", "b"}},
      {"\"\" C:\\dir\\x", {"", "C:\\dir\\x"}},
      {"ab\"c d\"e", {"abc de"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Arguments) << c.Line;

  const TLines arguments = {"plain", "two words", "q\"uote", "", "\"\"", "tab\there"};
  std::string line;
  for (const auto& a : arguments) line += QuoteCommandLineArgument(a) + " ";
  EXPECT_EQ(SplitCommandLine(line), arguments);
}

}  // namespace
}  // namespace kvx
