/*
 * Tests the line reader that turns raw input chunks into complete lines for a callback. Each case
 * feeds its chunks in turn to a fresh reader and compares the collected lines. A line without a
 * terminator is held until more input completes it or `Reset` throws it away.
 */
#include <gtest/gtest.h>

#include "foundation/os/KVXStandardInputReaderImpl.h"

namespace kvx {
namespace {

// Collects every line the reader delivers, in order.
class TLines : public TKVXInterfacedObject, public virtual IKVXLineReaderCallback {
 public:
  std::vector<std::string> Lines;
  void LineRead(const std::string& ALine) override { Lines.push_back(ALine); }
};

TEST(KVXLineReader, SplitsOnCrLfAndCrLfAndKeepsTheTail) {
  struct TCase {
    std::vector<std::string> Chunks;
    std::vector<std::string> Lines;
  } cases[] = {
      {{"a\nb\rc\r\n"}, {"a", "b", "c"}},
      {{"one\r\n\r\ntwo"}, {"one"}},
      {{"one\r\n\r\ntwo", "\n"}, {"one", "two"}},
      {{"par", "tial\r", "\nnext\n"}, {"partial", "next"}},
      {{"\n\n\r\r\n"}, {}},
      {{"tail only"}, {}},
  };
  // From the table: "\r", "\n" and "\r\n" each end a line, and empty lines are never delivered. An
  // unterminated tail is held, so "two" appears only after a later "\n". A "\r" at the end of one
  // chunk and the "\n" at the start of the next form a single terminator.
  for (const auto& c : cases) {
    auto reader = NewLineReader();
    auto lines = MakeKVX<TLines>();
    reader->Init(lines);
    for (const auto& chunk : c.Chunks) reader->ProcessRawInput(chunk);
    EXPECT_EQ(lines->Lines, c.Lines) << c.Chunks[0];
  }
}

TEST(KVXLineReader, ResetDropsTheTail) {
  auto reader = NewLineReader();
  auto lines = MakeKVX<TLines>();
  reader->Init(lines);
  reader->ProcessRawInput("half");
  // `Reset` discards the held "half", so the next line is "new" and not "halfnew".
  reader->Reset();
  reader->ProcessRawInput("new\n");
  EXPECT_EQ(lines->Lines, std::vector<std::string>{"new"});
}

}  // namespace
}  // namespace kvx
