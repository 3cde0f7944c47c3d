// The home screen's money figures through DashboardDataService.loadKpis (the invoice service's
// three reads over the REST interface, under the owner's row policies) with 2,000 outstanding
// invoices and 6,000 payments, against one raw libpq read of the same figures' rows acting as the
// owner: the count of outstanding invoices, their payments and this month's payments in one round
// trip, every value read; in one run (goal: at most 2 times), both warmed up first, as the
// backend's workers plan their statements on first use. Each of the three reads is also timed
// alone. The local figures answer at once here; the local bench measures them.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/dashboard/dashboard_data_service.h"
#include "app/services/invoices/invoice_service.h"
#include "base/time.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kInvoices = 2000;
constexpr int kPaymentsPerInvoice = 3;

app::DashboardKpiSources backendOnly() {
  app::DashboardKpiSources s;
  s.groups = [] { return app::DashboardKpiSources::Groups{}; };
  s.jobs = [] { return base::Future<std::vector<app::GetJobsRow>>::ready({}); };
  s.jobsOfDay = [](std::int64_t, std::int64_t) {
    return base::Future<std::vector<app::GetJobsCopyRow>>::ready({});
  };
  s.parts = [] { return base::Future<std::vector<app::GetPartsRow>>::ready({}); };
  return s;
}

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "dashboard-bench", "Bench Dashboard")),
        service(backendOnly()) {
    pg = bench::connect(env);
    const std::string org = owner.organizationId;
    const std::string client = bench::scalar(
        pg, "insert into public.clients (organization_id, client_id, first_name) values ('" + org +
                "'::uuid, gen_random_uuid()::text, 'Bench') returning id");
    bench::check(
        PQexec(pg, ("insert into public.invoices (organization_id, client_id, amount, status, "
                    "due_date, invoice_number) select '" +
                    org + "'::uuid, " + client +
                    ", 100 + (i % 400) * 1.25, (array['sent','overdue','draft','partial'])[1 + i % "
                    "4], now() + (i % 60) * interval '1 day', 'INV-D' || i from "
                    "generate_series(1, " +
                    std::to_string(kInvoices) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    // This month's money: cash and card, and a write-off on every seventh.
    bench::check(
        PQexec(pg, ("insert into public.payments (organization_id, invoice_id, amount, method, "
                    "payment_date) select i.organization_id, i.id, 5 + n, case when (i.id + n) % 7 "
                    "= 0 then 'write off' when n = 1 then 'Card' else 'Cash' end, now() from "
                    "public.invoices i, generate_series(1, " +
                    std::to_string(kPaymentsPerInvoice) + ") as n where i.organization_id = '" +
                    org + "'::uuid")
                       .c_str()),
        PGRES_COMMAND_OK);
    // Fresh statistics, as a database that has lived with these rows has: until autovacuum
    // comes round, the planner guesses the new rows' counts and joins badly.
    bench::check(PQexec(pg, "analyze public.invoices, public.payments"), PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    const base::DateTime now = base::DateTime::now().toLocal();
    const std::string monthStart =
        base::DateTime::local(now.year(), now.month(), 1).toUtc().toIso8601String();
    const std::string owed = "status in ('sent','overdue','draft','partial')";
    rawReads = "select count(*) from public.invoices where organization_id = '" + org +
               "'::uuid and " + owed +
               "; "
               "select p.invoice_id, p.amount, p.method from public.payments p join "
               "public.invoices i on i.id = p.invoice_id where i.organization_id = '" +
               org + "'::uuid and i." + owed +
               "; "
               "select id, amount, method from public.payments where organization_id = '" +
               org + "'::uuid and payment_date >= '" + monthStart + "'";
    rawSums = "select count(*) from public.invoices where organization_id = '" + org +
              "'::uuid and " + owed + "; select public.outstanding_invoice_balance('" + org +
              "'::uuid); select public.income_since('" + org + "'::uuid, '" + monthStart + "')";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  app::DashboardDataService service;
  std::string rawReads;
  std::string rawSums;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

std::size_t readAll(PGconn* pg, const std::string& statements) {
  if (!PQsendQuery(pg, statements.c_str())) throw std::runtime_error("send failed");
  std::size_t rows = 0;
  while (PGresult* res = PQgetResult(pg)) {
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      std::string error = PQresultErrorMessage(res);
      PQclear(res);
      throw std::runtime_error(error);
    }
    const int n = PQntuples(res), columns = PQnfields(res);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(PQgetvalue(res, r, c));
    rows += static_cast<std::size_t>(n);
    PQclear(res);
  }
  return rows;
}

void BM_RawLibpqRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = readAll(f.member, f.rawReads);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RawLibpqRead)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

// The backend's own sums, the three statements sent bare in one round trip.
void BM_RawLibpqSums(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(readAll(f.member, f.rawSums));
}
BENCHMARK(BM_RawLibpqSums)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

void BM_LoadKpis(benchmark::State& state) {
  auto& f = fixture();
  int invoices = 0;
  for (auto _ : state) {
    const app::DashboardKpiData data = bench::wait(f.service.loadKpis());
    invoices = data.outstandingInvoices;
    benchmark::DoNotOptimize(data.outstandingBalance);
  }
  if (invoices != kInvoices) state.SkipWithError("not every outstanding invoice was counted");
  state.counters["invoices"] = invoices;
}
BENCHMARK(BM_LoadKpis)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

// Where loadKpis' time goes: each of the invoice service's three reads alone.
void BM_OutstandingInvoiceCount(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        bench::wait(app::InvoiceService::instance().countOutstandingInvoices()));
}
BENCHMARK(BM_OutstandingInvoiceCount)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_OutstandingBalance(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::InvoiceService::instance().getOutstandingBalance()));
}
BENCHMARK(BM_OutstandingBalance)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_IncomeThisMonth(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::InvoiceService::instance().getIncomeThisMonth()));
}
BENCHMARK(BM_IncomeThisMonth)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport(
      {},
      {{"BM_LoadKpis/min_warmup_time:2.000", "BM_RawLibpqRead/min_warmup_time:2.000", 2.0},
       bench::forInformation("BM_LoadKpis/min_warmup_time:2.000",
                             "BM_RawLibpqSums/min_warmup_time:2.000",
                             "the backend's sums sent bare: no REST, no JSON")},
      5);
}
