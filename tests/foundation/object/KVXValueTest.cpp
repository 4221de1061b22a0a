/*
 * Checks a tagged value type. An empty value reads as false, zero or empty text. Each native type
 * takes a set kind. Integer kinds convert to each other only when the number fits, integers also
 * read as double, and every other read across kinds raises EKVXInvalidCast. ToString prints every
 * kind.
 */
#include "foundation/object/KVXValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

TEST(KVXValue, EmptyReadsAsFalseZeroAndEmptyText) {
  const TValue empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.AsBoolean());
  EXPECT_EQ(empty.AsInteger(), 0);
  EXPECT_EQ(empty.AsInt64(), 0);
  EXPECT_EQ(empty.AsUInt64(), 0u);
  EXPECT_EQ(empty.AsDouble(), 0.0);
  EXPECT_EQ(empty.AsString(), "");
  EXPECT_EQ(empty.ToString(), "");
  // An empty text is a value.
  EXPECT_FALSE(TValue("").IsEmpty());
}

TEST(KVXValue, NativeTypesTakeTheirKinds) {
  // Narrow integers widen to vkInt32, while a uint32 above the int32 range, such as 4000000000,
  // takes vkInt64 so that it keeps its value.
  EXPECT_EQ(TValue(int16_t(-3)).Kind(), TValueKind::vkInt32);
  EXPECT_EQ(TValue(uint16_t(3)).Kind(), TValueKind::vkInt32);
  EXPECT_EQ(TValue(uint32_t(4000000000u)).Kind(), TValueKind::vkInt64);
  EXPECT_EQ(TValue(uint32_t(4000000000u)).AsInt64(), 4000000000);
  EXPECT_EQ(TValue(int64_t(1)).Kind(), TValueKind::vkInt64);
  EXPECT_EQ(TValue(1ULL).Kind(), TValueKind::vkUInt64);
  EXPECT_EQ(TValue(1LL).Kind(), TValueKind::vkInt64);
  EXPECT_EQ(TValue(true).Kind(), TValueKind::vkBoolean);
  EXPECT_EQ(TValue(0.5).Kind(), TValueKind::vkDouble);
  EXPECT_EQ(TValue("t").Kind(), TValueKind::vkText);
  // Equality compares kind as well as content: two text forms with equal content match, but an
  // int32 1 differs from an int64 1.
  EXPECT_EQ(TValue(std::string_view("t")), TValue(std::string("t")));
  EXPECT_NE(TValue(int32_t(1)), TValue(int64_t(1)));
}

TEST(KVXValue, IntegerKindsConvertWhenTheNumberFitsOtherKindsDoNot) {
  // big is 2^40, beyond int32; negative cannot be read as unsigned; huge is 2^64-1, beyond the
  // int64 maximum.
  const TValue big(int64_t(1) << 40), negative(-1), huge(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(TValue(int64_t(7)).AsInteger(), 7);
  // A uint64 of 7 fits in int32, so the conversion succeeds.
  EXPECT_EQ(TValue(uint64_t(7)).AsInteger(), 7);
  EXPECT_THROW(big.AsInteger(), EKVXInvalidCast);
  EXPECT_EQ(big.AsInt64(), int64_t(1) << 40);
  EXPECT_EQ(negative.AsInt64(), -1);
  EXPECT_THROW(negative.AsUInt64(), EKVXInvalidCast);
  EXPECT_THROW(huge.AsInt64(), EKVXInvalidCast);
  EXPECT_EQ(huge.AsUInt64(), std::numeric_limits<uint64_t>::max());
  // Reading an integer as double is allowed.
  EXPECT_EQ(TValue(3).AsDouble(), 3.0);

  // A delay sent as text, a name sent as a number, a flag sent as 1: a conversion error.
  EXPECT_THROW(TValue("900").AsInteger(), EKVXInvalidCast);
  EXPECT_THROW(TValue(5).AsString(), EKVXInvalidCast);
  EXPECT_THROW(TValue(1).AsBoolean(), EKVXInvalidCast);
  // Double to integer and boolean to double are refused whatever the value.
  EXPECT_THROW(TValue(0.5).AsInt64(), EKVXInvalidCast);
  EXPECT_THROW(TValue(true).AsDouble(), EKVXInvalidCast);
}

TEST(KVXValue, TextFormOfEveryKind) {
  EXPECT_EQ(TValue(true).ToString(), "true");
  EXPECT_EQ(TValue(false).ToString(), "false");
  // Written as -2147483647 - 1 because the literal 2147483648 is not an int, so negating it would
  // not give an int32 value.
  EXPECT_EQ(TValue(-2147483647 - 1).ToString(), "-2147483648");
  EXPECT_EQ(TValue(std::numeric_limits<int64_t>::min()).ToString(), "-9223372036854775808");
  EXPECT_EQ(TValue(std::numeric_limits<uint64_t>::max()).ToString(), "18446744073709551615");
  EXPECT_EQ(TValue(0.1).ToString(), "0.1");
  // A whole double prints with no decimal point, so 2.0 gives "2".
  EXPECT_EQ(TValue(2.0).ToString(), "2");
  EXPECT_EQ(TValue("as is").ToString(), "as is");
}

}  // namespace
}  // namespace kvx
