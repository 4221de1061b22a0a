#pragma once
// The range checks and key search of the kit's keyed lists (pages, tabs). Any thread.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvx {

// AIndex as a position in a list of ACount (the end too when AEndAllowed, for inserting);
// raises std::out_of_range outside.
inline size_t CheckedListIndex(int AIndex, size_t ACount, bool AEndAllowed = false) {
  if (AIndex < 0 || size_t(AIndex) > ACount || (!AEndAllowed && size_t(AIndex) == ACount))
    throw std::out_of_range("List index out of bounds (" + std::to_string(AIndex) + ")");
  return size_t(AIndex);
}

template <class T>
void InsertAt(std::vector<T>& AItems, int AIndex, const T& AItem) {
  AItems.insert(AItems.begin() + std::ptrdiff_t(CheckedListIndex(AIndex, AItems.size(), true)),
                AItem);
}

template <class T>
void EraseAt(std::vector<T>& AItems, int AIndex) {
  AItems.erase(AItems.begin() + std::ptrdiff_t(CheckedListIndex(AIndex, AItems.size())));
}

// The first item whose GetKey() is AKey exactly, -1 when none.
template <class T>
int IndexOfKey(const std::vector<T>& AItems, const std::string& AKey) {
  for (size_t i = 0; i < AItems.size(); ++i)
    if (AItems[i] && AItems[i]->GetKey() == AKey) return int(i);
  return -1;
}

}  // namespace kvx
