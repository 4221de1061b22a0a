// The REST data objects' JSON engine against nlohmann-json itself.
// Method (reading): a cursor response of 1,000 workspace items (11 scalars, a tag list and a
// nested owner each, about 450 KB) is made once; the engine reads it into data objects straight
// from the parser's events, beside a bare nlohmann::json::parse of the same text into its DOM;
// goal <= 2. Method (writing): a request object of 200 scalar members (texts, integers, doubles,
// booleans) is written by the engine, beside dump() of a nlohmann::json object holding the same
// members; goal <= 2. Method (cloning): the deep clone of the read 1,000-item response, beside the
// bare parse; goal <= 1. Each benchmark warms up and repeats 5 times; medians are reported and
// the ratios printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "KVXBenchMedians.h"
#include "rest/KVXRESTResponseShapes.h"
#include "rest/json/KVXJX2Reader.h"
#include "rest/json/KVXJX2Writer.h"

namespace kvx {

// Each fields macro is an X-macro: every entry is handed to whatever macro is passed as F, so one
// list can be expanded into the interface, the class, its definitions and, for the wide object,
// the setter calls in BenchWideRequest. These three scalars match the keys of the owner object
// written into every cursor item.
#define KVX_JX2_FIELDS_BenchUserDto(F) \
  F(Scalar, email)                     \
  F(Scalar, firstName)                 \
  F(Scalar, lastName)
// Interface, class and definitions are each expanded from the same field list, so a member added
// to the list appears in all three.
KVX_JX2_INTERFACE(IBenchUserDto, IJX2, KVX_JX2_FIELDS_BenchUserDto);
KVX_JX2_CLASS(TBenchUserDto, TIJX2, IBenchUserDto, KVX_JX2_FIELDS_BenchUserDto);
KVX_JX2_DEFINE(TBenchUserDto, KVX_JX2_FIELDS_BenchUserDto)

#define KVX_JX2_FIELDS_BenchWorkspaceDto(F) \
  F(Scalar, id)                             \
  F(Scalar, name)                           \
  F(Scalar, description)                    \
  F(Scalar, creationDate)                   \
  F(Scalar, lastUpdateDate)                 \
  F(Scalar, memberCount)                    \
  F(Scalar, fileCount)                      \
  F(Scalar, sizeInMegabytes)                \
  F(Scalar, isOwner)                        \
  F(Scalar, role)                           \
  F(Scalar, color)                          \
  F(ValueList, tags)                        \
  F(Object, owner, IBenchUserDto, TBenchUserDto)
KVX_JX2_INTERFACE(IBenchWorkspaceDto, IJX2, KVX_JX2_FIELDS_BenchWorkspaceDto);
// The member names match the keys BenchCursorText writes for each item: eleven scalars, the tags
// array read as a value list, and owner read as a nested TBenchUserDto.
KVX_JX2_CLASS(TBenchWorkspaceDto, TIJX2, IBenchWorkspaceDto, KVX_JX2_FIELDS_BenchWorkspaceDto);
KVX_JX2_DEFINE(TBenchWorkspaceDto, KVX_JX2_FIELDS_BenchWorkspaceDto)

using TBenchCursorResponse = TCursorResponseDto<TBenchWorkspaceDto>;

// 200 scalar members, a0 ... t9.
// clang-format off
#define KVX_BENCH_TEN(F, p)                                                                 \
  F(Scalar, p##0) F(Scalar, p##1) F(Scalar, p##2) F(Scalar, p##3) F(Scalar, p##4)           \
  F(Scalar, p##5) F(Scalar, p##6) F(Scalar, p##7) F(Scalar, p##8) F(Scalar, p##9)
// Twenty prefixes a to t times ten digits give 200 members, in the order a0..a9, b0..b9 and so on;
// this count must equal KBenchMembers.
#define KVX_JX2_FIELDS_BenchWideDto(F)                                                      \
  KVX_BENCH_TEN(F, a) KVX_BENCH_TEN(F, b) KVX_BENCH_TEN(F, c) KVX_BENCH_TEN(F, d)           \
  KVX_BENCH_TEN(F, e) KVX_BENCH_TEN(F, f) KVX_BENCH_TEN(F, g) KVX_BENCH_TEN(F, h)           \
  KVX_BENCH_TEN(F, i) KVX_BENCH_TEN(F, j) KVX_BENCH_TEN(F, k) KVX_BENCH_TEN(F, l)           \
  KVX_BENCH_TEN(F, m) KVX_BENCH_TEN(F, n) KVX_BENCH_TEN(F, o) KVX_BENCH_TEN(F, p)           \
  KVX_BENCH_TEN(F, q) KVX_BENCH_TEN(F, r) KVX_BENCH_TEN(F, s) KVX_BENCH_TEN(F, t)
// clang-format on
KVX_JX2_INTERFACE(IBenchWideDto, IKVXJX2Request, KVX_JX2_FIELDS_BenchWideDto);
// The wide object derives from the request base rather than TIJX2, so the write benchmark
// serializes a request object.
KVX_JX2_CLASS(TBenchWideDto, TKVXJX2Request, IBenchWideDto, KVX_JX2_FIELDS_BenchWideDto);
KVX_JX2_DEFINE(TBenchWideDto, KVX_JX2_FIELDS_BenchWideDto)

namespace {

// Item count written into the cursor text; the read benchmark reports an error unless exactly this
// many items come back.
constexpr int KBenchItems = 1000;
// BenchWideJson reads Fields[0] to Fields[199] with this bound, so it must not exceed the number
// of entries in the wide field list.
constexpr int KBenchMembers = 200;

// The text is built on the first call only and shared by the read, parse and clone benchmarks.
// Every item varies with its index i: item 5 gets memberCount 3 + 5 = 8, fileCount 35,
// sizeInMegabytes 5.25 and isOwner false, since only items with i % 3 == 0 are owners.
const std::string& BenchCursorText() {
  static const std::string text = [] {
    std::string t = R"({"nextCursor":"eyJvZmZzZXQiOjEwMDB9","items":[)";
    for (int i = 0; i < KBenchItems; ++i) {
      const std::string n = std::to_string(i);
      // A comma goes before every item but the first, keeping the array valid JSON.
      if (i) t += ',';
      // Each item carries escaped quotes in description, a null color and a tags array mixing two
      // strings with a number, so the reader handles escapes, null and mixed arrays on every item.
      t += R"({"id":"ws-)" + n + R"(-7c1f0e2a","name":"Project workspace )" + n +
           R"(","description":"Shared files and notes of the team, \"quarter\" )" + n +
           R"(","creationDate":"2024-03-01T08:00:00.000Z","lastUpdateDate":"2024-06-)" +
           std::to_string(10 + i % 20) + R"(T17:45:12.345Z","memberCount":)" +
           std::to_string(3 + i % 40) + R"(,"fileCount":)" + std::to_string(i * 7) +
           R"(,"sizeInMegabytes":)" + std::to_string(i) + R"(.25,"isOwner":)" +
           (i % 3 ? "false" : "true") + R"(,"role":"MEMBER","color":null,)" +
           R"("tags":["design","review",)" + n + R"(],"owner":{"email":"owner)" + n +
           R"(@example.com","firstName":"Ann","lastName":"Lee"}})";
    }
    // Closes the items array and the outer object.
    t += "]}";
    return t;
  }();
  return text;
}

// Cycles through four value kinds by index: 0 gives the text "member value number 0", 1 gives
// 1000003, 2 gives 2.25, 3 gives true (3 % 8 == 3) and 7 gives false. The largest integer, 197 *
// 1000003 = 197000591, stays within int32.
TValue BenchMemberValue(int AIndex) {
  switch (AIndex % 4) {
    case 0:
      return TValue("member value number " + std::to_string(AIndex));
    case 1:
      return TValue(AIndex * 1000003);
    case 2:
      return TValue(AIndex + 0.25);
    default:
      return TValue(AIndex % 8 == 3);
  }
}

// Expands once per field into a setter call with BenchMemberValue(i++), so the i-th member in list
// order receives value i.
#define KVX_BENCH_SET(Kind, Name) AObject.Set##Name(BenchMemberValue(i++));
TKVXPtr<TBenchWideDto> BenchWideRequest() {
  auto object = MakeKVX<TBenchWideDto>();
  // The setter macro names AObject, so the reference must carry that name.
  IBenchWideDto& AObject = *object;
  int i = 0;
  KVX_JX2_FIELDS_BenchWideDto(KVX_BENCH_SET);
  return object;
}
#undef KVX_BENCH_SET

// Builds the nlohmann object with the same names and values as BenchWideRequest, pairing value i
// with Fields[i]; the two match only while the table keeps the field list's order.
nlohmann::json BenchWideJson() {
  nlohmann::json j = nlohmann::json::object();
  const auto& fields = TBenchWideDto::JX2Table().Fields;
  for (int i = 0; i < KBenchMembers; ++i) {
    const TValue v = BenchMemberValue(i);
    // operator[] inserts a null member under the name, which the switch below then overwrites.
    auto& member = j[std::string(fields[size_t(i)].Name)];
    // The default branch takes the booleans; BenchMemberValue yields only text, int32, double and
    // boolean, so no other kind reaches it.
    switch (v.Kind()) {
      case TValueKind::vkText:
        member = v.AsString();
        break;
      case TValueKind::vkInt32:
        member = v.AsInteger();
        break;
      case TValueKind::vkDouble:
        member = v.AsDouble();
        break;
      default:
        member = v.AsBoolean();
    }
  }
  return j;
}

// Each iteration reads the whole text anew; a null result or an item count other than KBenchItems
// marks the run as failed. Bytes per iteration times iterations gives the throughput figure.
void BM_EngineReadsCursorResponse(benchmark::State& state) {
  const std::string& text = BenchCursorText();
  for (auto _ : state) {
    auto response = JX2Deserialize<TBenchCursorResponse>(text);
    if (!response || response->Getitems()->GetCount() != KBenchItems)
      state.SkipWithError("items lost");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// Aggregates only are reported, which supplies the median that main reads by benchmark name.
BENCHMARK(BM_EngineReadsCursorResponse)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baseline for both the read ratio and the clone ratio printed by main.
void BM_BareNlohmannParse(benchmark::State& state) {
  const std::string& text = BenchCursorText();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BareNlohmannParse)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The response is read once outside the loop, so only the deep clone is timed.
void BM_EngineClonesCursorResponse(benchmark::State& state) {
  const auto response = JX2Deserialize<TBenchCursorResponse>(BenchCursorText());
  for (auto _ : state) {
    auto clone = response->CloneSelf();
    benchmark::DoNotOptimize(clone);
  }
}
BENCHMARK(BM_EngineClonesCursorResponse)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Only the last iteration's output size is kept; it is checked after the loop, so an empty write
// is reported once.
void BM_EngineWritesWideRequest(benchmark::State& state) {
  const auto request = BenchWideRequest();
  size_t bytes = 0;
  for (auto _ : state) {
    // The up-cast pointer is built inside the loop, so its cost is included in the measurement.
    std::string text = JX2Serialize(TKVXPtr<IJX2>(request));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  if (bytes == 0) state.SkipWithError("nothing written");
}
BENCHMARK(BM_EngineWritesWideRequest)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// dump() with its default arguments writes compact JSON without indentation.
void BM_BareNlohmannDump(benchmark::State& state) {
  const nlohmann::json j = BenchWideJson();
  for (auto _ : state) {
    std::string text = j.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BareNlohmannDump)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kvx

// times maps benchmark names to medians; operator[] yields 0 for a name that did not run, for
// example one excluded by a filter, and the > 0 checks then skip that line.
int main(int argc, char** argv) {
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& times) {
    const double read = times["BM_EngineReadsCursorResponse"];
    const double parse = times["BM_BareNlohmannParse"];
    const double clone = times["BM_EngineClonesCursorResponse"];
    const double write = times["BM_EngineWritesWideRequest"];
    const double dump = times["BM_BareNlohmannDump"];
    if (read > 0 && parse > 0)
      std::printf(
          "cursor response of %d items (%.0f KB): engine read %.2f ms, bare parse %.2f ms, ratio "
          "read/parse = %.2f (goal <= 2)\n",
          kvx::KBenchItems, double(kvx::BenchCursorText().size()) / 1024, read, parse,
          read / parse);
    // The clone ratio uses the bare parse as its denominator.
    if (clone > 0 && parse > 0)
      std::printf("deep clone %.2f ms, ratio clone/parse = %.2f (goal <= 1)\n", clone,
                  clone / parse);
    // Write and dump both come from the microsecond-unit benchmarks, so the ratio compares like
    // units.
    if (write > 0 && dump > 0)
      std::printf(
          "request of %d members: engine write %.1f us, bare dump %.1f us, ratio write/dump = "
          "%.2f (goal <= 2)\n",
          kvx::KBenchMembers, write, dump, write / dump);
  });
}

#undef KVX_JX2_FIELDS_BenchUserDto
#undef KVX_JX2_FIELDS_BenchWorkspaceDto
#undef KVX_BENCH_TEN
#undef KVX_JX2_FIELDS_BenchWideDto
