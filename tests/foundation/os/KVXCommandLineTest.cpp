/*
 * Tests how a command line is split into tokens and how a command map dispatches to registered
 * executors. The first test checks `SplitCommandLine` against a table of lines and expected
 * tokens. The second registers methods of a reference-counted object under names that differ only
 * in case. It then drives an interpreter built on that map and checks both the results and the
 * captured log.
 */
#include "foundation/os/KVXCommandLineImpl.h"

#include <gtest/gtest.h>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

TEST(KVXCommandLine, SplitsTokensLikeADelimitedList) {
  struct TCase {
    std::string Line;
    TKVXCommandTokens Tokens;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"join 1234", {"join", "1234"}},
      {"  chat  \"hello world\"  x", {"chat", "hello world", "x"}},
      {"say \"a \"\"quoted\"\" word\"", {"say", "a \"quoted\" word"}},
      {"a\"b\" c", {"a\"b\"", "c"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"x \"\" y", {"x", "y"}},
      {"open \"unterminated tail", {"open", "unterminated tail"}},
  };
  // The table's quoting rules: a doubled quote inside quotes yields one literal quote, a quote in
  // the middle of a bare word stays literal ("a\"b\""), a closing quote ends the token so
  // "\"ab\"cd" gives "ab" and "cd", an empty quoted pair yields no token, and an unterminated
  // quote runs to the end of the line.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Tokens) << c.Line;
}

// Records the tokens of its last `Run` call and answers with their count, so three tokens give "ok
// 3".
class TEcho : public TKVXInterfacedObject {
 public:
  TKVXCommandTokens Last;
  void Run(const TKVXCommandTokens& ATokens, std::string& AResult) {
    Last = ATokens;
    AResult = "ok " + std::to_string(ATokens.size());
  }
  void Other(const TKVXCommandTokens&, std::string&) {}
};

TEST(KVXCommandLine, CommandNamesIgnoreCaseAndTheFirstRegistrationWins) {
  testing::TLogCapture capture;
  auto echo = MakeKVX<TEcho>();
  auto map = NewCommandLineMap();
  map->AddExecutor("Join", NewMethodCommandLineExecutor(echo.get(), &TEcho::Run));
  map->AddExecutor("JOIN", NewMethodCommandLineExecutor(echo.get(), &TEcho::Other));
  // Names are stored lowercased, and the later "JOIN" registration is dropped, so the list holds a
  // single entry and `Other` is never reached.
  EXPECT_EQ(map->GetCommandList(), std::vector<std::string>{"join"});
  // One reference belongs to `echo` and one to the executor for `Run`.
  EXPECT_EQ(echo->RefCount(), 2);  // the executor holds its object
  auto interpreter = NewCommandLineInterpreter(map);
  std::string result;
  interpreter->Interpret("JOIN 123456 \"my name\"", result);
  EXPECT_EQ(result, "ok 3");
  // The command word is passed on as typed, in upper case, as the first token.
  EXPECT_EQ(echo->Last, (TKVXCommandTokens{"JOIN", "123456", "my name"}));
  interpreter->Interpret("   ", result);
  EXPECT_EQ(result, "");
  EXPECT_THROW(interpreter->Interpret("nosuch secret", result), EKVXUnknownCommandException);
  EXPECT_TRUE(capture.Log->Contains("I Command line: JOIN"));
  EXPECT_TRUE(capture.Log->Contains("I Command result: ok 3"));
  // Only the command word and the result are logged; the numeric argument and the unknown
  // command's argument must appear in no captured line.
  for (const auto& l : capture.Log->Lines()) {
    EXPECT_EQ(l.find("123456"), std::string::npos) << l;  // arguments never reach the log
    EXPECT_EQ(l.find("secret"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace kvx
