/*
 * Holds the values, object items and string-keyed values of data-object fields behind their
 * interfaces. The two lists keep a plain vector. The dictionary keeps its entries in insertion
 * order in a vector. Once it holds more than KJX2DicLinearSearchMax entries, it also keeps a
 * key-to-position map that IndexOf consults instead of scanning. Every indexed access checks its
 * index first, and Clone goes through CopyOf, which reads any implementation through its interface
 * alone.
 */
#include "rest/json/KVXJX2Containers.h"

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {

namespace {

constexpr size_t KJX2DicLinearSearchMax = 8;

template <class TVector>
void JX2CheckIndex(const TVector& AItems, int AIndex) {
  // Rejects negative indexes and those at or past the end: for three items, 0 to 2 pass, while 3
  // or -1 go to RaiseListIndexError.
  if (AIndex < 0 || size_t(AIndex) >= AItems.size()) RaiseListIndexError(AIndex);
}

}  // namespace

// Value list

TKVXPtr<TIJX2ValueList> TIJX2ValueList::CopyOf(IJX2ValueList& ASource) {
  auto copy = MakeKVX<TIJX2ValueList>();
  const int count = ASource.GetCount();
  copy->FItems.reserve(size_t(count));
  for (int i = 0; i < count; ++i) copy->FItems.push_back(ASource.Get(i));
  return copy;
}

const TValue& TIJX2ValueList::Get(int AIndex) {
  JX2CheckIndex(FItems, AIndex);
  return FItems[size_t(AIndex)];
}

void TIJX2ValueList::Put(int AIndex, const TValue& AValue) {
  JX2CheckIndex(FItems, AIndex);
  FItems[size_t(AIndex)] = AValue;
}

int TIJX2ValueList::Add(const TValue& AValue) {
  FItems.push_back(AValue);
  return int(FItems.size()) - 1;
}

void TIJX2ValueList::Delete(int AIndex) {
  JX2CheckIndex(FItems, AIndex);
  // Later items move down one place, so each index past AIndex now names the following item.
  FItems.erase(FItems.begin() + AIndex);
}

TKVXPtr<IKVXCloneable> TIJX2ValueList::Clone() { return CopyOf(*this); }

// Object list

TKVXPtr<TIJX2ObjList> TIJX2ObjList::CopyOf(IJX2ObjList& ASource) {
  auto copy = MakeKVX<TIJX2ObjList>();
  const int count = ASource.GetCount();
  copy->FItems.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const TKVXPtr<IJX2> item = ASource.Get(i);
    // Each item is copied with its own CloneSelf, so the copy shares no item with the source; a
    // nil item stays nil.
    copy->FItems.push_back(item ? item->CloneSelf() : nullptr);
  }
  return copy;
}

TKVXPtr<IJX2> TIJX2ObjList::Get(int AIndex) {
  JX2CheckIndex(FItems, AIndex);
  return FItems[size_t(AIndex)];
}

void TIJX2ObjList::Put(int AIndex, const TKVXPtr<IJX2>& AItem) {
  JX2CheckIndex(FItems, AIndex);
  FItems[size_t(AIndex)] = AItem;
}

int TIJX2ObjList::Add(const TKVXPtr<IJX2>& AItem) {
  FItems.push_back(AItem);
  return int(FItems.size()) - 1;
}

void TIJX2ObjList::Delete(int AIndex) {
  JX2CheckIndex(FItems, AIndex);
  FItems.erase(FItems.begin() + AIndex);
}

TKVXPtr<IKVXCloneable> TIJX2ObjList::Clone() { return CopyOf(*this); }

// Dictionary

TKVXPtr<TIJX2StrValueDic> TIJX2StrValueDic::CopyOf(IJX2StrValueDic& ASource) {
  auto copy = MakeKVX<TIJX2StrValueDic>();
  const int count = ASource.GetCount();
  for (int i = 0; i < count; ++i)
    copy->AddOrSet(std::string(ASource.GetKey(i)), TValue(ASource.GetItem(i)));
  return copy;
}

int TIJX2StrValueDic::IndexOf(const std::string& AKey) const {
  // A non-empty map covers every entry at its current position; an empty one means the dictionary
  // is small enough to scan.
  if (!FIndex.empty()) {
    const auto it = FIndex.find(AKey);
    return it == FIndex.end() ? -1 : it->second;
  }
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].first == AKey) return int(i);
  return -1;
}

bool TIJX2StrValueDic::TryGetValue(const std::string& AKey, TValue& AValue) {
  const int i = IndexOf(AKey);
  if (i < 0) return false;
  AValue = FEntries[size_t(i)].second;
  return true;
}

TValue TIJX2StrValueDic::GetValue(const std::string& AKey) {
  const int i = IndexOf(AKey);
  return i < 0 ? TValue() : FEntries[size_t(i)].second;
}

void TIJX2StrValueDic::AddOrSetValue(const std::string& AKey, const TValue& AValue) {
  AddOrSet(std::string(AKey), TValue(AValue));
}

void TIJX2StrValueDic::AddOrSet(std::string&& AKey, TValue&& AValue) {
  // Looked up before AKey is moved from below.
  const int i = IndexOf(AKey);
  if (i >= 0) {
    FEntries[size_t(i)].second = std::move(AValue);
    return;
  }
  FEntries.emplace_back(std::move(AKey), std::move(AValue));
  const int added = int(FEntries.size()) - 1;
  if (!FIndex.empty()) {
    // The map's key is taken from the stored entry, because AKey has been moved out by now.
    FIndex.emplace(FEntries.back().first, added);
  } else if (FEntries.size() > KJX2DicLinearSearchMax) {
    FIndex.reserve(FEntries.size() * 2);
    for (size_t k = 0; k < FEntries.size(); ++k) FIndex.emplace(FEntries[k].first, int(k));
  }
}

bool TIJX2StrValueDic::Remove(const std::string& AKey) {
  const int i = IndexOf(AKey);
  if (i < 0) return false;
  FEntries.erase(FEntries.begin() + i);
  // Erasing shifts every later entry's position, so the map is discarded and rebuilt; if eight or
  // fewer entries remain, it stays empty and lookups go back to scanning.
  if (!FIndex.empty()) {
    FIndex.clear();
    if (FEntries.size() > KJX2DicLinearSearchMax)
      for (size_t k = 0; k < FEntries.size(); ++k) FIndex.emplace(FEntries[k].first, int(k));
  }
  return true;
}

void TIJX2StrValueDic::Clear() {
  FEntries.clear();
  FIndex.clear();
}

const std::string& TIJX2StrValueDic::GetKey(int AIndex) {
  JX2CheckIndex(FEntries, AIndex);
  return FEntries[size_t(AIndex)].first;
}

const TValue& TIJX2StrValueDic::GetItem(int AIndex) {
  JX2CheckIndex(FEntries, AIndex);
  return FEntries[size_t(AIndex)].second;
}

TKVXPtr<IKVXCloneable> TIJX2StrValueDic::Clone() { return CopyOf(*this); }

}  // namespace kvx
