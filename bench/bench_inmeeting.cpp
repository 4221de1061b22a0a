// In-meeting values and the connected-user list. Method: 0.1 s warm-up, five repetitions,
// medians, all in one run.
// - Group list content: the factory rebuilding a list of 1000 sessions, beside memcpy of the
//   same bytes; once as one group of 1000 and once as bubbles of two (500 groups). The closing
//   table gives the rebuild's throughput over memcpy's (goal: at least 0.1).
// - Join storm: 1000 users arriving on a new list with 10 change listeners and one rights
//   listener, beside the same storm without listeners; the table gives the time per arrival.
#include <benchmark/benchmark.h>

#include "KVXBenchMedians.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"
#include "meeting/inmeeting/KVXCommUserImpl.h"
#include "meeting/inmeeting/KVXConnectedUserListImpl.h"
#include "meeting/inmeeting/KVXGroupListImpl.h"

using namespace kvx;

namespace {

constexpr int32_t CSessions = 1000;

std::string GroupListContent(int32_t AGroupSize) {
  const auto list = MakeKVX<TKVXGroupList>();
  TKVXPtr<IKVXGroup> group = list->GetGroupById(0);
  for (int32_t s = 1; s <= CSessions; ++s) {
    if (group->Count() == AGroupSize) group = list->CreateAndAddNewGroup();
    group->Add(s);
  }
  // Without the factory's own empty group 0 that a rebuilt list starts with.
  return list->Serialize();
}

void BM_GroupListRebuild(benchmark::State& state) {
  const std::string content = GroupListContent(int32_t(state.range(0)));
  const auto factory = MakeKVX<TKVXGroupListFactory>();
  for (auto _ : state) {
    const auto list = factory->CreateObject(content);
    benchmark::DoNotOptimize(list.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
  state.counters["bytes"] = double(content.size());
}

void BM_Memcpy(benchmark::State& state) {
  const std::string content = GroupListContent(int32_t(state.range(0)));
  std::string copy(content.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), content.data(), content.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}

class TBenchUserManager : public TKVXWeakInterfacedObject, public virtual IKVXCommUserManager {
 public:
  void RegisterListener(const TKVXPtr<IKVXCommUserManagerListener>& AListener) override {
    Listener = AListener;
  }
  void UnregisterListener(const TKVXPtr<IKVXCommUserManagerListener>&) override {}
  void AskRight(int32_t, TKVXInMeetingRight) override {}
  void GiveRights(int32_t, int32_t, const TKVXPtr<IKVXInMeetingRights>&) override {}
  void ImminentDisconnection(int32_t) override {}
  void ImminentDisconnectionForAll() override {}
  void ForceUserDisconnection(int32_t, int32_t) override {}
  TKVXPtr<IKVXCommUserManagerListener> Listener;
};

class TBenchChangeListener : public TKVXWeakInterfacedObject,
                             public virtual IKVXConnectedUserChangeAware {
 public:
  void UserConnected(int32_t ASession, const std::string&, bool) override { Sum += ASession; }
  void UserDisconnected(int32_t) override {}
  int64_t Sum = 0;
};

class TBenchRightsListener : public TKVXInterfacedObject,
                             public virtual IKVXInMeetingRightsChangeAware {
 public:
  void OnRightsChange(const TKVXPtr<IKVXAttendee>& AAttendee) override {
    Sum += AAttendee->GetRights();
  }
  int64_t Sum = 0;
};

void BM_JoinStorm(benchmark::State& state) {
  const int listeners = int(state.range(0));
  std::vector<TKVXPtr<IKVXCommUser>> users;
  for (int32_t s = 1; s <= CSessions; ++s)
    users.push_back(MakeKVX<TKVXCommUser>(s, "user" + std::to_string(s) + "@example.com",
                                          TKVXInMeetingRights(s & 0x1F), 0,
                                          "Participant " + std::to_string(s)));
  const auto server = MakeKVX<TBenchUserManager>();
  std::vector<TKVXPtr<TBenchChangeListener>> changes;
  for (int i = 0; i < listeners; ++i) changes.push_back(MakeKVX<TBenchChangeListener>());
  const auto rights = MakeKVX<TBenchRightsListener>();
  for (auto _ : state) {
    state.PauseTiming();
    auto list = MakeKVX<TKVXConnectedUserList>(1, server, nullptr, std::string("example.com"));
    for (const auto& c : changes) list->RegisterChangeListener(c);
    if (listeners > 0) list->RegisterAsRightsChangeAware(rights);
    state.ResumeTiming();
    for (const auto& user : users) server->Listener->NewUser(user);
    state.PauseTiming();
    list = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * CSessions);
}

void Common(benchmark::internal::Benchmark* b) {
  b->MinWarmUpTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_GroupListRebuild)->Arg(CSessions)->Arg(2)->Apply(Common);
BENCHMARK(BM_Memcpy)->Arg(CSessions)->Arg(2)->Apply(Common);
BENCHMARK(BM_JoinStorm)->Arg(10)->Arg(0)->Unit(benchmark::kMicrosecond)->Apply(Common);

}  // namespace

int main(int argc, char** argv) {
  MarkMainThread();
  // The list's debug lines are formatted as in the program, and dropped.
  SetGlobalUtilsLog(MakeKVX<TKVXUtilsLogHook>());
  return kvx::bench::RunWithMedians(argc, argv, [](kvx::bench::TMedianReporter& reporter) {
    std::printf("\n%-28s %12s %12s %8s\n", "median", "MB/s", "memcpy MB/s", "ratio");
    kvx::bench::PrintThroughputRatio(reporter, "BM_GroupListRebuild/1000", "BM_Memcpy/1000");
    kvx::bench::PrintThroughputRatio(reporter, "BM_GroupListRebuild/2", "BM_Memcpy/2");
    for (const char* name : {"BM_JoinStorm/10", "BM_JoinStorm/0"}) {
      const double perSecond = reporter.Counter(name, "items_per_second");
      if (perSecond > 0) std::printf("%-28s %9.2f us per arrival\n", name, 1e6 / perSecond);
    }
  });
}
