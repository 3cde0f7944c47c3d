// The CRM report through CrmOpsReportService.load (four backend calls at once, each summing one
// section under the owner's row policies) with 10,000 open invoices, 20,000
// payments and 20,000 punches of 10 technicians in the period, against raw libpq reads of the same
// rows acting as the owner in one round trip, every value read; in one run (goal: at most 2 times),
// both warmed up first.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/services/reports/crm_ops_report_service.h"
#include "base/time.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kInvoices = 10000;
constexpr int kPaymentsPerInvoice = 2;
constexpr int kTechnicians = 10;
// Each pair is a clock-in and a clock-out: 10 technicians × 1,000 pairs × 2.
constexpr int kPunchPairsPerTech = 1000;  // 20,000 punches

struct Fixture {
  // The order of the inserts matters: payments are generated from the invoices already stored, and
  // punches from the stored technicians. Seeding uses the plain connection; the owner's connection
  // is opened afterwards, for the reads alone.
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "crm-report-bench", "Bench Crm")) {
    pg = bench::connect(env);
    const std::string org = "'" + owner.organizationId + "'::uuid";
    // Accepts only statements that return no rows, such as the inserts without a returning clause
    // and the analyze below.
    const auto exec = [&](const std::string& statement) {
      bench::check(PQexec(pg, statement.c_str()), PGRES_COMMAND_OK);
    };
    // Invoice 7 gets 100 + 7 × 1.25 = 108.75, the status at 1 + 7 % 3 = 2, 'overdue' (SQL arrays
    // count from 1), and a due date 7 days ago. Amounts start at 100 and the two payments below
    // come to 11 + 12 = 23, so every invoice keeps an open balance.
    exec("insert into public.invoices (organization_id, amount, status, due_date) select " + org +
         ", 100 + (i % 400) * 1.25, (array['sent','overdue','partial'])[1 + i % 3], "
         "current_date - (i % 150) from generate_series(1, " + std::to_string(kInvoices) + ") i");
    exec("insert into public.payments (organization_id, invoice_id, amount) select i.organization_id, "
         "i.id, 10 + k from public.invoices i, generate_series(1, " +
         std::to_string(kPaymentsPerInvoice) + ") k where i.organization_id = " + org);
    exec("insert into public.technicians (organization_id, full_name) select " + org +
         ", 'Tech ' || t from generate_series(1, " + std::to_string(kTechnicians) + ") t");
    // Pair d ends 1.5 × d hours before the current hour and starts one hour earlier. Pair 1 runs
    // from 2.5 to 1.5 hours ago and pair 2 from 4 to 3, so shifts never overlap. The oldest
    // clock-in lies 1,501 hours back, about 63 days, inside the 90-day period.
    exec("insert into public.time_card_punches (organization_id, technician_id, punch_type, punched_at) "
         "select " + org + ", t.id, p.kind, date_trunc('hour', now()) - (d * interval '1 hour') * 1.5 "
         "- case when p.kind = 'clock_in' then interval '1 hour' else interval '0' end "
         "from public.technicians t, generate_series(1, " + std::to_string(kPunchPairsPerTech) +
         ") d, (values ('clock_in'), ('clock_out')) p(kind) where t.organization_id = " + org);
    // Refreshes the planner's statistics after the bulk inserts, so that the reads are not planned
    // on outdated row counts.
    exec("analyze public.invoices, public.payments, public.time_card_punches");
    member = bench::connectAs(env, owner.userId);
    // Fixed once for the raw reads, so their period does not move while the benchmark runs.
    const std::string start = base::DateTime::now()
                                  .subtract(std::chrono::hours(24 * 90))
                                  .toUtc()
                                  .toIso8601String();
    const std::string open = "organization_id = " + org + " and status in ('sent','overdue','partial')";
    // Seven statements in one string. PostgreSQL takes several statements at once only in a simple
    // query, which has no parameters, so the values are spliced in as literals.
    rawReads =
        "select id, status, deal_value, probability from public.quote_requests where organization_id = " +
        org + "; select id, amount, status, due_date from public.invoices where " + open +
        "; select id, invoice_id, amount from public.payments where organization_id = " + org +
        " and invoice_id in (select id from public.invoices where " + open +
        "); select id, direction, message_type, status from public.sms_messages where organization_id = " +
        org + " and created_at >= '" + start +
        "'; select id, status from public.marketing_campaigns where organization_id = " + org +
        " and created_at >= '" + start +
        "'; select id, technician_id, punch_type, punched_at from public.time_card_punches where "
        "organization_id = " + org + " and punched_at >= '" + start +
        "' order by punched_at, id; select id, full_name from public.technicians where organization_id = " +
        org;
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

// The fixture is called for its effects alone: it signs the owner in and seeds the rows, even when
// this benchmark is the only one selected.
void BM_LoadReport(benchmark::State& state) {
  fixture();
  int invoices = 0;
  std::size_t techs = 0;
  for (auto _ : state) {
    const app::CrmOpsReport r = bench::wait(app::CrmOpsReportService::instance().load());
    // Reset for each report, since the aging buckets of one report must add up to the 10,000
    // invoices; a sum over several iterations would fail the check below.
    invoices = 0;
    for (const auto& b : r.arAging) invoices += b.count;
    techs = r.techUtilization.size();
    benchmark::DoNotOptimize(r.sms.outbound);
  }
  // Checks the last report outside the timed loop, so a fast but incomplete answer is reported as
  // an error and not as a good time.
  if (invoices != kInvoices || techs != static_cast<std::size_t>(kTechnicians))
    state.SkipWithError("the report missed rows");
  state.counters["invoices"] = invoices;
}
// The warm-up setting becomes part of the benchmark's name, as "/min_warmup_time:2.000". The names
// compared in main spell it out, so a changed warm-up must be changed there too.
BENCHMARK(BM_LoadReport)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the benchmarks run, as the fixture is built from it on first use. Without a
  // backend the program ends with status 0, so a missing setup does not count as a failure.
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport(
      {}, {{"BM_LoadReport/min_warmup_time:2.000", "BM_RawLibpqRead/min_warmup_time:2.000", 2.0}},
      5);
}
