/*
 * Implements TNativeIntList on a std::vector of int32_t, with CheckIndex throwing EKVXListError
 * before any out-of-range access. The sorted-list calls (BinarySearch, AddSorted, RemoveSorted)
 * rely on the list already being ascending, as it is after Sort; nothing here keeps or checks that
 * order.
 */
#include "comm/qos/BaseList.h"

#include <algorithm>

#include <fmt/printf.h>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

void TNativeIntList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw EKVXListError(fmt::sprintf("List index out of bounds (%d)", AIndex));
}

void TNativeIntList::SetCount(int ACount) {
  if (ACount < 0) throw EKVXListError(fmt::sprintf("List index out of bounds (%d)", ACount));
  // Growing fills the new slots with 0; shrinking drops the tail.
  FItems.resize(size_t(ACount), 0);
}

void TNativeIntList::SetCapacity(int ACapacity) {
  // A capacity below the count first truncates the list; then the vector either reserves more or
  // is asked to release its spare room.
  if (ACapacity < Count()) SetCount(std::max(ACapacity, 0));
  if (size_t(ACapacity) > FItems.capacity())
    FItems.reserve(size_t(ACapacity));
  else
    FItems.shrink_to_fit();
}

int32_t TNativeIntList::Get(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)];
}

void TNativeIntList::Put(int AIndex, int32_t AValue) {
  CheckIndex(AIndex);
  FItems[size_t(AIndex)] = AValue;
}

int TNativeIntList::Add(int32_t AValue) {
  FItems.push_back(AValue);
  return Count() - 1;
}

int TNativeIntList::Add(int32_t A, int32_t B) {
  const int32_t values[] = {A, B};
  return AddNativeInts(values);
}

int TNativeIntList::Add(int32_t A, int32_t B, int32_t C) {
  const int32_t values[] = {A, B, C};
  return AddNativeInts(values);
}

int TNativeIntList::AddNativeInts(std::span<const int32_t> AValues) {
  const int first = Count();
  // The span may view this list's own items.
  const std::vector<int32_t> copy(AValues.begin(), AValues.end());
  FItems.insert(FItems.end(), copy.begin(), copy.end());
  return first;
}

int TNativeIntList::AddSerie(int32_t ABase, int32_t ADelta, int ACount) {
  const int first = Count();
  FItems.reserve(FItems.size() + size_t(std::max(ACount, 0)));
  // The running value is 64-bit and each item is truncated to 32 bits; e.g. ABase 10, ADelta -3,
  // ACount 3 gives 10, 7, 4. A count of 0 or less adds nothing and returns the current count.
  int64_t value = ABase;
  for (int i = 0; i < ACount; ++i, value += ADelta) FItems.push_back(int32_t(value));
  return first;
}

void TNativeIntList::Insert(int AIndex, int32_t AValue) {
  // Index Count() is allowed here, so Insert at that index appends.
  if (AIndex != Count()) CheckIndex(AIndex);
  FItems.insert(FItems.begin() + AIndex, AValue);
}

void TNativeIntList::DeleteItems(int AIndex, int ACount) {
  if (ACount <= 0) return;
  CheckIndex(AIndex);
  // Both ends of the range are checked, so a run reaching past the last item throws before
  // anything is erased.
  CheckIndex(AIndex + ACount - 1);
  FItems.erase(FItems.begin() + AIndex, FItems.begin() + AIndex + ACount);
}

void TNativeIntList::Exchange(int AIndex1, int AIndex2) {
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

void TNativeIntList::Move(int AFrom, int ATo) {
  CheckIndex(AFrom);
  CheckIndex(ATo);
  const auto from = FItems.begin() + AFrom;
  const auto to = FItems.begin() + ATo;
  // Rotates the span between the two positions; e.g. {a,b,c,d} with AFrom 0, ATo 2 becomes
  // {b,c,a,d}, and with AFrom 2, ATo 0 becomes {c,a,b,d}.
  if (AFrom < ATo)
    std::rotate(from, from + 1, to + 1);
  else
    std::rotate(to, from, from + 1);
}

void TNativeIntList::Reverse() { std::reverse(FItems.begin(), FItems.end()); }

int TNativeIntList::Remove(int32_t AValue) {
  const int index = IndexOf(AValue);
  if (index >= 0) Delete(index);
  return index;
}

int32_t TNativeIntList::Pop() {
  if (FItems.empty()) return 0;
  const int32_t value = FItems.back();
  FItems.pop_back();
  return value;
}

int TNativeIntList::IndexOf(int32_t AValue) const {
  const auto it = std::find(FItems.begin(), FItems.end(), AValue);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

int32_t TNativeIntList::MinNativeInt() const {
  return FItems.empty() ? 0 : *std::min_element(FItems.begin(), FItems.end());
}

int32_t TNativeIntList::MaxNativeInt() const {
  return FItems.empty() ? 0 : *std::max_element(FItems.begin(), FItems.end());
}

void TNativeIntList::Offset(int32_t ADelta, int ABase, int ACount) {
  if (ACount <= 0) return;
  CheckIndex(ABase);
  CheckIndex(ABase + ACount - 1);
  // Adds in unsigned arithmetic so an overflow wraps modulo 2^32 rather than being signed
  // overflow; e.g. INT32_MAX + 1 becomes INT32_MIN.
  for (int i = ABase; i < ABase + ACount; ++i)
    FItems[size_t(i)] = int32_t(uint32_t(FItems[size_t(i)]) + uint32_t(ADelta));
}

void TNativeIntList::Sort() { std::sort(FItems.begin(), FItems.end()); }

void TNativeIntList::SortAndRemoveDuplicates() {
  Sort();
  // unique keeps the first of each run of equal neighbours, which after Sort leaves one item per
  // value.
  FItems.erase(std::unique(FItems.begin(), FItems.end()), FItems.end());
}

int TNativeIntList::BinarySearch(int32_t AValue) const {
  bool found = false;
  const int index = BinarySearch(AValue, false, found);
  return found ? index : -1;
}

int TNativeIntList::BinarySearch(int32_t AValue, bool AReturnBestFit, bool& AFound) const {
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), AValue);
  AFound = it != FItems.end() && *it == AValue;
  if (AFound) return int(it - FItems.begin());
  // lower_bound points at the first item not smaller, so the one before it is the greatest smaller
  // item; e.g. in {2,5,9} a miss on 6 gives 1, and a miss on 1 gives -1.
  return AReturnBestFit ? int(it - FItems.begin()) - 1 : -1;
}

int TNativeIntList::AddSorted(int32_t AValue, bool AIgnoreDuplicates) {
  // upper_bound places a new value after any equal ones; e.g. 5 into {2,5,5,9} lands at index 3,
  // or is refused when AIgnoreDuplicates is set.
  const auto it = std::upper_bound(FItems.begin(), FItems.end(), AValue);
  if (AIgnoreDuplicates && it != FItems.begin() && *(it - 1) == AValue) return -1;
  const auto index = it - FItems.begin();
  FItems.insert(it, AValue);
  return int(index);
}

int TNativeIntList::RemoveSorted(int32_t AValue) {
  const int index = BinarySearch(AValue);
  if (index >= 0) Delete(index);
  return index;
}

}  // namespace kvx
