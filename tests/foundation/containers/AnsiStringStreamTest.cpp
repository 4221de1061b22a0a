#include "foundation/containers/AnsiStringStream.h"

#include <gtest/gtest.h>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

TEST(TAnsiStringStream, WriteKeepsEveryByteAndTheTail) {
  TAnsiStringStream s("abcdef");
  EXPECT_EQ(s.Seek(2, TKVXSeekOrigin::soBeginning), 2);
  EXPECT_EQ(s.Write("X", 1), 1);
  EXPECT_EQ(s.DataString(), "abXdef");
  EXPECT_EQ(s.Position(), 3);
  s.Seek(5, TKVXSeekOrigin::soBeginning);
  s.WriteString("YZW");  // grows past the end
  EXPECT_EQ(s.DataString(), "abXdeYZW");
}

TEST(TAnsiStringStream, SeekReadAndSize) {
  TAnsiStringStream s("abcdef");
  EXPECT_EQ(s.Seek(2, TKVXSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.Seek(10, TKVXSeekOrigin::soBeginning), 6);
  EXPECT_EQ(s.Seek(-10, TKVXSeekOrigin::soCurrent), 0);
  EXPECT_EQ(s.ReadString(4), "abcd");
  EXPECT_EQ(s.ReadString(10), "ef");
  EXPECT_EQ(s.ReadString(1), "");
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_THROW(s.ReadBuffer(&c, 1), EKVXStreamReadError);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.DataString(), "abc");
}

}  // namespace
}  // namespace kvx
