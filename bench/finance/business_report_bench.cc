// The business report through BusinessReportService.loadReport (its window reads, then the
// payments, lines, clients, technicians and job invoices by id lists, over the REST interface
// under the owner's row policies) with 2,000 invoices of the window, 3 payments and 3 lines each,
// against three raw libpq reads of the same rows acting as the owner (the window's invoices, their
// payments, their lines) in one round trip, every value read; in one run (for information),
// both warmed up first.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/reports/business_report_service.h"
#include "base/time.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kInvoices = 2000;
constexpr int kPerInvoice = 3;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "business-report-bench", "Bench Report")) {
    pg = bench::connect(env);
    const std::string org = owner.organizationId;
    const std::string client = bench::scalar(
        pg, "insert into public.clients (organization_id, client_id, first_name) values ('" + org +
                "'::uuid, gen_random_uuid()::text, 'Bench') returning id");
    const std::string n = std::to_string(kPerInvoice);
    bench::check(
        PQexec(pg, ("insert into public.invoices (organization_id, client_id, amount, status, "
                    "created_at) select '" +
                    org + "'::uuid, " + client +
                    ", 100 + (i % 400) * 1.25, (array['sent','overdue','paid','partial'])[1 + i % "
                    "4], now() - (i % 120) * interval '1 day' from generate_series(1, " +
                    std::to_string(kInvoices) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(
        PQexec(pg, ("insert into public.payments (organization_id, invoice_id, amount, method, "
                    "payment_date) select i.organization_id, i.id, 5 + k, case when k = 3 then "
                    "'Write Off' else 'Card' end, i.created_at + k * interval '1 day' from "
                    "public.invoices i, generate_series(1, " +
                    n + ") as k where i.organization_id = '" + org + "'::uuid")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(
        PQexec(pg, ("insert into public.invoice_items (organization_id, invoice_id, description, "
                    "quantity, unit_price) select i.organization_id, i.id, case when k = 3 then "
                    "'Write-off: rest' else 'Labour' end, 1, case when k = 3 then -5 else 50 end "
                    "from public.invoices i, generate_series(1, " +
                    n + ") as k where i.organization_id = '" + org + "'::uuid")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.invoices, public.payments, public.invoice_items"),
                 PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
    const std::string start =
        app::BusinessReportService::windowStart(base::DateTime::now()).toUtc().toIso8601String();
    const std::string window = "organization_id = '" + org + "'::uuid and created_at >= '" + start +
                               "' and (status is null or status <> 'draft')";
    rawReads = "select id, amount, status, client_id from public.invoices where " + window +
               "; select p.id, p.invoice_id, p.amount, p.method from public.payments p where "
               "p.invoice_id in (select id from public.invoices where " +
               window +
               "); select l.id, l.invoice_id, l.description, l.quantity, l.unit_price from "
               "public.invoice_items l where l.invoice_id in (select id from public.invoices "
               "where " +
               window + ")";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string rawReads;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_RawLibpqRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t rows = 0;
  for (auto _ : state) rows = bench::readEveryValue(f.member, f.rawReads);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RawLibpqRead)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

void BM_LoadReport(benchmark::State& state) {
  fixture();
  double invoiced = 0;
  for (auto _ : state) {
    const app::BusinessReport r = bench::wait(app::BusinessReportService::instance().loadReport());
    invoiced = r.invoiceSummary.totalInvoiced;
    benchmark::DoNotOptimize(r.avgTicket);
  }
  // Every invoice billed its two lines of 50 before the write-off of 5 was taken off its amount.
  if (invoiced <= 0) state.SkipWithError("the report counted no invoices");
  state.counters["invoiced"] = invoiced;
}
BENCHMARK(BM_LoadReport)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport(
      {},
      {bench::forInformation("BM_LoadReport/min_warmup_time:2.000",
                             "BM_RawLibpqRead/min_warmup_time:2.000",
                             "REST reads by id lists against three raw libpq reads in one round "
                             "trip")},
      5);
}
