// The accounting CSV export of an organization with 5,000 invoices (of 50 clients) and 10,000
// payments on the local backend: the whole export (the invoices with their payments read in pages
// over the REST interface under the owner's row policies, the clients in batches, both files built
// and written; the share answers at once) against one raw libpq read of the same invoices,
// payments and clients as the owner (for information: REST and files against a local read).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kInvoices = 5'000;
// Divided by kInvoices to get the payments per invoice, here 2. The division is on whole numbers,
// so this must stay a multiple of kInvoices or the raw read's row check fails.
constexpr int kPayments = 10'000;
// The invoice insert below writes this number out again as "i % 50"; the two must change together
// for the invoices to cover exactly these clients.
constexpr int kClients = 50;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "invoice-export-bench", "Bench Export")) {
    pg = bench::connect(env);
    org = owner.organizationId;
    const std::string o = "'" + org + "'::uuid";
    // Even clients get a company name with a comma in it, which a CSV field must quote; odd ones
    // get null, as the case has no else.
    bench::check(PQexec(pg, ("insert into public.clients (organization_id, client_id, first_name, "
                             "last_name, company_name) select " +
                             o +
                             ", 'C-' || i, 'First' || i, 'Last' || i, case when i % 2 = 0 then "
                             "'Company, ' || i end from generate_series(1, " +
                             std::to_string(kClients) + ") as i")
                                .c_str()),
                 PGRES_COMMAND_OK);
    // The database assigns the client ids, so invoices are tied to them by offset from the lowest,
    // which counts on one insert giving consecutive ids. With a lowest id of 101, invoice 1 gets
    // client 102, invoice 49 gets 150 and invoice 50 gets 101.
    const std::string firstClient =
        bench::scalar(pg, "select min(id) from public.clients where organization_id = " + o);
    // The values vary by row number: invoice 1 is 'sent' for 53.25. Every fifth has a note with a
    // comma and double quotes, so the export also pays for escaping. Creation times are a minute
    // apart, with invoice 1 the newest.
    bench::check(
        PQexec(pg, ("insert into public.invoices (organization_id, amount, status, "
                    "invoice_number, client_id, due_date, created_at, notes) select " +
                    o +
                    ", 50 + (i % 900) * 3.25, (array['draft','sent','paid','overdue'])[1 + i % 4], "
                    "'INV-E-' || i, " +
                    firstClient +
                    " + i % 50, now() + (i % 60) * interval '1 day', "
                    "now() - i * interval '1 minute', case when i % 5 = 0 then 'Note, \"quoted\" ' "
                    "|| i end from generate_series(1, " +
                    std::to_string(kInvoices) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    // Joins every invoice of the organization with p = 1 and 2, which gives 5,000 x 2 = 10,000
    // payments.
    bench::check(PQexec(pg, ("insert into public.payments (organization_id, invoice_id, amount, "
                             "payment_date, method) select " +
                             o +
                             ", inv.id, 25, now() - p * interval '1 hour', 'Cash' from "
                             "public.invoices inv, generate_series(1, " +
                             std::to_string(kPayments / kInvoices) +
                             ") as p where inv.organization_id = " + o)
                                .c_str()),
                 PGRES_COMMAND_OK);
    // Refreshes the planner's statistics after the bulk inserts, so queries are not planned on
    // stale row counts. PQexec returns only the last statement's result, but an error stops the
    // rest and is returned instead, so one check covers all three.
    bench::check(
        PQexec(pg, "analyze public.invoices; analyze public.payments; analyze public.clients"),
        PGRES_COMMAND_OK);
    member = bench::connectAs(env, owner.userId);
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }

  bench::SignedInOwner owner;
  std::string org;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// Returns the number of rows read, which the benchmark compares with the seeded counts.
int readAll(PGconn* pg, const std::string& query) {
  return static_cast<int>(bench::rowTexts(pg, query, {}).size());
}

void BM_RawReadOfTheRows(benchmark::State& state) {
  auto& f = fixture();
  const std::string o = "'" + f.org + "'::uuid";
  int invoices = 0, payments = 0;
  for (auto _ : state) {
    invoices =
        readAll(f.member,
                "select id, client_id, invoice_number, created_at, due_date, amount, status, "
                "notes from public.invoices where organization_id = " +
                    o + " order by created_at desc, id desc");
    payments =
        readAll(f.member,
                "select invoice_id, payment_date, amount, method, notes from public.payments "
                "where organization_id = " +
                    o + " order by invoice_id, id");
    readAll(f.member,
            "select id, company_name, first_name, last_name from public.clients where "
            "organization_id = " +
                o);
  }
  // Checked once after the loop, on the counts of the last iteration, so the check adds nothing to
  // the timing.
  if (invoices != kInvoices || payments != kPayments) state.SkipWithError("rows missing");
}
// The warm-up time becomes part of the reported name, "/min_warmup_time:1.000", and main looks the
// benchmark up by that full name.
BENCHMARK(BM_RawReadOfTheRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_ExportInvoicesQuickBooksCsv(benchmark::State& state) {
  // Called only for its effect: the sign-in and the seeded rows have to be there before the first
  // export.
  fixture();
  std::size_t paths = 0;
  // Stands in for the share step: it notes how many files it was given and finishes at once. It
  // holds paths by reference, and both paths and options outlive every export awaited below.
  app::QuickBooksExportOptions options{.share = [&](app::SharedFiles files) -> base::Future<void> {
    paths = files.paths.size();
    co_return;
  }};
  for (auto _ : state) {
    const auto error = bench::wait(app::exportInvoicesQuickBooksCsv(options));
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
  }
  // An export hands over two files, the invoices and the payments.
  if (paths != 2) state.SkipWithError("the files were not shared");
}
BENCHMARK(BM_ExportInvoicesQuickBooksCsv)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the time goes: the reads alone, and the files built from what they read.
void BM_ExportReadsOnly(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::readQuickBooksExportRows(f.org)).size());
}
BENCHMARK(BM_ExportReadsOnly)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_BuildFilesOnly(benchmark::State& state) {
  auto& f = fixture();
  // Read once before the loop, so only the building is timed; the rows are const and serve every
  // iteration.
  const auto rows = bench::wait(app::readQuickBooksExportRows(f.org));
  for (auto _ : state) benchmark::DoNotOptimize(app::buildQuickBooksCsv(rows).payments.size());
}
BENCHMARK(BM_BuildFilesOnly)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Only the whole export is paired with the raw read; the two partial benchmarks are there to
  // explain its time.
  return bench::runAndReport({},
                             {bench::forInformation(
                                 "BM_ExportInvoicesQuickBooksCsv/min_warmup_time:1.000",
                                 "BM_RawReadOfTheRows/min_warmup_time:1.000",
                                 "paged REST reads and both files written against one raw "
                                 "libpq read")},
                             5);
}
