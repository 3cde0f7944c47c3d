// The phone-time log of 5,000 calls: the screen's first frame, the rows handed over ready so that
// only the building counts, against the same rows as plain text in a lazy list.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/communications/phone_time_log_widget.h"
#include "app/l10n/app_localizations.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;

constexpr int kCalls = 5'000;

const std::vector<base::Json>& calls() {
  static const std::vector<base::Json> all = [] {
    std::vector<base::Json> out;
    out.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
      base::Json row = {{"id", kCalls - i},
                        {"phone_number", "(480) 555-" + std::to_string(1000 + i % 9000)},
                        {"duration_minutes", 5 + i % 55},
                        {"hourly_rate", 80.0},
                        {"billable", i % 7 != 0},
                        {"billed", i % 5 == 0}};
      if (i % 2 == 0)
        row["clients"] = {{"company_name", "Client " + std::to_string(i) + " LLC"},
                          {"first_name", nullptr},
                          {"last_name", nullptr}};
      out.push_back(std::move(row));
    }
    return out;
  }();
  return all;
}

// Each row's phone number and minutes as one plain text.
void BM_BarePlainRows(benchmark::State& state) {
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = std::make_shared<std::vector<base::Json>>(calls());
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    const int n = static_cast<int>(rows->size());
    t.pumpWidget(App(
        {.home = ListViewBuilder({
             .itemCount = n,
             .itemBuilder =
                 [rows](BuildContext&, int i) {
                   const auto& row = (*rows)[static_cast<std::size_t>(i)];
                   return Text(row.at("phone_number").get<std::string>() + " · " +
                                   std::to_string(row.at("duration_minutes").get<int>()) + " min",
                               {.key = ValueKey("bare-" + std::to_string(i))});
                 },
             .itemExtent = 64,
         })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
}
BENCHMARK(BM_BarePlainRows)->Unit(benchmark::kMillisecond);

void BM_PhoneTimeFirstFrame(benchmark::State& state) {
  std::deque<std::vector<base::Json>> ready;
  auto& services = app::PhoneTimeLogServices::overrides();
  services.defaultRate = []() -> base::Future<double> { co_return 80.0; };
  // A coroutine, as the real read is, so that the screen takes the rows instead of copying them.
  services.listLogs = [&]() -> base::Future<std::vector<base::Json>> {
    auto rows = std::move(ready.front());
    ready.pop_front();
    co_return rows;
  };
  services.listClients = []() -> base::Future<std::vector<app::PhoneTimeClient>> {
    co_return std::vector<app::PhoneTimeClient>{};
  };
  const Finder first = find::byKey(ValueKey("phone-call-" + std::to_string(kCalls)));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    ready.push_back(calls());
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::PhoneTimeLogWidget>()}));
    pumpUntilShown(t, first);
  }
  if (t.exists(find::byKey(ValueKey("phone-call-1"))))
    state.SkipWithError("the log built rows out of view");
  services = {};
}
BENCHMARK(BM_PhoneTimeFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rounds of both back to back: load on a shared machine comes and goes between them.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_PhoneTimeFirstFrame", "BM_BarePlainRows",
                             "call tiles with their chips and the app bar against bare rows")},
      7);
}
