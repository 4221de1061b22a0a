#pragma once
// A growable list of 32-bit integers with the sorted-list operations (binary search, sorted
// insertion and removal) that port lists and measure lists use. A value; one thread at a time.
// Index errors raise EKVXListError "List index out of bounds (%d)".

#include <cstdint>
#include <span>
#include <vector>

namespace kvx {

class TNativeIntList {
 public:
  TNativeIntList() = default;
  TNativeIntList(std::initializer_list<int32_t> AItems) : FItems(AItems) {}

  int Count() const { return int(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // New items are 0.
  void SetCount(int ACount);
  int Capacity() const { return int(FItems.capacity()); }
  void SetCapacity(int ACapacity);
  void Flush() { FItems.clear(); }  // count 0, capacity kept
  void Clear() { std::vector<int32_t>().swap(FItems); }
  std::span<const int32_t> Items() const { return FItems; }

  int32_t Get(int AIndex) const;
  void Put(int AIndex, int32_t AValue);
  int32_t operator[](int AIndex) const { return Get(AIndex); }

  // Each returns the index of the (first) added item.
  int Add(int32_t AValue);
  int Add(int32_t A, int32_t B);
  int Add(int32_t A, int32_t B, int32_t C);
  int Add(const TNativeIntList& AList) { return AddNativeInts(AList.Items()); }
  int AddNativeInts(std::span<const int32_t> AValues);
  // ABase, ABase + ADelta, ... (ACount items).
  int AddSerie(int32_t ABase, int32_t ADelta, int ACount);
  void Insert(int AIndex, int32_t AValue);
  void Delete(int AIndex) { DeleteItems(AIndex, 1); }
  void DeleteItems(int AIndex, int ACount);
  void Exchange(int AIndex1, int AIndex2);
  // Takes the item out of AFrom and puts it back at ATo.
  void Move(int AFrom, int ATo);
  void Reverse();
  // The first occurrence; its former index or -1.
  int Remove(int32_t AValue);
  void Push(int32_t AValue) { FItems.push_back(AValue); }
  // The last item, removed; 0 for an empty list.
  int32_t Pop();
  int IndexOf(int32_t AValue) const;
  // 0 for an empty list.
  int32_t MinNativeInt() const;
  int32_t MaxNativeInt() const;
  void Offset(int32_t ADelta) { Offset(ADelta, 0, Count()); }
  void Offset(int32_t ADelta, int ABase, int ACount);

  // Sorted-list operations (ascending).
  void Sort();
  void SortAndRemoveDuplicates();
  // The index of an equal item, or -1.
  int BinarySearch(int32_t AValue) const;
  // On a miss with AReturnBestFit: the index of the greatest smaller item, -1 when none.
  int BinarySearch(int32_t AValue, bool AReturnBestFit, bool& AFound) const;
  // Inserts after the best fit; -1 when AIgnoreDuplicates and the value is present.
  int AddSorted(int32_t AValue, bool AIgnoreDuplicates);
  // Removes one equal item; its former index or -1.
  int RemoveSorted(int32_t AValue);

 private:
  void CheckIndex(int AIndex) const;

  std::vector<int32_t> FItems;
};

}  // namespace kvx
