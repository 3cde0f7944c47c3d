// The availability calendar's load of one page's window (the read and the day map) over 2,000
// requests spread over the window's three months, against the bare read of the same requests in
// the same run (goal: at most 1.3 times as long). Needs the local backend's BALTRUNE_* variables
// (scripts/local-backend start prints them).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/schedule/availability_calendar_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/services/time_off/pto_service.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

std::optional<backend::testing::BackendEnv> env;
app::SyncContext ctx;
constexpr int kRequests = 2'000;
// A page in May: its window is 1 April to 30 June.
const base::DateTime kDay = base::DateTime::local(2027, 5, 12);
std::size_t shown = 0;  // requests of the window with a status the calendar shows

template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  return f.get();
}

void setUp() {
  backend::Db db(env->databaseUrl);
  const std::string org = backend::testing::createOrganization(db, "Availability bench");
  // 60 people, one to five days each, a tenth cancelled or declined.
  db.exec(
      "insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, ends_on, "
      "hours, status) "
      "select $1, u.id, (array['vacation','sick','personal','unpaid'])[1 + g % 4], "
      "date '2027-04-01' + (g * 37 % 91), date '2027-04-01' + (g * 37 % 91) + (g % 5), "
      "8 * (1 + g % 5), (array['pending','approved','auto_approved','approved','approved',"
      "'pending','approved','approved','approved','cancelled','approved','approved','declined',"
      "'approved','pending','approved','approved','approved','auto_approved','approved'])"
      "[1 + g % 20] "
      "from generate_series(1, " +
          std::to_string(kRequests) +
          ") g "
          "join (select gen_random_uuid() id, row_number() over () - 1 n from generate_series(1, "
          "60)) u "
          "on u.n = g % 60",
      {org});
  db.exec("analyze public.pto_requests");
  // A service-role client: the benchmark measures the calendar, not the row policies.
  app::SupaLoom::reinitialize(env->serviceKey, env->url);
  app::AuthService::instance().setOrganizationContext(
      app::OrganizationContext{.organizationId = org, .role = "owner"});
  ctx.client = app::SupaLoom::client();
  ctx.organizationId = org;
  const app::AvailabilityWindow w = app::availabilityWindow(kDay);
  shown = wait(app::PtoService::requestsOverlapping(ctx, w.from, w.to)).size();
}

void BM_CalendarWindowLoad(benchmark::State& state) {
  std::size_t days = 0;
  for (auto _ : state) {
    auto map = wait(app::loadAvailabilityDays({}, ctx, kDay));
    days = map.size();
    benchmark::DoNotOptimize(map);
  }
  if (days != 91) state.SkipWithError("the window lost days");
}

void BM_BareRequestsOverlapping(benchmark::State& state) {
  const app::AvailabilityWindow w = app::availabilityWindow(kDay);
  for (auto _ : state) {
    auto rows = wait(app::PtoService::requestsOverlapping(ctx, w.from, w.to));
    if (rows.size() != shown) state.SkipWithError("the read lost rows");
  }
}

BENCHMARK(BM_CalendarWindowLoad)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRequestsOverlapping)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "availability_window_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  setUp();
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {{"BM_CalendarWindowLoad/iterations:20/real_time",
                               "BM_BareRequestsOverlapping/iterations:20/real_time", 1.3}},
                             5);
}
