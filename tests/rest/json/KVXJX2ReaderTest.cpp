#include "rest/json/KVXJX2Reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "KVXJX2TestFamily.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {
namespace {

using test::IJX2TestItemDto;
using test::IJX2TestUserDto;
using test::TJX2TestAllDto;
using test::TJX2TestNodeDto;

struct TJX2ScalarReadCase {
  const char* Json;
  TValue Expected;
};

TEST(KVXJX2Reader, SplitsNumbersByTheirWriting) {
  const TJX2ScalarReadCase cases[] = {
      {"0", TValue(int32_t(0))},
      {"999999999", TValue(int32_t(999999999))},
      {"1000000000", TValue(int64_t(1000000000))},
      {"-2147483648", TValue(int32_t(-2147483647 - 1))},
      {"-2147483649", TValue(int64_t(-2147483649))},
      {"9223372036854775807", TValue(std::numeric_limits<int64_t>::max())},
      {"9223372036854775808", TValue(uint64_t(9223372036854775808u))},
      {"-9223372036854775808", TValue(std::numeric_limits<int64_t>::min())},
      {"1.0", TValue(1.0)},
      {"1e3", TValue(1000.0)},
      {"-0.5E-1", TValue(-0.05)},
      {"18446744073709551616", TValue(18446744073709551616.0)},  // beyond 64 bits
      {"true", TValue(true)},
      {"false", TValue(false)},
      {"\"t\\u00e9\\ud83d\\ude00\"", TValue("t\xC3\xA9\xF0\x9F\x98\x80")},
      {"\"\"", TValue("")},
      {"null", TValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    auto object = JX2Deserialize<TJX2TestAllDto>(std::string(R"({"value":)") + c.Json + "}");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Getvalue(), c.Expected);
    EXPECT_EQ(object->Getvalue().Kind(), c.Expected.Kind());
  }
}

TEST(KVXJX2Reader, TakesMembersByExactNameAndSkipsTheRest) {
  auto object = JX2Deserialize<TJX2TestAllDto>(R"({
      "Email": "upper@x", "_raw": "hidden", "unknown": {"a": [1, {"b": null}], "c": "d"},
      "owner": {"email": "o@x", "nick": [true]}, "more": [[], {}], "value": 5})");
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->Getemail().IsEmpty());
  EXPECT_TRUE(object->Get_raw().IsEmpty());
  EXPECT_EQ(object->Getvalue(), TValue(5));
  ASSERT_TRUE(object->Getowner());
  EXPECT_EQ(object->Getowner()->Getemail(), TValue("o@x"));
  EXPECT_TRUE(object->Getowner()->GetfullName().IsEmpty());
  // Fields without a member keep their state; the response made by the reader has its infos.
  EXPECT_FALSE(object->Getvalues());
  EXPECT_FALSE(object->Getdetail());
  EXPECT_TRUE(object->GetInfos());
}

TEST(KVXJX2Reader, NullGivesNilAndAnEmptyArrayAnEmptyList) {
  auto nulls = JX2Deserialize<TJX2TestAllDto>(
      R"({"value": null, "values": null, "items": null, "metadata": null, "owner": null})");
  ASSERT_TRUE(nulls);
  EXPECT_TRUE(nulls->Getvalue().IsEmpty());
  EXPECT_FALSE(nulls->Getvalues());
  EXPECT_FALSE(nulls->Getitems());
  EXPECT_FALSE(nulls->Getmetadata());
  EXPECT_FALSE(nulls->Getowner());

  auto empties =
      JX2Deserialize<TJX2TestAllDto>(R"({"values": [], "items": [], "metadata": {}, "owner": {}})");
  ASSERT_TRUE(empties);
  ASSERT_TRUE(empties->Getvalues());
  EXPECT_EQ(empties->Getvalues()->GetCount(), 0);
  ASSERT_TRUE(empties->Getitems());
  EXPECT_EQ(empties->Getitems()->GetCount(), 0);
  ASSERT_TRUE(empties->Getmetadata());
  EXPECT_EQ(empties->Getmetadata()->GetCount(), 0);
  EXPECT_TRUE(empties->Getowner());
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(empties)),
            R"({"values":[],"items":[],"metadata":{},"owner":{}})");
}

TEST(KVXJX2Reader, ListsDictionariesAndItemsKeepTheirOrder) {
  auto object = JX2Deserialize<TJX2TestAllDto>(R"({
      "values": ["a", 2, null, 3.5, false],
      "items": [{"id": 1, "tags": ["x"]}, null, {"name": "third"}],
      "metadata": {"os": "linux", "n": 1, "os": "again", "gone": null},
      "detail": {"id": "d"}})");
  ASSERT_TRUE(object);
  auto values = object->Getvalues();
  ASSERT_EQ(values->GetCount(), 5);
  EXPECT_EQ(values->Get(0), TValue("a"));
  EXPECT_EQ(values->Get(1), TValue(2));
  EXPECT_TRUE(values->Get(2).IsEmpty());
  EXPECT_EQ(values->Get(3), TValue(3.5));
  EXPECT_EQ(values->Get(4), TValue(false));

  auto items = object->Getitems();
  ASSERT_EQ(items->GetCount(), 3);
  EXPECT_EQ(items->GetAs<IJX2TestItemDto>(0)->Getid(), TValue(1));
  EXPECT_EQ(items->GetAs<IJX2TestItemDto>(0)->Gettags()->Get(0), TValue("x"));
  // A null item is an item with every field empty, not nil.
  auto empty = items->GetAs<IJX2TestItemDto>(1);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Getid().IsEmpty());
  EXPECT_FALSE(empty->Gettags());
  EXPECT_EQ(items->GetAs<IJX2TestItemDto>(2)->Getname(), TValue("third"));
  // Items and nested objects of a response class are made without infos.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(items->GetAs<IJX2TestItemDto>(i)->GetInfos());
  EXPECT_FALSE(object->Getdetail()->GetInfos());

  auto metadata = object->Getmetadata();
  ASSERT_EQ(metadata->GetCount(), 3);
  EXPECT_EQ(metadata->GetKey(0), "os");
  EXPECT_EQ(metadata->GetItem(0), TValue("again"));
  EXPECT_EQ(metadata->GetKey(1), "n");
  EXPECT_TRUE(metadata->ContainsKey("gone"));
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(object)),
            R"({"values":["a",2,3.5,false],"items":[{"id":1,"tags":["x"]},{},{"name":"third"}],)"
            R"("metadata":{"os":"again","n":1},"detail":{"id":"d"}})");
}

TEST(KVXJX2Reader, AWronglyShapedBodyGivesNoObject) {
  const char* cases[] = {
      "",
      "   ",
      "not json",
      "{\"value\": 1",
      "{\"value\": 1} trailing",
      "[]",
      "\"text\"",
      "null",
      "{\"value\": [1]}",              // an array for a scalar
      "{\"value\": {}}",               // an object for a scalar
      "{\"items\": [1]}",              // a scalar in an object list
      "{\"items\": [[]]}",             // an array in an object list
      "{\"items\": \"x\"}",            // a string for a list
      "{\"values\": \"x\"}",           // a string for a list
      "{\"values\": {}}",              // an object for a list
      "{\"values\": [[1]]}",           // an array in a value list
      "{\"values\": [{}]}",            // an object in a value list
      "{\"metadata\": \"x\"}",         // a string for a dictionary
      "{\"metadata\": []}",            // an array for a dictionary
      "{\"metadata\": {\"a\": {}}}",   // an object in a dictionary
      "{\"owner\": \"x\"}",            // a string for an object
      "{\"owner\": 0}",                // a number for an object
      "{\"owner\": []}",               // an array for an object
      "{\"owner\": {\"email\": []}}",  // deep inside
      "{\"value\": \"\xC3\"}",         // text that is not UTF-8
      "{\"value\": 1e400}",            // beyond the range of a double
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(JX2Deserialize<TJX2TestAllDto>(text));
  }
}

std::string NodeChain(int ADepth) {
  // ADepth nesting levels: the top object, then objects nested through "child".
  std::string text = R"({"id":1})";
  for (int depth = 1; depth < ADepth; ++depth) text = R"({"child":)" + text + "}";
  return text;
}

TEST(KVXJX2Reader, NestingAndSizeAreBounded) {
  auto deepest = JX2Deserialize<TJX2TestNodeDto>(NodeChain(64));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(deepest)), NodeChain(64));
  EXPECT_FALSE(JX2Deserialize<TJX2TestNodeDto>(NodeChain(65)));
  // Arrays count as levels, also inside members that are skipped.
  EXPECT_FALSE(JX2Deserialize<TJX2TestNodeDto>(R"({"x":)" + std::string(64, '[') +
                                               std::string(64, ']') + "}"));
  EXPECT_TRUE(JX2Deserialize<TJX2TestNodeDto>(R"({"x":)" + std::string(63, '[') +
                                              std::string(63, ']') + "}"));

  // One byte over the limit, although the text is well-formed JSON.
  std::string large = R"({"id":1})";
  large.resize(KJX2ReadTextMax + 1, ' ');
  EXPECT_FALSE(JX2Deserialize<TJX2TestNodeDto>(large));
}

}  // namespace
}  // namespace kvx
