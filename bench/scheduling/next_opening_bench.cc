// The next-opening search finding nothing in 30 days, for 40 technicians and a job that needs two
// stations and a truck, over 5,000 busy intervals, beside a plain loop of the same overlap tests
// over the same records (the linear scans the search cannot do without). Goal: at most 1.5 times,
// the median of 3 alternating rounds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <random>

#include "app/schedule/next_opening.h"
#include "bench/bench_ratio.h"

namespace {

using namespace std::chrono;

constexpr int kTechnicians = 40;
constexpr int kBusy = 5000;

app::NextOpeningRequest makeRequest() {
  const intl::TimeZone zone = *intl::TimeZone::named("America/New_York");
  app::NextOpeningRequest r;
  r.from = base::DateTime::utc(2026, 3, 2, 13);  // Monday 08:00 in New York
  r.until = r.from.add(hours(24 * 30));
  r.durationMinutes = 90;
  r.timeZone = zone;
  r.resourceIds = {1001, 1002};
  r.truckIds = {2001};
  for (int i = 0; i < kTechnicians; ++i)
    r.crew.push_back({i + 1, "Technician " + std::to_string(i + 1), std::nullopt});
  // The shop is closed for the whole horizon, so every candidate is tried at every point.
  r.closures.push_back({r.from, r.until, std::nullopt});
  for (int i = 0; i < 20; ++i)
    r.closures.push_back({r.from.add(hours(24 * i + 1)), r.from.add(hours(24 * i + 3)),
                          std::int64_t{i % kTechnicians + 1}});
  r.daysOff.push_back({7, 2026y / March / 10, 2026y / March / 12});
  r.daysOff.push_back({19, 2026y / March / 20, 2026y / March / 20});
  // Other jobs of the technicians (a few of the stations' and the truck's among them) at
  // random half hours in the horizon, 1 to 3 hours long.
  std::mt19937 random(57);
  std::uniform_int_distribution<int> halfHour(0, 30 * 48 - 1), length(2, 6), tech(1, kTechnicians),
      other(1, 100);
  for (int i = 0; i < kBusy; ++i) {
    const base::DateTime start = r.from.add(minutes(30 * halfHour(random)));
    const base::DateTime end = start.add(minutes(30 * length(random)));
    const int kind = other(random);
    if (kind == 1) {
      r.busy.push_back({start, end, std::nullopt, 1001, std::nullopt});
    } else if (kind == 2) {
      r.busy.push_back({start, end, std::nullopt, std::nullopt, 2001});
    } else if (kind <= 10) {
      r.busy.push_back({start, end, std::nullopt, 3000 + kind, std::nullopt});
    } else {
      r.busy.push_back({start, end, std::int64_t{tech(random)}, std::nullopt, std::nullopt});
    }
  }
  return r;
}

const app::NextOpeningRequest& request() {
  static const app::NextOpeningRequest r = makeRequest();
  return r;
}

void BM_NextOpeningNothingFound(benchmark::State& state) {
  const app::NextOpeningRequest& r = request();
  for (auto _ : state) {
    std::optional<app::NextOpening> found = app::NextOpeningSearch::find(r);
    if (found) state.SkipWithError("the search found a slot");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_NextOpeningNothingFound)->Unit(benchmark::kMillisecond);

bool overlaps(const base::DateTime& s, const base::DateTime& e, const base::DateTime& bs,
              const base::DateTime& be) {
  return s.isBefore(be) && bs.isBefore(e);
}

// The search's scans without its calendar: every half hour the stations and the truck, then
// for each technician the absences, the days off (by id only, so nobody is left out by them) and
// the technician's other jobs.
void BM_PlainOverlapLoop(benchmark::State& state) {
  const app::NextOpeningRequest& r = request();
  for (auto _ : state) {
    long hits = 0, dayOffTests = 0;
    for (base::DateTime t = r.from; t.isBefore(r.until); t = t.add(minutes(30))) {
      const base::DateTime end = t.add(minutes(r.durationMinutes));
      bool free = true;
      for (std::int64_t id : r.resourceIds)
        for (const app::BusyInterval& b : r.busy)
          if (free && b.resourceId == id && overlaps(t, end, b.start, b.end)) free = false;
      for (std::int64_t id : r.truckIds)
        for (const app::BusyInterval& b : r.busy)
          if (free && b.truckId == id && overlaps(t, end, b.start, b.end)) free = false;
      if (!free) continue;
      for (const app::CrewMember& c : r.crew) {
        bool out = false;
        for (const app::ClosedWindow& w : r.closures)
          if (!out && w.technicianId == c.id && overlaps(t, end, w.start, w.end)) out = true;
        for (const app::DayOff& d : r.daysOff) dayOffTests += d.technicianId == c.id;
        if (out) continue;
        for (const app::BusyInterval& b : r.busy) {
          if (b.technicianId == c.id && overlaps(t, end, b.start, b.end)) {
            ++hits;
            break;
          }
        }
      }
    }
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(dayOffTests);
  }
}
BENCHMARK(BM_PlainOverlapLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("TZ", "America/Chicago", 1);
  tzset();
  benchmark::Initialize(&argc, argv);
  return bench::runAlternating(
      {.subject = "BM_NextOpeningNothingFound", .baseline = "BM_PlainOverlapLoop", .goal = 1.5}, 3);
}
