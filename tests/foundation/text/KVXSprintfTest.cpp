#include "foundation/text/KVXSprintf.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/printf.h>

namespace kvx {
namespace {

// A type with a formatter of its own.
struct TSprintfPoint {
  int X, Y;
};

}  // namespace
}  // namespace kvx

template <>
struct fmt::formatter<kvx::TSprintfPoint> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const kvx::TSprintfPoint& p, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(fmt::format("({},{})", p.X, p.Y), ctx);
  }
};

namespace kvx {
namespace {

// fmt::sprintf itself is the oracle: the erased call must give its text, or its error, for every
// argument type, since printf's conversions read the packed type (width of %x, %c of an int).
template <class F>
std::string Outcome(F AFormat) {
  try {
    return AFormat();
  } catch (const fmt::format_error& e) {
    return std::string("format_error: ") + e.what();
  }
}

template <class... Args>
void ExpectSameAsSprintf(const char* AFormat, const Args&... AArgs) {
  EXPECT_EQ(Outcome([&] { return KVXSprintf(AFormat, AArgs...); }),
            Outcome([&] { return fmt::sprintf(AFormat, AArgs...); }))
      << AFormat;
}

TEST(KVXSprintf, GivesFmtSprintfsTextForEveryArgumentType) {
  ExpectSameAsSprintf("plain %% text");
  ExpectSameAsSprintf("%d %i %5d|%-5d|%05d", 42, -7, 3, 4, -5);
  ExpectSameAsSprintf("%x %X %o %u", -1, -1, 8, -1);       // int width
  ExpectSameAsSprintf("%x %u %d", -1LL, -1LL, LLONG_MIN);  // long long width
  ExpectSameAsSprintf("%x %d %u", 0xFFFFFFFFu, ULLONG_MAX, uint16_t(65535));
  ExpectSameAsSprintf("%hhd %hd %ld %lld", 300, 70000, -2L, 5LL);
  ExpectSameAsSprintf("%c%c %d", 'k', 65, 'A');       // char and int
  ExpectSameAsSprintf("%s|%s", 12, 2.5);              // refused by fmt, as here
  ExpectSameAsSprintf("%s %s %d", 'z', true, false);  // refused by fmt, as here
  ExpectSameAsSprintf("%.3f %e %g %10.2f|%-8.1f|", 3.14159, 1e-9, 0.5, -2.5, 1.25f);
  ExpectSameAsSprintf("%Lf", 1.5L);
  const std::string owned = "owned";
  const char* cstr = "c-string";
  const char* null = nullptr;
  ExpectSameAsSprintf("%s|%s|%s|%.3s|%8s|%-8s|", owned, std::string_view("view"), cstr, cstr,
                      "right", "left");
  ExpectSameAsSprintf("[%s]", null);
  int local = 0;
  ExpectSameAsSprintf("%p %p", static_cast<const void*>(&local), static_cast<const void*>(nullptr));
  ExpectSameAsSprintf("%*d|%-*s|%.*f", 6, 42, 7, "ab", 2, 1.0 / 3);
  ExpectSameAsSprintf("%2$s %1$s", "world", "hello");
  // More arguments than fmt packs into one word of types.
  ExpectSameAsSprintf("%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %s", 1, 2, 3, 4, 5, 6, 7,
                      8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "end");
}

// fmt::sprintf refuses types with a formatter of their own; they print their "{}" text here.
TEST(KVXSprintf, TypesWithAFormatterPrintTheirText) {
  EXPECT_EQ(KVXSprintf("%s and %s", TSprintfPoint{1, 2}, TSprintfPoint{-3, 4}), "(1,2) and (-3,4)");
}

TEST(KVXSprintf, RaisesAsFmtSprintfDoes) {
  EXPECT_THROW(KVXSprintf("%d %d", 1), fmt::format_error);
  EXPECT_THROW(KVXSprintf("%q", 1), fmt::format_error);
  ExpectSameAsSprintf("%d %d", 1);
}

}  // namespace
}  // namespace kvx
