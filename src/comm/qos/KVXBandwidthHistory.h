#pragma once
// The rate this side was sending at, by the sequence number of the message then sent, kept
// until the peer's report for that sequence number arrives. Any thread (locks itself).

#include <cstdint>
#include <mutex>
#include <span>

#include "comm/qos/KVXTimeMeasureDataList.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBandwidthHistory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B8C5E34-7A1D-4C92-9E6F-3D2A1B4C5E71}");
  // A reference time before the last added one is ignored.
  virtual void AddNewMeasure(int32_t ABandwidthMeasure, int64_t AReferenceTime) = 0;
  // AddNewMeasure for each (reference time, measure), in order.
  virtual void AddNewMeasures(std::span<const TTimeMeasureData> AMeasures) = 0;
  // The measure added at exactly AReferenceTime, dropping the older ones; -1 when absent, and
  // for a time not after the one asked before (each time is answered once).
  virtual int32_t FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(
      int64_t AReferenceTime) = 0;
};

// Bounded: past 2 * CKeptMeasures entries (a peer that stopped reporting) the oldest
// CKeptMeasures go, far older than any report still to come.
class TKVXBandwidthHistory : public TKVXInterfacedObject, public virtual IKVXBandwidthHistory {
 public:
  static constexpr int CKeptMeasures = 65536;

  void AddNewMeasure(int32_t ABandwidthMeasure, int64_t AReferenceTime) override;
  void AddNewMeasures(std::span<const TTimeMeasureData> AMeasures) override;
  int32_t FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(
      int64_t AReferenceTime) override;

 private:
  void Add(int32_t ABandwidthMeasure, int64_t AReferenceTime);  // under FBandwidthLock

  std::mutex FBandwidthLock;
  TTimeMeasureList FBandwidthMeasureList;  // time: sequence number; measure: bandwidth
  int64_t FLastAskedReferenceTime = 0;
};

}  // namespace kvx
