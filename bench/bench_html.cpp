// A 200-row table (an id, a name, a state and a time per row) shown in the HTML panel: one refresh
// (our DOM written out, then parsed and laid out by the layout engine) beside the layout engine
// alone on the very text the refresh writes, in the same run and the same panel. Each case warms
// up and runs five times; the medians give engine / refresh, goal >= 0.8 (what the DOM adds costs
// at most a quarter of the engine's own time).

#include <benchmark/benchmark.h>

#include <cstdio>

#include <QApplication>

#include "KVXBenchMedians.h"
#include "ui/html/KVXHtPanelEx.h"
#include "ui/html/KVXHtmlDom.h"

namespace {

using namespace kvx;

std::string TableHtml() {
  std::string rows;
  for (int i = 0; i < 200; ++i)
    rows += "<tr id=\"row" + std::to_string(i) + "\" onclick=\" \"><td class=\"name\">Meeting " +
            std::to_string(i) + "</td><td style=\"color: #2F374B\">scheduled</td><td>" +
            std::to_string(8 + i % 10) + ":30</td></tr>";
  return "<html><head><style>td { padding: 4px; } .name { font-weight: bold; }</style></head>"
         "<body><table id=\"list\">" +
         rows + "</table></body></html>";
}

struct TFixture {
  TFixture() : Dom(ParseHtmlDocument(TableHtml())) {
    Panel.resize(800, 600);
    Panel.show();
    Panel.SetDocument(Dom, "");
  }
  THtPanelEx Panel;
  TKVXPtr<TKVXHtmlNode> Dom;
};

TFixture& Fixture() {
  static TFixture* fixture = new TFixture;
  return *fixture;
}

void BM_TableRefresh(benchmark::State& state) {
  for (auto _ : state) Fixture().Panel.Refresh();
  benchmark::DoNotOptimize(Fixture().Panel.ContentHeight());
}
BENCHMARK(BM_TableRefresh)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LayoutEngineAlone(benchmark::State& state) {
  const std::string html = SerializeHtml(*Fixture().Dom);
  for (auto _ : state) Fixture().Panel.LayoutHtmlText(html);
  benchmark::DoNotOptimize(Fixture().Panel.ContentHeight());
}
BENCHMARK(BM_LayoutEngineAlone)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SerializeOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SerializeHtml(*Fixture().Dom));
}
BENCHMARK(BM_SerializeOnly)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  return kvx::bench::RunWithMedians(argc, argv, [](std::map<std::string, double>& t) {
    const double refresh = t["BM_TableRefresh"], alone = t["BM_LayoutEngineAlone"];
    if (refresh > 0 && alone > 0)
      std::printf(
          "200-row table: refresh %.2f ms, layout engine alone %.2f ms, alone/refresh = %.2f "
          "(goal >= 0.80); writing the DOM %.3f ms\n",
          refresh, alone, alone / refresh, t["BM_SerializeOnly"]);
  });
}
