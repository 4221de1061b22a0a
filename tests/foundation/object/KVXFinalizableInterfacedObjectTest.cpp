/*
 * Checks the count made when a finalizable object is destroyed, which writes one log line naming
 * the class if Finalize ran the wrong number of times. Each case captures the log, finalizes a set
 * number of times, drops the last reference and compares the captured lines. A second test covers
 * a disabled check and the helpers that accept nil.
 */
#include "foundation/object/KVXFinalizableInterfacedObject.h"

#include <gtest/gtest.h>

#include "KVXTestLogCapture.h"

namespace kvx {
namespace {

class TPlainFinalizable : public TFinalizableInterfacedObject {};
class TWeakFinalizable : public TKVXFinalizableWeakInterfacedObject {};
class TQuietFinalizable : public TFinalizableInterfacedObject {
 public:
  TQuietFinalizable() { FFinalizableDisabled = true; }
};

// One row per case: which class to use, how many finalizes to make, and the line expected in the
// log.
struct TCase {
  const char* Name;
  bool Weak;
  int Finalizes;
  const char* Expected;  // nullptr: nothing written
};

// The check runs when the object goes and names its most-derived class.
TEST(KVXFinalizable, DestroyTimeCheckOfFinalizeCount) {
  // A plain object must be finalized exactly once. A weak object accepts zero or one, and only two
  // finalizes produce the line.
  const TCase cases[] = {
      {"plain never", false, 0, "D FFinalizeCalledCount = 0 on TPlainFinalizable.Destroy"},
      {"plain once", false, 1, nullptr},
      {"plain twice", false, 2, "D FFinalizeCalledCount = 2 on TPlainFinalizable.Destroy"},
      {"weak never", true, 0, nullptr},
      {"weak once", true, 1, nullptr},
      {"weak twice", true, 2, "D FFinalizeCalledCount = 2 on TWeakFinalizable.Destroy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TLogCapture capture;
    TKVXPtr<IKVXFinalizable> obj;
    if (c.Weak)
      obj = MakeKVX<TWeakFinalizable>();
    else
      obj = MakeKVX<TPlainFinalizable>();
    // Creates a weak reference so that destruction goes through the path that clears it.
    if (c.Weak) MakeWeakRef(obj);  // goes through the weak reference's clear
    for (int i = 0; i < c.Finalizes; ++i) FinalizeIntf(obj);
    // Any count above zero reads as finalized.
    EXPECT_EQ(IsIntfFinalized(obj), c.Finalizes > 0);
    obj = nullptr;
    const auto lines = capture.Lines();
    if (c.Expected)
      EXPECT_EQ(lines, std::vector<std::string>{c.Expected});
    else
      EXPECT_TRUE(lines.empty());
  }
}

TEST(KVXFinalizable, DisabledCheckAndNilHelpers) {
  test::TLogCapture capture;
  // Setting FFinalizableDisabled in the constructor suppresses the line, even though this
  // temporary is destroyed without ever being finalized.
  MakeKVX<TQuietFinalizable>();
  TKVXPtr<IKVXFinalizable> none;
  // Finalizing nil does nothing, and nil reads as not finalized.
  FinalizeIntf(none);
  EXPECT_FALSE(IsIntfFinalized(none));
  auto obj = MakeKVX<TPlainFinalizable>();
  // Finalizes once and clears the pointer, so destruction logs no count line.
  FinalizeAndNil(obj);
  EXPECT_FALSE(obj);
  EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace kvx
