/*
 * Tests EKVXException's limit of 256 text units and CreateFmt, the assert handler that logs
 * through the global utils log hook and then throws EAbort, and the global idle hook and
 * TKVXLogSelf's "-" for null.
 */
#include "foundation/reports/KVXUtilsHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Keeps each logged error as "class name|message".
class TRecordingHook : public TKVXUtilsLogHook {
 public:
  void LogError(TKVXLogSelf self, std::string_view msg) override {
    Lines.push_back(self.ClassName() + "|" + std::string(msg));
  }
  std::vector<std::string> Lines;
};

// Installs a log hook for the scope and resets it to null on exit, so later tests get the default
// hook.
struct HookGuard {
  explicit HookGuard(TKVXPtr<KVXUtilsLogHook> h) { SetGlobalUtilsLog(std::move(h)); }
  ~HookGuard() { SetGlobalUtilsLog(nullptr); }
};

TEST(KVXException, LimitTextAt256Units) {
  const std::string s256(256, 'x');
  EXPECT_EQ(EKVXException(s256).what(), s256);
  const std::string s257(257, 'y');
  // 257 characters keep their first 256, followed by "[...]".
  EXPECT_EQ(EKVXException(s257).what(), std::string(256, 'y') + "[...]");
  // 255 ASCII then one character outside the basic plane (two units): it does not fit.
  const std::string astral = std::string(255, 'a') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(EKVXException::LimitText(astral), std::string(255, 'a') + "[...]");
  // Non-ASCII in the basic plane counts one unit per character, not per byte.
  std::string e256;
  // 256 copies of é are 512 bytes but 256 units, so the text fits unchanged.
  for (int i = 0; i < 256; ++i) e256 += "\xC3\xA9";
  EXPECT_EQ(EKVXException::LimitText(e256), e256);
}

TEST(KVXException, CreateFmtLimitsArgumentsNotTheFormat) {
  const std::string arg(300, 'u');
  auto e = EKVXException::CreateFmt("%s: %d", arg, 5);
  // The argument is cut to 256 plus "[...]", and the ": 5" from the format follows it.
  EXPECT_EQ(std::string(e.what()), std::string(256, 'u') + "[...]: 5");
  const std::string longFormat(300, 'f');
  EXPECT_EQ(std::string(EKVXException::CreateFmt(longFormat).what()), longFormat);
}

TEST(KVXAssert, LogsTheLineAndAbortsSilently) {
  auto hook = MakeKVX<TRecordingHook>();
  HookGuard guard(hook);
  // Only the last path component is kept, with backslash separators as well as slashes.
  EXPECT_THROW(UtilsAssertErrorHandler("ic", "Src\\Packages\\Utils\\KVXThing", 42, (void*)0xABC),
               EAbort);
  EXPECT_THROW(UtilsAssertErrorHandler("x", "src/foundation/Thing.cpp", 7, nullptr), EAbort);
  EXPECT_THROW(UtilsAssertErrorHandler("y", "NoFolders", 1, nullptr), EAbort);
  ASSERT_EQ(hook->Lines.size(), 3u);
  // The address is upper-case hex, zero-padded to twice the pointer size. With 8-byte pointers
  // that is 13 zeros and "ABC".
  const std::string addr = std::string(sizeof(void*) * 2 - 3, '0') + "ABC";
  EXPECT_EQ(hook->Lines[0], "-|[ASSERT] ic (File: KVXThing, Line: 42, Addr: 0x" + addr + ")");
  EXPECT_NE(hook->Lines[1].find("(File: Thing.cpp, Line: 7"), std::string::npos);
  EXPECT_NE(hook->Lines[2].find("(File: NoFolders, Line: 1"), std::string::npos);
}

TEST(KVXAssert, MacroAbortsEvenWithTheDefaultHook) {
  bool reached = false;
  auto f = [&] {
    KVX_ASSERT(1 + 1 == 3, "math");
    reached = true;
  };
  EXPECT_THROW(f(), EAbort);
  EXPECT_FALSE(reached);
  EXPECT_STREQ(EAbort().what(), "Operation aborted");
}

TEST(KVXUtilsHooks, IdleHookAndMainThread) {
  // The idle hook is called only while set; after reset to null, a call does nothing.
  CallGlobalIdleHook();  // nothing set: returns at once
  static int calls = 0;
  SetGlobalIdleHook([] { ++calls; });
  CallGlobalIdleHook();
  SetGlobalIdleHook(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(TKVXLogSelf(nullptr).ClassName(), "-");
  const TRecordingHook* h = nullptr;
  // A typed null pointer also gives "-".
  EXPECT_EQ(TKVXLogSelf(h).ClassName(), "-");
}

}  // namespace
}  // namespace kvx
