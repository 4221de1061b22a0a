#include "foundation/object/KVXEnumFlags.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kvx {
namespace {

enum class TSmall : uint8_t { None = 0, A = 1, B = 2, C = 4, High = 0x80 };
KVX_ENUM_FLAGS(TSmall);
enum class TPlain : uint8_t { X = 1, Y = 2 };

struct THolder {
  enum class TNested : uint32_t { N1 = 1, N2 = 2 };
  KVX_ENUM_FLAGS_MEMBER(TNested);
  // Used before the class is complete.
  TNested Both = TNested::N1 | TNested::N2;
};

template <class E>
concept Combinable = requires(E a) {
  a | a;
};

// Opting in is per enum: the others keep the strictness of a scoped enum.
static_assert(Combinable<TSmall> && Combinable<THolder::TNested>);
static_assert(!Combinable<TPlain>);

// The complement keeps the width, so clearing one flag leaves the high bit alone.
static_assert((~TSmall::A) == static_cast<TSmall>(0xFE));
static_assert(((TSmall::A | TSmall::High) & ~TSmall::A) == TSmall::High);
static_assert(((TSmall::A | TSmall::B) ^ TSmall::B) == TSmall::A);

TEST(KVXEnumFlags, HasFlagWantsEveryBitOfTheFlag) {
  const TSmall set = TSmall::A | TSmall::C;
  struct TCase {
    TSmall Flag;
    bool Expected;
  };
  for (const TCase& c : {TCase{TSmall::A, true}, TCase{TSmall::C, true}, TCase{TSmall::B, false},
                         TCase{TSmall::A | TSmall::C, true}, TCase{TSmall::A | TSmall::B, false},
                         TCase{TSmall::None, true}})
    EXPECT_EQ(HasFlag(set, c.Flag), c.Expected) << int(KVXFlagBits(c.Flag));
}

TEST(KVXEnumFlags, CompoundAssignmentSetsAndClears) {
  TSmall set{};
  set |= TSmall::B;
  set |= TSmall::High;
  EXPECT_TRUE(HasFlag(set, TSmall::B | TSmall::High));
  set &= ~TSmall::B;
  EXPECT_EQ(set, TSmall::High);

  THolder holder;
  EXPECT_EQ(KVXFlagBits(holder.Both), 3u);
  holder.Both &= ~THolder::TNested::N1;
  EXPECT_EQ(holder.Both, THolder::TNested::N2);
}

}  // namespace
}  // namespace kvx
