// The invoice list of an organization with 10,000 invoices on the local backend and 10,000 jobs
// on the device. Its first frame (the invoices read through InvoiceService in pages over the REST
// interface under the owner's row policies, the device's jobs read through SQLiteManager, then
// the lazy list built) against one raw libpq read of the same invoices as the owner plus a bare
// SQLite select of the same jobs, drawn as plain text rows in a lazy list (goal: at most 2 times).
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/invoices/invoice_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/invoices/invoice_service.h"
#include "base/run_loop.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "bench/sqlite_rows.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using bench::pumpUntilShown;
namespace fs = std::filesystem;

// The raw benchmark checks its row count against this, so a read cut short is reported as an error
// instead of as a good time.
constexpr int kInvoices = 10'000;
constexpr int kJobs = 10'000;
// The server's invoices use client ids 1 + i % 50, written out in the SQL, and the device's
// clients get ids 1 to 50 from this count. Change both together.
constexpr int kClients = 50;

// Sets up both sides of the list: invoices on the backend, clients and jobs in a device database
// in a temporary directory. It also keeps the raw connections and the prepared jobs statement, so
// the baseline spends no measured time on connecting or preparing.
struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "invoice-list-bench", "Bench Invoices")) {
    pg = bench::connect(env);
    const std::string org = owner.organizationId;
    bench::check(
        PQexec(pg, ("insert into public.invoices (organization_id, amount, status, "
                    "invoice_number, client_id, due_date, created_at) select '" +
                    org +
                    "'::uuid, 50 + (i % 900) * 3.25, (array['draft','sent','paid','overdue'])"
                    "[1 + i % 4], 'INV-B-' || i, 1 + i % 50, now() + (i % 60) * interval '1 day', "
                    "now() - i * interval '1 minute' from generate_series(1, " +
                    std::to_string(kInvoices) + ") as i")
                       .c_str()),
        PGRES_COMMAND_OK);
    bench::check(PQexec(pg, "analyze public.invoices"), PGRES_COMMAND_OK);
    // Invoice 1 has the latest creation time, one minute before the insert, so it heads a list
    // sorted newest first. Its id gives the row key that the first-frame benchmark waits for.
    newest = bench::scalar(pg, "select max(id) from public.invoices where organization_id = '" +
                                   org + "'::uuid and invoice_number = 'INV-B-1'");
    member = bench::connectAs(env, owner.userId);
    rawRead = "select * from public.invoices where organization_id = '" + org +
              "'::uuid order by created_at desc, id desc";

    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/baltrune_invoice_list_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    // Set before initialize, so that the database is made in the temporary directory, where the
    // raw connection below opens it.
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    // All 10,050 rows go into one transaction, which avoids a commit per row. The get() at the end
    // blocks until it is done, so the rows are in place before the second connection opens.
    app::SQLiteManager::database()
        ->transaction([](sqlite::Transaction& t) -> base::Future<void> {
          for (int i = 0; i < kClients; ++i) {
            co_await t.insert("local_clients", {{"id", i + 1},
                                                {"client_id", "C-" + std::to_string(i)},
                                                {"first_name", "First" + std::to_string(i)},
                                                {"last_name", "Last" + std::to_string(i)}});
          }
          for (int i = 0; i < kJobs; ++i) {
            // Jobs are dealt out to the 50 clients in turn, so job 53 belongs to "C-3". Every
            // third one, from job 0, is already invoiced: 3,334 of the 10,000.
            co_await t.insert("local_jobs",
                              {{"job_id", "J-" + std::to_string(i)},
                               {"client_id", "C-" + std::to_string(i % kClients)},
                               {"title", "Job " + std::to_string(i)},
                               {"status", "pending"},
                               {"is_invoiced", i % 3 == 0 ? 1 : 0},
                               {"estimated_hours", 1.5},
                               {"scheduled_date", 1'773'100'800'000'000LL + i * 60'000'000LL}});
          }
        })
        .get();
    // A second, read-only connection that bypasses SQLiteManager, so the baseline pays for SQLite
    // alone.
    if (sqlite3_open_v2((fs::path(dir) / "client_list.db").c_str(), &lite, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the device database");
    // The SQL text comes from the app's own query header, so a change to that query reaches the
    // baseline as well.
    const std::string sql = app::jobSearchSql(false);
    if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &jobsStmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(lite));
  }
  // The statement is finalized before its connection is closed, since sqlite3_close refuses while
  // one is open. The manager is reset before its directory is deleted, and the error code overload
  // keeps a failed delete from throwing out of a destructor.
  ~Fixture() {
    sqlite3_finalize(jobsStmt);
    sqlite3_close(lite);
    PQfinish(pg);
    PQfinish(member);
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  bench::SignedInOwner owner;
  std::string rawRead;
  std::string newest;
  std::string dir;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  sqlite3* lite = nullptr;
  sqlite3_stmt* jobsStmt = nullptr;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

// The list reads the jobs beside the invoices; its first frame is done once both are in.
int jobsRead = 0;

// Queues an empty job on the device database and returns when it has run. It is called while the
// timing is paused, so that this wait does not count towards the next frame.
void waitForTheDatabase() {
  base::runUntil(app::SQLiteManager::database()->run([](sqlite::Connection&) { return 0; }));
}

void BM_RawReadsPlainRows(benchmark::State& state) {
  auto& f = fixture();
  WidgetTester t;
  std::size_t read = 0;
  int jobs = 0;
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    // Replaces the former list with an empty box, untimed, so each iteration mounts a new list
    // instead of updating the old one.
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    // Shared with the item builder, which holds its own reference: a lazy list calls its builder
    // for as long as it is mounted, after this iteration's variable is gone.
    auto rows = std::make_shared<std::vector<std::string>>(
        bench::rowTexts(f.member, f.rawRead, {"invoice_number", "status", "amount"}));
    jobs = bench::readEveryColumn(f.jobsStmt, text);
    read = rows->size();
    t.pumpWidget(App({.home = ListViewBuilder({
                          .itemCount = static_cast<int>(rows->size()),
                          .itemBuilder =
                              [rows](BuildContext&, int i) {
                                return Text((*rows)[static_cast<std::size_t>(i)],
                                            {.key = ValueKey("bare-" + std::to_string(i))});
                              },
                          .itemExtent = 76,
                      })}));
    // The baseline's time ends when its first row is on screen, the same kind of end point as in
    // the measured list.
    pumpUntilShown(t, find::byKey(ValueKey("bare-0")));
  }
  if (read != kInvoices || jobs != kJobs) state.SkipWithError("the raw reads missed rows");
}
BENCHMARK(BM_RawReadsPlainRows)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

Widget listApp() {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(),
              .home = make<app::InvoiceListWidget>(app::InvoiceListProps{})});
}

void BM_InvoiceListFirstFrame(benchmark::State& state) {
  auto& f = fixture();
  app::InvoiceListServices services = app::InvoiceListServices::app();
  // The original function is copied out first; the wrapper calls this copy, as calling through
  // services would lead back to itself.
  auto localJobs = services.localJobs;
  services.localJobs = [localJobs]() -> base::Future<std::vector<app::GetJobsRow>> {
    auto rows = co_await localJobs();
    // Counts only a read that brought all 10,000 jobs, so a partial or empty answer cannot end the
    // wait below.
    if (rows.size() == kJobs) ++jobsRead;
    co_return rows;
  };
  // Must be in place before the list is first built; the call after the loop puts the app's own
  // services back for later benchmarks.
  app::InvoiceListServices::setForTesting(services);
  const Finder first = find::byKey(ValueKey("invoice-row-" + f.newest));
  WidgetTester t;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    waitForTheDatabase();
    // Taken before the new list is mounted, so only a read it starts can reach the mark: with 4
    // reads done, the loop below waits for the fifth.
    const int want = jobsRead + 1;
    state.ResumeTiming();
    t.pumpWidget(listApp());
    pumpUntilShown(t, first);
    // The invoice row can show before the jobs are in. Each pass handles the main loop events that
    // are ready, without blocking, then pumps a frame, until the jobs read has been counted.
    while (jobsRead < want) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      t.pump(std::chrono::milliseconds(1));
    }
  }
  // Only rows near the visible part should exist. Far more than a screenful of the 10,000 would
  // mean that the list is no longer lazy and its time measures something else.
  if (t.count(find::byKind("ListItem")) > 40) state.SkipWithError("rows out of view were built");
  app::InvoiceListServices::setForTesting(std::nullopt);
}
BENCHMARK(BM_InvoiceListFirstFrame)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

// Where the first frame's time goes: each read alone.
void BM_GetAllInvoices(benchmark::State& state) {
  // Signs the owner in and seeds the invoices if no earlier benchmark has, outside the timed loop.
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::InvoiceService::instance().getAllInvoices()).size());
}
BENCHMARK(BM_GetAllInvoices)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_GetLocalJobs(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::wait(app::SQLiteManager::instance().getJobs("")).size());
}
BENCHMARK(BM_GetLocalJobs)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Only the first frame is held to the limit of 2.0; the two single reads are not part of the
// comparison. The names carry the warm-up suffix that the registrations above give them, so a
// changed warm-up time must be changed here too.
int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  // Alternating rounds: the backend's workers and the database share a busy machine.
  return bench::runAndReport({},
                             {{"BM_InvoiceListFirstFrame/min_warmup_time:1.000",
                               "BM_RawReadsPlainRows/min_warmup_time:1.000", 2.0}},
                             5);
}
