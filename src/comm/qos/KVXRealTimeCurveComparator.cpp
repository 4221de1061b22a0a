/*
 * Keeps the last N (A, B) pairs in a ring, overwriting the oldest first, and sums the percentage
 * distance of every slot, filled or not.
 */
#include "comm/qos/KVXRealTimeCurveComparator.h"

#include <algorithm>
#include <limits>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
int32_t Clamp32(int64_t AValue) {
  return int32_t(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}
}  // namespace

int32_t CurveDistance(int32_t AValueOfCurveA, int32_t AValueOfCurveB) {
  const int64_t a = AValueOfCurveA, b = AValueOfCurveB;
  // With A at 0, a B of 20 reads 2000, so traffic on B alone weighs heavily.
  if (a == 0) return Clamp32(b * 100);
  if (a < TKVXRealTimeCurveComparator::CMinJudgedValue) return 0;
  // A 2000, B 1500: (1500 - 2000) * 100 / 2000 = -25.
  return Clamp32((b - a) * 100 / a);
}

TKVXRealTimeCurveComparator::TKVXRealTimeCurveComparator(int ASizeOfSequence) {
  KVX_ASSERT(ASizeOfSequence >= 2, "Sequence must be > 2");
  FSequence.resize(size_t(ASizeOfSequence));
}

void TKVXRealTimeCurveComparator::AddValues(int32_t AValueOfCurveA, int32_t AValueOfCurveB) {
  FSequence[FNbAddedValues % FSequence.size()] = {AValueOfCurveA, AValueOfCurveB};
  ++FNbAddedValues;
}

int32_t TKVXRealTimeCurveComparator::CalcDistanceBetweenCurve() {
  int64_t sum = 0;
  for (const auto& d : FSequence) sum += CurveDistance(d.valueOfCurveA, d.valueOfCurveB);
  return Clamp32(sum);
}

}  // namespace kvx
