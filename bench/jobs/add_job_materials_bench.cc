// One keystroke in the add-materials sheet over 20,000 local parts, against the bare parts read
// the sheet makes for it (SQLiteManager.getParts), in the same run (goal: at most 1.5 times).
// Each keystroke adds or takes back one character: "P-012" (100 parts) and "P-0123" (10 parts).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/add_job_materials_sheet.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace {

using namespace ui;

// Fills a temporary SQLite database with numbered parts, then times a changed search text in the
// sheet against getParts alone. Both benchmarks share one static Fixture and alternate between the
// same two searches, so they read the same rows in the same order. The directory override has to
// be set before the manager is initialized, or the database would not open in the temporary
// directory.
constexpr int kParts = 20'000;
const char* const kSearches[] = {"P-012", "P-0123"};

// The recursion's bound, 19999, must stay kParts - 1; the constructor's count check catches a
// mismatch. Part 123 becomes P-00123 with barcode 000000000123, price 34, cost 3.5 and quantity
// 23.
constexpr char kFill[] =
    "DELETE FROM local_parts;\n"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)\n"
    "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, barcode, price,\n"
    "  cost, quantity, organization_id, synced)\n"
    "SELECT 'pid-' || i, printf('P-%05d', i), printf('M%05d', i), 'Fitting size ' || (i % 40),\n"
    "  printf('0%011d', i), 1 + i % 90, 0.5 + i % 60, i % 25, 'org-1', 1 FROM n";

struct Fixture {
  Fixture() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/baltrune_add_materials_bench_XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    app::SQLiteManager::setDatabasesDirectoryOverride(dir);
    base::runUntil(app::SQLiteManager::instance().initialize());
    base::runUntil(app::SQLiteManager::database()->execute(kFill));
    if (base::runUntil(app::SQLiteManager::instance().getParts("")).size() != kParts)
      throw std::runtime_error("the fill made the wrong number of parts");
    app::AuthService::instance().setOrganizationContext(
        app::OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  ~Fixture() {
    app::SQLiteManager::resetForTesting();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BareGetParts(benchmark::State& state) {
  fixture();
  std::size_t rows = 0;
  int turn = 0;
  for (auto _ : state) {
    auto pending = app::SQLiteManager::instance().getParts(kSearches[turn++ % 2]);
    const auto& found = base::runUntil(pending);
    rows += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  // A search that matches nothing would be quick and make the baseline meaningless, so it is
  // reported as an error.
  if (rows == 0) state.SkipWithError("the read found no parts");
}
BENCHMARK(BM_BareGetParts)->Unit(benchmark::kMillisecond);

// The text changed in the open sheet, the read, and the list rebuilt and laid out.
void BM_SheetKeystroke(benchmark::State& state) {
  fixture();
  WidgetTester t;
  t.pumpWidget(App({.theme = app::WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .home = Scaffold({.body = make<app::AddJobMaterialsSheet>("JOB-1")})}));
  // Waiting for the first part to show keeps the sheet's opening load out of the timed loop.
  t.pumpUntil([&] { return t.exists(find::text("P-00000")); }, "the opened list");
  const Finder search = find::byKey(ValueKey("add-materials-search"));
  int turn = 0;
  for (auto _ : state) {
    t.enterText(search, kSearches[turn++ % 2]);
    t.pump();
  }
  // Each search lists its lowest part number first.
  const char* const firstRow = turn % 2 ? "P-01200" : "P-01230";
  // turn now equals the number of searches made. After three, the last index was 0, so "P-012" is
  // in the field and P-01200 must be shown; after an even number it is P-01230. P-00000 matches
  // neither search, so seeing it means the old list is still up.
  if (!t.exists(find::text(firstRow)) || t.exists(find::text("P-00000")))
    state.SkipWithError("the list did not follow the search");
}
BENCHMARK(BM_SheetKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_SheetKeystroke", "BM_BareGetParts", 1.5}});
}
