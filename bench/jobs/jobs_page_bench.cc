// The jobs page's search list over 10,000 local jobs, headless with the engine's layout, in one
// run:
// - the page's first frame (query, invoice filter, the rows in view) against the same local
//   query plus a lazy list of plain text rows;
// - moving the highlight one row against that first frame, with the rows each move rebuilds;
// - one invoiced-flag notice (a reload of markers and list) against that first frame;
// - the first frame of both through the GTK renderer on a real window (needs a display).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "engine/render_gtk/embedder.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

constexpr int kJobs = 10'000;
constexpr int kClients = 50;

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/baltrune_jobs_page_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    auto db = app::SQLiteManager::database();
    db->transaction([](sqlite::Transaction& t) -> base::Future<void> {
        for (int i = 0; i < kClients; ++i) {
          co_await t.insert("local_clients", {{"id", i + 1},
                                              {"client_id", "C-" + std::to_string(i)},
                                              {"first_name", "First" + std::to_string(i)},
                                              {"last_name", "Last" + std::to_string(i)}});
        }
        for (int i = 0; i < kJobs; ++i) {
          co_await t.insert("local_jobs",
                            {{"job_id", "J-" + std::to_string(i)},
                             {"client_id", "C-" + std::to_string(i % kClients)},
                             {"title", "Job " + std::to_string(i)},
                             {"description", "Generated job number " + std::to_string(i)},
                             {"status", "pending"},
                             {"is_invoiced", i % 3 == 0 ? 1 : 0},
                             {"scheduled_date", 1'773'100'800'000'000LL + i * 60'000'000LL}});
        }
      }).get();
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  ~Fixture() {
    app::SQLiteManager::resetForTesting();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string dir;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

app::JobsPageServices offline() {
  return {.isOnline = [] { return false; }};
}

Widget jobsPage() {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(),
              .home = Scaffold({.body = make<app::JobsWidget>(std::nullopt, offline())})});
}

// The page reloads after its first frame; that read runs on the database thread after the
// timing stops and must end before the next iteration's first read, which would queue behind it.
void waitForTheDatabase() {
  base::runUntil(app::SQLiteManager::database()->run([](sqlite::Connection&) { return 0; }));
}

std::uint64_t rebuilds() {
  return Binding::instance().buildOwner().stats().rebuilds;
}

// Times one first frame of what `build` gives per iteration; taking it down again is not timed.
template <typename Build>
void timeFirstFrames(benchmark::State& state, Build build) {
  fixture();
  WidgetTester t;
  std::size_t rows = 0;
  for (auto _ : state) {
    t.pumpWidget(build());
    state.PauseTiming();
    rows = t.count(find::byKind("ListItem"));
    t.pumpWidget(SizedBox({}));
    waitForTheDatabase();
    state.ResumeTiming();
  }
  state.counters["rows_built"] = static_cast<double>(rows);
}

void BM_SearchListFirstFrame(benchmark::State& state) {
  timeFirstFrames(state, jobsPage);
}
BENCHMARK(BM_SearchListFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(6);

// The same query, and its titles in a lazy list of plain text rows.
Widget queryAndPlainLazyList() {
  auto jobs = std::make_shared<std::vector<app::GetJobsRow>>(
      base::runUntil(app::SQLiteManager::instance().getJobs("")));
  return App({.home = Scaffold(
                  {.body = ListViewBuilder({.itemCount = static_cast<int>(jobs->size()),
                                            .itemBuilder =
                                                [jobs](BuildContext&, int i) {
                                                  return Text(
                                                      (*jobs)[static_cast<std::size_t>(i)].title());
                                                },
                                            .itemExtent = 96})})});
}

void BM_QueryAndPlainLazyList(benchmark::State& state) {
  timeFirstFrames(state, queryAndPlainLazyList);
}
BENCHMARK(BM_QueryAndPlainLazyList)->Unit(benchmark::kMillisecond)->Iterations(6);

// The same two first frames through the GTK renderer: a window of its own per iteration, timed
// from the tree's attach until the rows in view are native widgets on the window.
template <typename Build>
void timeGtkFirstFrames(benchmark::State& state, Build build) {
  fixture();
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), host);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    auto embedder = std::make_unique<render_gtk::Embedder>(host);
    state.ResumeTiming();
    embedder->run(build());
    // Until the first load has landed and its rows are native widgets on the window (the page's
    // reload after its first frame is not part of the first frame).
    auto rowsShown = [&] {
      std::size_t n = 0;
      visitTree(*embedder->binding().rootElement(), [&](Element& e) {
        if (auto* r = dynamic_cast<RenderElement*>(&e); r && std::string(r->kind()) == "ListItem")
          ++n;
      });
      return n;
    };
    // The window draws frames of its own too, so the rows are looked for after every turn. Only
    // the loop's own turns, as in the program: draining the tasks would also wait for every read
    // on the database thread, the page's reload after its first frame among them.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    rows = rowsShown();
    while (rows == 0 && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
      while (gtk_events_pending()) gtk_main_iteration();
      if (embedder->binding().hasScheduledFrame()) embedder->drawFrameNow();
      rows = rowsShown();
    }
    if (rows == 0) state.SkipWithError("no rows within 30 s");
    // GTK sizes and draws what the frame made.
    while (gtk_events_pending()) gtk_main_iteration();
    state.PauseTiming();
    embedder.reset();
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    waitForTheDatabase();
    state.ResumeTiming();
  }
  state.counters["rows_built"] = static_cast<double>(rows);
}

void BM_GtkSearchListFirstFrame(benchmark::State& state) {
  timeGtkFirstFrames(state, jobsPage);
}
BENCHMARK(BM_GtkSearchListFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_GtkQueryAndPlainLazyList(benchmark::State& state) {
  timeGtkFirstFrames(state, queryAndPlainLazyList);
}
BENCHMARK(BM_GtkQueryAndPlainLazyList)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_MoveHighlightOneRow(benchmark::State& state) {
  fixture();
  WidgetTester t;
  t.pumpWidget(jobsPage());
  t.pumpAndSettle();
  t.enterText(find::byKey(ValueKey("jobs-search-field")), "");
  bool down = true;
  const std::uint64_t before = rebuilds();
  std::size_t rowsBuilt = 0;
  for (auto _ : state) {
    t.sendKey(down ? LogicalKey::arrowDown : LogicalKey::arrowUp);
    Binding::instance().drawFrame();
    down = !down;
  }
  rowsBuilt = t.count(find::byKind("ListItem"));
  state.counters["rows_built"] = static_cast<double>(rowsBuilt);
  state.counters["elements_rebuilt_per_move"] =
      static_cast<double>(rebuilds() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MoveHighlightOneRow)->Unit(benchmark::kMillisecond);

void BM_InvoicedFlagNotice(benchmark::State& state) {
  fixture();
  WidgetTester t;
  t.pumpWidget(jobsPage());
  t.pumpAndSettle();
  for (auto _ : state) {
    app::JobInvoiceStatusService::instance().notifyListeners();
    Binding::instance().drawFrame();
  }
  state.counters["rows_built"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_InvoicedFlagNotice)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({
      {"BM_SearchListFirstFrame/iterations:6", "BM_QueryAndPlainLazyList/iterations:6", 1.5},
      {"BM_MoveHighlightOneRow", "BM_SearchListFirstFrame/iterations:6", 0.1},
      {"BM_InvoicedFlagNotice/iterations:6", "BM_SearchListFirstFrame/iterations:6", 1.2},
      {"BM_GtkSearchListFirstFrame/iterations:6", "BM_GtkQueryAndPlainLazyList/iterations:6", 1.5},
  });
}
