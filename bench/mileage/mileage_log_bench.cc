// The travel log of 10,000 trips: the screen's first frame, the rows handed over ready (with their
// unbilled count, which the read makes) so that only the building counts, against the same rows as
// plain text in a lazy list.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/mileage/mileage_log_widget.h"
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

constexpr int kTrips = 10'000;
// Tall enough for the form and the first entries.
const TesterOptions kWindow{.size = {900, 1400}};

const std::vector<base::Json>& trips() {
  static const std::vector<base::Json> all = [] {
    const char* modes[] = {"car", "van", "equipment", "bicycle", "boat"};
    std::vector<base::Json> out;
    out.reserve(kTrips);
    for (int i = 0; i < kTrips; ++i) {
      const char* mode = modes[i % 5];
      char day[16];
      std::snprintf(day, sizeof day, "2025-%02d-%02d", 12 - (i / 28) % 12, 28 - i % 28);
      base::Json row = {
          {"id", kTrips - i},
          {"trip_date", day},
          {"miles", 3.5 + i % 40},
          {"rate_per_mile", 0.67},
          {"travel_mode", mode},
          {"unit", std::string(mode) == "equipment" ? "hr" : "mi"},
          {"start_location", i % 3 ? base::Json("Shop") : base::Json()},
          {"end_location", i % 3 ? base::Json("Site " + std::to_string(i)) : base::Json()},
          {"purpose", i % 4 ? base::Json() : base::Json("Delivery")},
          {"billed", i % 6 == 0}};
      out.push_back(std::move(row));
    }
    return out;
  }();
  return all;
}

// Each row's date and quantity as one plain text.
void BM_BarePlainRows(benchmark::State& state) {
  WidgetTester t(kWindow);
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = std::make_shared<std::vector<base::Json>>(trips());
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    const int n = static_cast<int>(rows->size());
    t.pumpWidget(App({.home = ListViewBuilder({
                          .itemCount = n,
                          .itemBuilder =
                              [rows](BuildContext&, int i) {
                                const auto& row = (*rows)[static_cast<std::size_t>(i)];
                                return Text(row.at("trip_date").get<std::string>() + " · " +
                                                std::to_string(row.at("miles").get<double>()),
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 96,
                      })}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
}
BENCHMARK(BM_BarePlainRows)->Unit(benchmark::kMillisecond);

// The log as the read hands it over: the rows and their unbilled count.
app::MileageLogs readyLog() {
  app::MileageLogs log{.rows = trips()};
  for (const auto& row : log.rows)
    if (!app::MileageService::isBilled(row)) ++log.unbilled;
  return log;
}

void BM_MileageFirstFrame(benchmark::State& state) {
  std::deque<app::MileageLogs> ready;
  auto& reads = app::MileageLogReads::overrides();
  reads.defaultRate = []() -> base::Future<double> { co_return 0.67; };
  // A coroutine, as the real read is, so that the screen takes the rows instead of copying them.
  reads.listLogs = [&]() -> base::Future<app::MileageLogs> {
    auto log = std::move(ready.front());
    ready.pop_front();
    co_return log;
  };
  reads.listClients = []() -> base::Future<std::vector<app::ClientsRow>> {
    co_return std::vector<app::ClientsRow>{};
  };
  const Finder first = find::byKey(ValueKey("mileage-entry-" + std::to_string(kTrips)));
  WidgetTester t(kWindow);
  for (auto _ : state) {
    state.PauseTiming();
    ready.push_back(readyLog());
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::MileageLogWidget>()}));
    pumpUntilShown(t, first);
  }
  if (t.exists(find::byKey(ValueKey("mileage-entry-1"))))
    state.SkipWithError("the log built rows out of view");
  reads = {};
}
BENCHMARK(BM_MileageFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rounds of both back to back: load on a shared machine comes and goes between them.
  return bench::runAndReport({},
                             {bench::forInformation("BM_MileageFirstFrame", "BM_BarePlainRows",
                                                    "the form above the list against bare rows")},
                             7);
}
