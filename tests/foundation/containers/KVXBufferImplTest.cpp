#include "foundation/containers/KVXBufferImpl.h"

#include <gtest/gtest.h>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

TKVXSharedBytes Seq(int n, uint8_t first = 1) {
  TKVXBytes b;
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(first + i));
  return MakeSharedBytes(std::move(b));
}

TEST(KVXBuffer, ViewToTheEndIsSettledOnce) {
  auto factory = NewBufferFactory();
  auto source = Seq(10);
  auto view = factory->CreateBufferFromTKVXBytes(source, 1, -1);
  EXPECT_EQ(view->GetLength(), 9);
  (*source)[1] = 0xAA;  // changes of the contents are seen
  source = Seq(3);      // the caller replaces its array: the view keeps the old one
  EXPECT_EQ(view->GetLength(), 9);
  TKVXBytes out;
  view->CopyTo(out, 0);
  EXPECT_EQ(out, (TKVXBytes{0xAA, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(KVXBuffer, CopyToTable) {
  struct TCase {
    const char* Name;
    std::vector<int> Parts;  // lengths of the composite's parts; one part: a plain view
    size_t DestSize;
    int32_t Index;
    TKVXBytes Expected;
  };
  const TCase cases[] = {
      {"view grows the destination", {5}, 4, 2, {0, 0, 1, 2, 3, 4, 5}},
      {"view inside a longer destination", {2}, 6, 1, {0, 1, 2, 0, 0, 0}},
      {"empty view copies nothing", {0}, 2, 1, {0, 0}},
      {"composite in part order", {3, 0, 4}, 0, 0, {1, 2, 3, 21, 22, 23, 24}},
      {"composite at an index", {1, 2}, 1, 2, {0, 0, 1, 11, 12}},
  };
  auto factory = NewBufferFactory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVXBytes dest(c.DestSize, 0);
    if (c.Parts.size() == 1) {
      factory->CreateBufferFromTKVXBytes(Seq(c.Parts[0] + 2), 0, c.Parts[0])->CopyTo(dest, c.Index);
    } else {
      auto composite = factory->CreateCompositeBuffer();
      for (size_t i = 0; i < c.Parts.size(); ++i)
        composite->Append(
            factory->CreateBufferFromTKVXBytes(Seq(8, uint8_t(1 + 10 * i)), 0, c.Parts[i]));
      composite->CopyTo(dest, c.Index);
    }
    EXPECT_EQ(dest, c.Expected);
  }
}

TEST(KVXBuffer, FlushAndAssertions) {
  auto factory = NewBufferFactory();
  auto composite = factory->CreateCompositeBuffer();
  composite->Append(factory->CreateBufferFromTKVXBytes(Seq(3), 0, -1));
  EXPECT_EQ(composite->GetLength(), 3);
  composite->Flush();
  EXPECT_EQ(composite->GetLength(), 0);

  test::TLogCapture capture;
  TKVXBytes dest;
  EXPECT_THROW(composite->CopyTo(dest, -1), EAbort);
  EXPECT_THROW(factory->CreateBufferFromTKVXBytes(Seq(3), 2, 1)->GetLength(), EAbort);
  EXPECT_THROW(factory->CreateBufferFromTKVXBytes(Seq(3), 0, 5)->CopyTo(dest, 0), EAbort);
  EXPECT_THROW(factory->CreateBufferFromTKVXBytes(Seq(3), 0, 1)->CopyTo(dest, -2), EAbort);
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("CompositeBuffer Index"), std::string::npos);
  EXPECT_NE(lines[1].find("Buffer diffPos"), std::string::npos);
  EXPECT_NE(lines[2].find("Buffer endPos"), std::string::npos);
  EXPECT_NE(lines[3].find("Buffer Index"), std::string::npos);
}

}  // namespace
}  // namespace kvx
