#pragma once
// The containers of the data objects' fields. Clone copies deeply (object items by their own
// CloneSelf); CopyOf does the same from any implementation of the interface. No lock.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/object/KVXJX2.h"

namespace kvx {

class TIJX2ValueList final : public TKVXInterfacedObject, public virtual IJX2ValueList {
 public:
  static TKVXPtr<TIJX2ValueList> CopyOf(IJX2ValueList& ASource);

  int GetCount() override { return int(FItems.size()); }
  const TValue& Get(int AIndex) override;
  void Put(int AIndex, const TValue& AValue) override;
  int Add(const TValue& AValue) override;
  void Delete(int AIndex) override;
  void Clear() override { FItems.clear(); }
  TKVXPtr<IKVXCloneable> Clone() override;

  // The reader's way in: no copy of the value.
  void Append(TValue&& AValue) { FItems.push_back(std::move(AValue)); }

 private:
  std::vector<TValue> FItems;
};

class TIJX2ObjList final : public TKVXInterfacedObject, public virtual IJX2ObjList {
 public:
  static TKVXPtr<TIJX2ObjList> CopyOf(IJX2ObjList& ASource);

  int GetCount() override { return int(FItems.size()); }
  TKVXPtr<IJX2> Get(int AIndex) override;
  void Put(int AIndex, const TKVXPtr<IJX2>& AItem) override;
  int Add(const TKVXPtr<IJX2>& AItem) override;
  void Delete(int AIndex) override;
  void Clear() override { FItems.clear(); }
  TKVXPtr<IKVXCloneable> Clone() override;

  void Append(TKVXPtr<IJX2>&& AItem) { FItems.push_back(std::move(AItem)); }

 private:
  std::vector<TKVXPtr<IJX2>> FItems;
};

class TIJX2StrValueDic final : public TKVXInterfacedObject, public virtual IJX2StrValueDic {
 public:
  static TKVXPtr<TIJX2StrValueDic> CopyOf(IJX2StrValueDic& ASource);

  int GetCount() override { return int(FEntries.size()); }
  bool ContainsKey(const std::string& AKey) override { return IndexOf(AKey) >= 0; }
  bool TryGetValue(const std::string& AKey, TValue& AValue) override;
  TValue GetValue(const std::string& AKey) override;
  void AddOrSetValue(const std::string& AKey, const TValue& AValue) override;
  bool Remove(const std::string& AKey) override;
  void Clear() override;
  const std::string& GetKey(int AIndex) override;
  const TValue& GetItem(int AIndex) override;
  TKVXPtr<IKVXCloneable> Clone() override;

  void AddOrSet(std::string&& AKey, TValue&& AValue);

 private:
  int IndexOf(const std::string& AKey) const;

  std::vector<std::pair<std::string, TValue>> FEntries;
  // Built once the dictionary outgrows a short linear search, so that a large object read from
  // outside stays linear in its size.
  std::unordered_map<std::string, int> FIndex;
};

}  // namespace kvx
