// The staff preview of 30 days of free times over 5,000 booked jobs: booking_slots through the
// service (REST, the procedure, decoding) against a plain select of those jobs over raw libpq
// under the owner's policies (goal: at most 3 times). The shop is open 08:00 to 17:00 every day
// with starts every 30 minutes and takes 25 jobs at a time, so some starts stay free and each is
// tested against its neighbouring jobs. Needs the local backend's BALTRUNE_* variables; without
// them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/services/booking/booking_availability_service.h"
#include "app/services/time_off/pto_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kJobs = 5000;
constexpr int kDays = 30;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "booking-bench", "Bench Booking")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    const char* org[] = {owner.organizationId.c_str()};
    bench::check(PQexecParams(pg,
                              "update public.organizations set booking_timezone = 'UTC', "
                              "booking_slot_minutes = 30, booking_default_duration_minutes = 60, "
                              "booking_lead_hours = 0, booking_horizon_days = 31, "
                              "booking_concurrent_jobs = 25 where id = $1::uuid",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    bench::check(PQexecParams(pg,
                              "insert into public.booking_availability_rules (organization_id, "
                              "weekday, starts_at, ends_at) select $1::uuid, d, '08:00', '17:00' "
                              "from generate_series(0, 6) d",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    // Spread over the open hours of the next 30 days, one to two hours each.
    bench::check(PQexecParams(pg,
                              "insert into public.jobs (organization_id, job_id, title, status, "
                              "scheduled_date, estimated_hours) select $1::uuid, 'B' || k, 'Busy', "
                              "'Scheduled', date_trunc('day', now()) + interval '1 day' * "
                              "(1 + k % 30) + interval '8 hours' + interval '15 minutes' * "
                              "((k * 7) % 32), 1 + (k % 5) / 4.0 from generate_series(1, 5000) k",
                              1, nullptr, org, nullptr, nullptr, 0),
                 PGRES_COMMAND_OK);
    PQclear(PQprepare(member, "jobs",
                      "select id, scheduled_date, estimated_hours, status from public.jobs "
                      "where organization_id = $1::uuid and scheduled_date >= $2::date "
                      "and scheduled_date < $3::date + 1",
                      3, nullptr));
    from = base::DateTime::now().add(std::chrono::hours(24));
    to = from.add(std::chrono::hours(24 * (kDays - 1)));
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  base::DateTime from = base::DateTime::now();
  base::DateTime to = base::DateTime::now();
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_SelectBookedJobs(benchmark::State& state) {
  auto& f = fixture();
  const std::string first = app::PtoService::_isoDate(f.from);
  const std::string last = app::PtoService::_isoDate(f.to);
  const char* args[] = {f.owner.organizationId.c_str(), first.c_str(), last.c_str()};
  for (auto _ : state) {
    PGresult* res = PQexecPrepared(f.member, "jobs", 3, args, nullptr, nullptr, 0);
    if (PQntuples(res) != kJobs) throw std::runtime_error("the select missed jobs");
    bench::check(res, PGRES_TUPLES_OK);
  }
}
BENCHMARK(BM_SelectBookedJobs)->Unit(benchmark::kMillisecond);

void BM_PreviewSlots(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const auto slots =
        bench::wait(app::BookingAvailabilityService::instance().previewSlots(f.from, f.to));
    if (slots.empty()) throw std::runtime_error("no free starts in 30 days");
  }
}
BENCHMARK(BM_PreviewSlots)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_PreviewSlots", "BM_SelectBookedJobs", 3.0}}, 3);
}
