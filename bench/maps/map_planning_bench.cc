// A day of 1,000 local jobs whose addresses were placed before: the map planning's day load
// (read, compose and scrub each address, answer it from the geocoding memory, make the pins)
// against the same getJobsForMap query alone, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/maps/job_geocoding_service.h"
#include "app/services/maps/job_map_planning_service.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "bench/bench_ratio.h"
#include "bench/scratch_local_database.h"

namespace {

using base::DateTime;

// Fills a local database with one day of jobs and a cached position for each address, then times
// the planning service's pins for that day and the bare job query over the same rows. The fixture
// is built on the first call, before the timed loop, and shared by both cases. Each case reports
// how many items its last pass found, so the two counts can be compared, but neither fails on a
// low one.
constexpr int kJobs = 1'000;
const DateTime kDay = DateTime::local(2026, 6, 15);

struct Fixture {
  Fixture() {
    auto& geocoder = app::JobGeocodingService::instance();
    geocoder.hosts().photon.clear();  // every address is in the cache; nothing may go out
    geocoder.hosts().nominatim.clear();
    // Run for its side effect, as its text says: the inserts below need the cache table. The hosts
    // are cleared first so that this lookup stays local too.
    base::runUntil(geocoder.geocodeAddress("make the cache table"));
    app::SQLiteManager::database()
        ->transaction([](sqlite::Transaction& t) -> base::Future<void> {
          const std::int64_t start = kDay.microsecondsSinceEpoch();
          for (int i = 0; i < kJobs; ++i) {
            const std::string street = std::to_string(100 + i) + " Main St";
            sqlite::ColumnValues row;
            row.emplace_back("job_Id", "J-" + std::to_string(i));
            row.emplace_back("title", "Job " + std::to_string(i));
            // Jobs start 80 seconds apart, in microseconds, so the last one (999 * 80 s) falls at
            // 22:12 and the whole set fits in the day. The cast matters: in 32-bit int the product
            // would overflow from i = 27.
            row.emplace_back("scheduled_date", start + std::int64_t(i) * 80'000'000);
            row.emplace_back("service_street", street);
            row.emplace_back("service_unit", i % 3 ? "" : "Unit 2");
            row.emplace_back("service_city", "Portland");
            row.emplace_back("service_state", "OR");
            row.emplace_back("service_zip", "97201");
            row.emplace_back("estimated_hours",
                             i % 4 ? sqlite::Value(1.5 + i % 7) : sqlite::Value());
            co_await t.insert("local_jobs", row);
            // Has to agree with the address the service composes from the row, or the cache would
            // not answer: i = 0 gives "100 Main St, Unit 2, Portland, OR 97201", and i = 1 gives
            // "101 Main St, Portland, OR 97201". A change to the columns above must be repeated
            // here.
            const std::string address = street + (i % 3 ? "" : ", Unit 2") + ", Portland, OR 97201";
            co_await t.insert("local_geocode_cache",
                              {{"address_key", app::JobGeocodingService::normalizeKey(address)},
                               {"latitude", 45.5 + i * 1e-4},
                               {"longitude", -122.6 - i * 1e-4},
                               {"updated_at", 1}});
          }
        })
        .get();
  }
  // Its initializer runs before the constructor's body, which already uses the database.
  bench::ScratchLocalDatabase local{"map_planning_bench"};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PinsForDay(benchmark::State& state) {
  fixture();
  auto& planning = app::JobMapPlanningService::instance();
  std::size_t pins = 0;
  for (auto _ : state) {
    // Drops the pins kept from the pass before, which could otherwise answer the call without the
    // work being timed. The geocoding cache stays filled.
    planning.invalidatePinCache();
    auto found = base::runUntil(planning.getPinsForDay(kDay));
    pins = found->size();
    benchmark::DoNotOptimize(found.get());
  }
  state.counters["pins"] = static_cast<double>(pins);
}
BENCHMARK(BM_PinsForDay)->Unit(benchmark::kMillisecond);

void BM_GetJobsForMapAlone(benchmark::State& state) {
  fixture();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto found = base::runUntil(app::SQLiteManager::instance().getJobsForMap(
        kDay.microsecondsSinceEpoch(), kDay.add(std::chrono::hours(24)).microsecondsSinceEpoch()));
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GetJobsForMapAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({bench::forInformation(
      "BM_PinsForDay", "BM_GetJobsForMapAlone",
      "the query alone, without the addresses composed, scrubbed and answered, and the pins")});
}
