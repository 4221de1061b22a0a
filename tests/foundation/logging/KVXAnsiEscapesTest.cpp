/*
 * Tests TAnsiEscapes, a builder that wraps text in one SGR escape, with its attributes joined by
 * semicolons in call order, followed by a reset. Unary plus, the string conversion and ToString
 * all yield the finished text. RemoveAnsiEscapes strips only complete numeric sequences and leaves
 * malformed ones as they are; a final test calls it from four threads at once.
 */
#include "foundation/logging/KVXAnsiEscapes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kvx {
namespace {

TEST(TAnsiEscapes, AttributesJoinedBySemicolons) {
  EXPECT_EQ(+TAnsiEscapes("t"), "\x1B[mt\x1B[0m");
  EXPECT_EQ(+TAnsiEscapes("t").FG(15), "\x1B[38;5;15mt\x1B[0m");
  // BG(9) renders as 48;5;9 and FG(15) as 38;5;15, followed by BOLD as 1 and BLINK as 5.
  EXPECT_EQ(std::string(TAnsiEscapes("t").BG(9).FG(15).BOLD().BLINK()),
            "\x1B[48;5;9;38;5;15;1;5mt\x1B[0m");
  EXPECT_EQ(TAnsiEscapes("t").FAINT().STRIKE().ToString(), "\x1B[2;9mt\x1B[0m");
}

TEST(TAnsiEscapes, RemoveEscapes) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"\x1B[1mbold\x1B[0m", "bold"},
      {"a\x1B[48;5;9;38;5;15;1;5mb\x1B[0mc", "abc"},
      {"\x1B[m", "\x1B[m"},      // no number: not one of ours
      {"\x1B[1;m", "\x1B[1;m"},  // dangling separator
      {"\x1B[12", "\x1B[12"},    // unterminated
      {"x\x1B", "x\x1B"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveAnsiEscapes(c.in), c.out) << c.in;
}

TEST(TAnsiEscapes, RemoveFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Four threads make 2000 calls each, and any result other than "v" is counted.
      for (int i = 0; i < 2000; ++i)
        if (RemoveAnsiEscapes(+TAnsiEscapes("v").BOLD()) != "v") ++bad;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kvx
