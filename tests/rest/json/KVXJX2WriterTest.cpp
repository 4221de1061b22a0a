/*
 * Checks the JSON writer of the data objects against exact texts. A table of cases each fills a
 * fresh TJX2TestAllDto through its setters, serializes it with JX2Serialize and compares the whole
 * output, so a field that should be absent fails the case if it appears even as null. Separate
 * tests cover the order of inherited fields and objects the writer gives up on, where the result
 * is the empty text and the boolean form reports failure. Each row runs under SCOPED_TRACE, so a
 * failure names its row.
 */
#include "rest/json/KVXJX2Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "KVXJX2TestFamily.h"
#include "rest/json/KVXJX2Containers.h"

namespace kvx {
namespace {

using namespace std::literals;
using test::IJX2TestAllDto;
using test::TJX2TestAllDto;
using test::TJX2TestDerivedDto;
using test::TJX2TestItemDto;
using test::TJX2TestUserDto;

// Builds a value list in the given order, keeping every entry including empty ones. An empty
// initializer gives a list that is set but holds nothing, which the table expects to be written as
// [].
TKVXPtr<IJX2ValueList> WriterValues(std::initializer_list<TValue> AValues) {
  auto list = MakeKVX<TIJX2ValueList>();
  for (const auto& v : AValues) list->Add(v);
  return list;
}

// One row of the table. What labels a failure, Fill sets fields on a fresh object, and Written is
// the exact expected text; the empty string there means no body at all.
struct TJX2WriteCase {
  const char* What;
  std::function<void(IJX2TestAllDto&)> Fill;
  std::string Written;
};

// Every row asserts the complete text. The NaN row and the underscore row show that a field that
// was set can still give an empty body.
TEST(KVXJX2Writer, WritesOnlyWhatIsSetNeverNull) {
  const TJX2WriteCase cases[] = {
      {"nothing set: empty body, not {}", [](IJX2TestAllDto&) {}, ""},
      {"empty text is written", [](IJX2TestAllDto& o) { o.Setvalue(""); }, R"({"value":""})"},
      {"text", [](IJX2TestAllDto& o) { o.Setvalue("a\"b\\c/d"); }, R"({"value":"a\"b\\c/d"})"},
      {"controls escaped, UTF-8 kept",
       [](IJX2TestAllDto& o) { o.Setvalue("\n\t\x01\x1f\xC3\xA9\xF0\x9F\x98\x80"); },
       "{\"value\":\"\\n\\t\\u0001\\u001f\xC3\xA9\xF0\x9F\x98\x80\"}"},
      {"broken UTF-8 becomes U+FFFD",
       [](IJX2TestAllDto& o) { o.Setvalue("a\xC3(\xED\xA0\x80\xFF"); },
       "{\"value\":\"a\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      {"int32", [](IJX2TestAllDto& o) { o.Setvalue(-7); }, R"({"value":-7})"},
      {"int64", [](IJX2TestAllDto& o) { o.Setvalue(int64_t(1) << 40); },
       R"({"value":1099511627776})"},
      {"uint64", [](IJX2TestAllDto& o) { o.Setvalue(std::numeric_limits<uint64_t>::max()); },
       R"({"value":18446744073709551615})"},
      {"a whole double keeps its fraction", [](IJX2TestAllDto& o) { o.Setvalue(1.0); },
       R"({"value":1.0})"},
      {"double", [](IJX2TestAllDto& o) { o.Setvalue(0.1); }, R"({"value":0.1})"},
      {"large double", [](IJX2TestAllDto& o) { o.Setvalue(1e300); }, R"({"value":1e+300})"},
      {"non-finite is left out",
       [](IJX2TestAllDto& o) { o.Setvalue(std::numeric_limits<double>::quiet_NaN()); }, ""},
      {"booleans", [](IJX2TestAllDto& o) { o.Setvalue(false); }, R"({"value":false})"},
      {"an underscore field is never written", [](IJX2TestAllDto& o) { o.Set_raw("x"); }, ""},
      {"set but empty list", [](IJX2TestAllDto& o) { o.Setvalues(WriterValues({})); },
       R"({"values":[]})"},
      {"empty values inside a list are left out",
       [](IJX2TestAllDto& o) {
         // The list keeps four entries, but the writer drops the default TValue while keeping the
         // empty string, so only the empty value counts as unset.
         o.Setvalues(WriterValues({1, TValue(), "", true}));
       },
       R"({"values":[1,"",true]})"},
      {"object list: an empty item is {}, a nil item left out",
       [](IJX2TestAllDto& o) {
         auto items = MakeKVX<TIJX2ObjList>();
         items->Add(MakeKVX<TJX2TestItemDto>());
         // The writer skips a nil entry. The first item differs: it exists with nothing set, so it
         // is written as {}.
         items->Add(nullptr);
         auto item = MakeKVX<TJX2TestItemDto>();
         item->Setid(3);
         items->Add(item);
         o.Setitems(items);
       },
       R"({"items":[{},{"id":3}]})"},
      {"dictionary in insertion order, empty values left out",
       [](IJX2TestAllDto& o) {
         auto dic = MakeKVX<TIJX2StrValueDic>();
         dic->AddOrSetValue("z", "last");
         dic->AddOrSetValue("a\"", 1);
         dic->AddOrSetValue("e", TValue());
         // Setting "z" again replaces its value but keeps its first position, so the expected text
         // starts with "z":"again". "e" holds the empty value and is dropped.
         dic->AddOrSetValue("z", "again");
         o.Setmetadata(dic);
       },
       R"({"metadata":{"z":"again","a\"":1}})"},
      {"a set nested object with nothing set is {}",
       [](IJX2TestAllDto& o) { o.Setowner(MakeKVX<TJX2TestUserDto>()); }, R"({"owner":{}})"},
      {"table order, not the order of setting",
       [](IJX2TestAllDto& o) {
         auto owner = MakeKVX<TJX2TestUserDto>();
         owner->SetfullName("Ann");
         o.Setowner(owner);
         o.Setemail("e@x");
         o.Setvalue(2);
       },
       R"({"value":2,"email":"e@x","owner":{"fullName":"Ann"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto object = MakeKVX<TJX2TestAllDto>();
    c.Fill(*object);
    // Wrapping the object in TKVXPtr<IJX2> selects the form that returns the text, unlike the form
    // at the end of the file that fills an output string and returns a bool.
    EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(object)), c.Written);
  }
  // A null object pointer also serializes to the empty text.
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>()), "");
}

// extra is set before email, yet email comes first: the base type's fields are written before the
// fields the derived type adds.
TEST(KVXJX2Writer, BaseClassFieldsComeFirst) {
  auto derived = MakeKVX<TJX2TestDerivedDto>();
  derived->Setextra(1);
  derived->Setemail("e");
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(derived)), R"({"email":"e","extra":1})");
}

// Another implementation of a data object's interface, not built on the tables.
class TJX2ForeignUser : public TKVXInterfacedObject, public virtual test::IJX2TestUserDto {
 public:
  // Every accessor does nothing and returns the empty value. The writer cannot walk this object
  // the way it walks the table-based types, and that is all the next test needs.
  void Setemail(const TValue&) override {}
  TValue Getemail() override { return {}; }
  void SetfullName(const TValue&) override {}
  TValue GetfullName() override { return {}; }
  TKVXPtr<IKVXCloneable> Clone() override { return CloneSelf(); }
  void CloneTo(const TKVXPtr<IJX2>&) override {}
  TKVXPtr<IJX2> CloneSelf() override { return MakeKVX<TJX2ForeignUser>(); }
};

TEST(KVXJX2Writer, AnObjectItCannotWriteGivesTheEmptyText) {
  auto object = MakeKVX<TJX2TestAllDto>();
  object->Setvalue(1);
  object->Setowner(MakeKVX<TJX2ForeignUser>());
  std::string text = "stale";
  // The boolean form reports failure and also clears its output, so the text "stale" must not
  // survive.
  EXPECT_FALSE(JX2Serialize(*object, text));
  EXPECT_EQ(text, "");

  // Nesting deeper than the reader accepts; an object holding itself ends there too.
  auto cyclic = MakeKVX<TJX2TestAllDto>();
  auto items = MakeKVX<TIJX2ObjList>();
  // The list holds the object that holds the list. Serializing nests until the depth limit and
  // then yields the empty text.
  items->Add(cyclic);
  cyclic->Setitems(items);
  EXPECT_EQ(JX2Serialize(TKVXPtr<IJX2>(cyclic)), "");
  cyclic->Setitems(nullptr);  // breaks the cycle, so that the objects are freed
}

}  // namespace
}  // namespace kvx
