#pragma once
// Measures kept in time order: times never decrease, so the list is always sorted by time.
// A value; one thread at a time (owners lock around it).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx {

struct TTimeMeasureData {
  int64_t time = 0;
  int32_t measure = 0;
};

class TTimeMeasureList {
 public:
  int Count() const { return int(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TTimeMeasureData& Get(int AIndex) const { return FItems.at(size_t(AIndex)); }
  TTimeMeasureData& Last() { return FItems.back(); }
  int64_t LastAddedTime() const { return FLastAddedTime; }

  // Appends; -1 (nothing added) for a time before the last added one. Equal times are kept.
  int Add(int32_t AMeasure, int64_t ATime);
  // The entry with exactly ATime (the last of several); on a miss with AReturnBestSmallerFit the
  // last entry with a smaller time; else -1.
  int BinarySearch(bool AReturnBestSmallerFit, int64_t ATime) const;
  // Removes the entries 0..AIndex.
  void DeleteUpTo(int AIndex);
  void Flush() { FItems.clear(); }
  // Also forgets the last added time.
  void Clear() {
    FItems.clear();
    FLastAddedTime = 0;
  }

 private:
  std::vector<TTimeMeasureData> FItems;
  int64_t FLastAddedTime = 0;
};

}  // namespace kvx
