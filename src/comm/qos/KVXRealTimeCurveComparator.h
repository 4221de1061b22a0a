#pragma once
// Compares two rate curves (A sent, B received) over their last N points: the sum of the
// relative differences in percent. Used under its owner's lock.

#include <cstdint>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXRealTimeCurveComparator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B8C5E34-7A1D-4C92-9E6F-3D2A1B4C5E72}");
  virtual void AddValues(int32_t AValueOfCurveA, int32_t AValueOfCurveB) = 0;
  virtual int32_t CalcDistanceBetweenCurve() = 0;
};

// The distance of one pair: B x 100 when A is 0; 0 below 1500 (too little traffic to judge);
// else the percentage (B - A) / A, truncated. In 64 bits, clamped to 32.
int32_t CurveDistance(int32_t AValueOfCurveA, int32_t AValueOfCurveB);

class TKVXRealTimeCurveComparator : public TKVXInterfacedObject,
                                    public virtual IKVXRealTimeCurveComparator {
 public:
  static constexpr int32_t CMinJudgedValue = 1500;

  // ASizeOfSequence of at least 2 (assertion "Sequence must be > 2").
  explicit TKVXRealTimeCurveComparator(int ASizeOfSequence);

  void AddValues(int32_t AValueOfCurveA, int32_t AValueOfCurveB) override;
  int32_t CalcDistanceBetweenCurve() override;

 private:
  struct RCurveData {
    int32_t valueOfCurveA = 0;
    int32_t valueOfCurveB = 0;
  };
  std::vector<RCurveData> FSequence;  // a ring; never-written places count as (0, 0)
  uint64_t FNbAddedValues = 0;
};

}  // namespace kvx
