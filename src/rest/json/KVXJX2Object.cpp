/*
 * Builds each data-object class's field table and copies objects field by field through those
 * tables. A table holds its base's fields followed by its own, plus the indexes of the named
 * fields sorted for lookup. CloneSelf makes a fresh object of the same class through the table's
 * New and copies each field into it; CloneTo copies into an existing object instead. Containers
 * are copied through their CopyOf, and nested objects through their own CloneSelf, all under a
 * per-thread count of clone levels.
 */
#include "rest/json/KVXJX2Object.h"

#include <algorithm>

#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "rest/json/KVXJX2Containers.h"

namespace kvx {

namespace {

// Data objects are trees; a deeper clone means an object that holds itself.
constexpr int KJX2CloneDepthMax = 1000;
// Counts the clone levels open on this thread; each CloneSelf or CloneTo adds one for its
// duration.
thread_local int GJX2CloneDepth = 0;

struct TJX2CloneDepthGuard {
  TJX2CloneDepthGuard() {
    // Asserts before counting: level 1000 still sees 999 and passes, and level 1001 fails.
    KVX_ASSERT(GJX2CloneDepth < KJX2CloneDepthMax, "jx2 cycle");
    ++GJX2CloneDepth;
  }
  ~TJX2CloneDepthGuard() { --GJX2CloneDepth; }
  TJX2CloneDepthGuard(const TJX2CloneDepthGuard&) = delete;
  TJX2CloneDepthGuard& operator=(const TJX2CloneDepthGuard&) = delete;
};

// Mapped means read by name; an empty name or one starting with '_' is only cloned.
bool JX2IsMapped(std::string_view AName) { return !AName.empty() && AName[0] != '_'; }

// Copies the fields of ATable (the source's) from ASource into ATarget.
void JX2CopyFields(const TJX2Table& ATable, TIJX2& ASource, TIJX2& ATarget) {
  for (const TJX2Field& f : ATable.Fields) {
    // The source's accessor is applied to the target too, which reaches the field because the
    // target is of the table's class or derived from it.
    void* from = f.Member(ASource);
    void* to = f.Member(ATarget);
    switch (f.Kind) {
      case TJX2Kind::Scalar:
        *static_cast<TValue*>(to) = *static_cast<const TValue*>(from);
        break;
      case TJX2Kind::ValueList: {
        auto& source = *static_cast<TKVXPtr<IJX2ValueList>*>(from);
        *static_cast<TKVXPtr<IJX2ValueList>*>(to) =
            source ? TKVXPtr<IJX2ValueList>(TIJX2ValueList::CopyOf(*source)) : nullptr;
        break;
      }
      case TJX2Kind::ObjList: {
        auto& source = *static_cast<TKVXPtr<IJX2ObjList>*>(from);
        *static_cast<TKVXPtr<IJX2ObjList>*>(to) =
            source ? TKVXPtr<IJX2ObjList>(TIJX2ObjList::CopyOf(*source)) : nullptr;
        break;
      }
      case TJX2Kind::ValueDic: {
        auto& source = *static_cast<TKVXPtr<IJX2StrValueDic>*>(from);
        *static_cast<TKVXPtr<IJX2StrValueDic>*>(to) =
            source ? TKVXPtr<IJX2StrValueDic>(TIJX2StrValueDic::CopyOf(*source)) : nullptr;
        break;
      }
      case TJX2Kind::Object: {
        IJX2* source = f.GetObject(from);
        if (!source) {
          f.SetObject(to, nullptr);
          break;
        }
        // SetObject stores the clone under the field's interface type.
        const TKVXPtr<IJX2> copy = source->CloneSelf();
        f.SetObject(to, copy.get());
        break;
      }
    }
  }
}

}  // namespace

TJX2Table::TJX2Table(std::string_view AClassName, const TJX2Table* ABase, TKVXPtr<TIJX2> (*ANew)(),
                     std::initializer_list<TJX2Field> AFields)
    : ClassName(AClassName), Base(ABase), New(ANew) {
  // The base's fields come first, so a derived table begins with exactly its base's list.
  if (ABase) Fields = ABase->Fields;
  Fields.insert(Fields.end(), AFields.begin(), AFields.end());
  for (size_t i = 0; i < Fields.size(); ++i)
    if (JX2IsMapped(Fields[i].Name)) ByName.push_back(uint16_t(i));
  // Example: fields "b", "_x", "a" give ByName {2, 0}, since "_x" is unmapped and "a" sorts before
  // "b".
  std::sort(ByName.begin(), ByName.end(),
            [this](uint16_t a, uint16_t b) { return Fields[a].Name < Fields[b].Name; });
  // Sorting puts equal names side by side, so comparing neighbours catches any repeat, including a
  // name a class shares with its base.
  for (size_t i = 1; i < ByName.size(); ++i)
    KVX_ASSERT(Fields[ByName[i - 1]].Name != Fields[ByName[i]].Name, "jx2 duplicate member");
}

const TJX2Field* TJX2Table::Find(std::string_view AName) const {
  const auto it =
      std::lower_bound(ByName.begin(), ByName.end(), AName,
                       [this](uint16_t i, std::string_view n) { return Fields[i].Name < n; });
  // lower_bound gives the first name not less than AName; anything but an exact match means no
  // field.
  if (it == ByName.end() || Fields[*it].Name != AName) return nullptr;
  return &Fields[*it];
}

bool TJX2Table::IsA(const TJX2Table& ATable) const {
  for (const TJX2Table* t = this; t; t = t->Base)
    if (t == &ATable) return true;
  return false;
}

const TJX2Table& TIJX2::JX2Table() {
  static const TJX2Table KTable("TIJX2", nullptr, &JX2New<TIJX2>, {});
  return KTable;
}

const TJX2Table& TIJX2::GetJX2Table() const { return JX2Table(); }

TKVXPtr<IKVXCloneable> TIJX2::Clone() { return CloneSelf(); }

void TIJX2::CloneTo(const TKVXPtr<IJX2>& ATarget) {
  auto* target = dynamic_cast<TIJX2*>(ATarget.get());
  const TJX2Table& table = GetJX2Table();
  // The target must be of this class or derived from it; fields only the target's class adds keep
  // their values.
  if (!target || !target->GetJX2Table().IsA(table)) throw EKVXInvalidCast(SInvalidCast);
  TJX2CloneDepthGuard depth;
  JX2CopyFields(table, *this, *target);
}

TKVXPtr<IJX2> TIJX2::CloneSelf() {
  const TJX2Table& table = GetJX2Table();
  // New uses the plain constructor, so the copy starts empty before its fields are copied in.
  TKVXPtr<TIJX2> copy = table.New();
  TJX2CloneDepthGuard depth;
  JX2CopyFields(table, *this, *copy);
  return copy;
}

}  // namespace kvx
