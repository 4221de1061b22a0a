/*
 * Exercises the thread-safe dictionary, string maps, string list and SmartPtr. Each lookup error
 * is checked by its message text, together with what missing keys yield instead of an error. Other
 * cases cover re-entering the write lock around several calls, ToString layout, reference counts
 * of stored interfaces, and the case-sensitivity switch for values. The list cases show that Add
 * skips duplicates but LockList allows direct edits, and that SmartPtr deletes with its last copy
 * unless Drop hands the pointer out.
 */
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"

#include <gtest/gtest.h>

#include "foundation/object/KVXSmartPtr.h"

namespace kvx {
namespace {

// An empty interfaced object, used only to watch reference counts.
class TThing : public TKVXInterfacedObject {};

// Runs f and returns the message of any EKVXException, or "no error", so expected messages compare
// as strings.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKVXException& e) {
    return e.what();
  }
  return "no error";
}

TEST(KVXThreadSafeDictionary, OperationsAndErrors) {
  auto map = MakeKVX<TKVXThreadSafeDictionary<std::string, int>>();
  map->Add("a", 1);
  EXPECT_EQ(ErrorOf([&] { map->Add("a", 2); }), "Duplicates not allowed");
  EXPECT_EQ(ErrorOf([&] { map->GetItem("x"); }), "Item not found");
  EXPECT_EQ(ErrorOf([&] { map->SetItem("x", 1); }), "Item not found");
  // On this int map, GetValue raises the typecast message when the key exists, while a missing key
  // gives an empty result.
  EXPECT_EQ(ErrorOf([&] { map->GetValue("a"); }), "Invalid class typecast");
  EXPECT_FALSE(map->GetValue("x"));
  EXPECT_EQ(map->GetItem("a"), 1);
  // Removing an absent key still reports true.
  EXPECT_TRUE(map->Remove("absent"));
  EXPECT_EQ(map->GetCount(), 1);
  // For a missing key, ExtractPair returns the key with a default-constructed value, which is 0
  // for int.
  auto pair = map->ExtractPair("absent");
  EXPECT_EQ(pair.first, "absent");
  EXPECT_EQ(pair.second, 0);
  map->AddOrSetValue("b", 2);
  map->AddOrSetValue("c", 2);
  int v = 99;
  EXPECT_FALSE(map->TryGetValue("zz", v));
  // On failure TryGetValue writes 0 to the output, replacing the 99 set before.
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(map->ContainsValue(2));
  const std::string key = map->KeyOfValue(2);
  // Two keys hold 2 and no order is fixed, so either key may come back.
  EXPECT_TRUE(key == "b" || key == "c");
  EXPECT_EQ(map->KeyOfValue(42), "");
  EXPECT_TRUE(map->Filter([](const int&) { return false; }).empty());
  EXPECT_EQ(map->Filter([](const int&) { return true; }).size(), 3u);
  EXPECT_EQ(map->ExtractPair("a"), std::make_pair(std::string("a"), 1));
  EXPECT_FALSE(map->ContainsKey("a"));
  // Test-then-add as one operation, with the lock re-entered by each call.
  map->WriteLock();
  if (!map->ContainsKey("d")) map->Add("d", 4);
  map->WriteUnLock();
  EXPECT_EQ(map->GetItem("d"), 4);
}

TEST(KVXThreadSafeDictionary, ToStringAlignsSortedKeys) {
  auto map = NewCaseSensitiveStringMap();
  EXPECT_EQ(map->ToString(), "");
  map->Add("b", "2");
  map->Add("aa", "1");
  // Keys come out sorted and joined with CRLF, and values line up in one column: "b:" gets one
  // extra space to match the width of "aa:".
  EXPECT_EQ(map->ToString(), "aa: 1\r\nb:  2");
}

TEST(KVXThreadSafeDictionary, InterfaceValuesAreOwned) {
  auto map = NewStringInterfaceMap();
  auto thing = MakeKVX<TThing>();
  map->Add("t", thing);
  // The map holds its own reference, raising the count from 1 to 2. Clear releases that reference.
  EXPECT_EQ(thing->RefCount(), 2);
  EXPECT_EQ(Identity(map->GetValue("t")), Identity(thing));
  map->Clear();
  EXPECT_EQ(thing->RefCount(), 1);
}

TEST(KVXStringMap, ValueCaseSensitivity) {
  auto insensitive = NewStringMap(false);
  auto sensitive = NewStringMap(true);
  insensitive->Add("k", "abc");
  sensitive->Add("k", "abc");
  EXPECT_TRUE(insensitive->ContainsValue("ABC"));
  EXPECT_FALSE(sensitive->ContainsValue("ABC"));
  EXPECT_FALSE(insensitive->ContainsKey("K"));  // keys stay case-sensitive
}

TEST(KVXThreadSafeList, NoDuplicatesAndDirections) {
  auto list = NewStringList();
  list->Add("x");
  // The second equal string is ignored, so the size stays 1 and index 1 is out of range.
  list->Add("x");
  EXPECT_EQ(list->Size(), 1);
  EXPECT_EQ(ErrorOf([&] { list->Get(1); }), "Argument out of range");
  // LockList returns the inner vector while the lock is held. Pushes through it skip the duplicate
  // check, and UnlockList must follow.
  auto& inner = list->LockList();
  inner.push_back("y");
  inner.push_back("x");  // a duplicate put there by hand
  list->UnlockList();
  // The list is now x, y, x. FromEnd removes the last "x", leaving x, y, and the plain Remove then
  // takes the first "x", leaving y.
  list->RemoveItem("x", TKVXDirection::FromEnd);
  EXPECT_EQ(list->Get(0), "x");
  EXPECT_EQ(list->IndexOf("y"), 1);
  list->Remove("x");
  EXPECT_EQ(list->Get(0), "y");
  EXPECT_FALSE(list->Contains("x"));
}

// TCounted increments the shared counter when destroyed, so the count shows exactly when SmartPtr
// deletes.
TEST(KVXSmartPtr, DeletesWithLastCopyUnlessDropped) {
  struct TCounted {
    int* Deleted;
    ~TCounted() { ++*Deleted; }
  };
  int deleted = 0;
  {
    SmartPtr<TCounted> a(new TCounted{&deleted});
    SmartPtr<TCounted> b = a;
    EXPECT_EQ(static_cast<TCounted*>(b), static_cast<TCounted*>(a));
  }
  // Both copies pointed at one object, which was deleted once, when the last copy went out of
  // scope.
  EXPECT_EQ(deleted, 1);
  TCounted* kept;
  {
    SmartPtr<TCounted> c(new TCounted{&deleted});
    // Drop gives up ownership and returns the raw pointer, so the caller must delete it, as done
    // below.
    kept = c.Drop();
  }
  EXPECT_EQ(deleted, 1);
  delete kept;
  SmartPtr<TCounted> none;
  // Dropping an empty pointer returns null.
  EXPECT_EQ(none.Drop(), nullptr);
}

}  // namespace
}  // namespace kvx
