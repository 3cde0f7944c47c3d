// A 5,000-row CAD export read and diffed against a 5,000-line BOM (readFile and diffAgainstBom)
// against a plain CSV split of the same text and the BOM's lines read through raw libpq; and the
// cut-in of a 500-line change order through the app's client against the same writes in one raw
// libpq transaction (goal: at most 2 times). Needs the local backend's BALTRUNE_* variables;
// without them it says so and exits.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/services/engineering/cad_bom_import_service.h"
#include "app/services/engineering/eco_service.h"
#include "bench/backend_writes.h"
#include "bench/bench_ratio.h"
#include "platform/csv/csv_reader.h"

namespace {

constexpr int kRows = 5000;
constexpr int kCutInLines = 500;

struct Fixture {
  explicit Fixture(const backend::testing::BackendEnv& env)
      : owner(bench::signInOwner(env, "eco-bench", "Bench Changes")) {
    pg = bench::connect(env);
    member = bench::connectAs(env, owner.userId);
    org = "'" + owner.organizationId + "'::uuid";
    bom = bench::scalar(pg, "insert into public.assembly_boms (organization_id, name) values (" +
                                org + ", 'Diffed') returning id");
    run("insert into public.assembly_bom_lines (bom_id, sequence, part_number, description, "
        "quantity) select " + bom + ", g, 'P-' || g, 'Part ' || g, 2 from "
        "generate_series(1, " + std::to_string(kRows) + ") g");
    // Every tenth row changes its quantity, a few are new, the rest are the same.
    csv = "Part Number,Description,Quantity,Revision\n";
    for (int i = 1; i <= kRows; ++i)
      csv += (i % 250 == 0 ? "N-" : "P-") + std::to_string(i) + ",Part " + std::to_string(i) +
             "," + (i % 10 == 0 ? "3" : "2") + ",\n";
  }
  ~Fixture() {
    PQfinish(pg);
    PQfinish(member);
  }
  void run(const std::string& sql) const {
    bench::check(PQexec(pg, sql.c_str()), PGRES_COMMAND_OK);
  }

  // A BOM of 500 lines and a draft order changing each one's quantity; gives the order's id.
  std::string newCutIn(std::string& bomId) const {
    bomId = bench::scalar(pg, "insert into public.assembly_boms (organization_id, name) values (" +
                                  org + ", 'Cut in') returning id");
    run("insert into public.assembly_bom_lines (bom_id, sequence, part_number, quantity) select " +
        bomId + ", g, 'C-' || g, 1 from generate_series(1, " + std::to_string(kCutInLines) + ") g");
    const std::string eco = bench::scalar(
        pg, "insert into public.engineering_change_orders (organization_id, title, bom_id) values (" +
                org + ", 'Bench', " + bomId + ") returning id");
    run("insert into public.engineering_change_lines (eco_id, action, part_number, qty_per, "
        "sequence) select " + eco + ", 'change_qty', 'C-' || g, 4, g from generate_series(1, " +
        std::to_string(kCutInLines) + ") g");
    return eco;
  }

  bench::SignedInOwner owner;
  PGconn* pg = nullptr;
  PGconn* member = nullptr;
  std::string org, bom, csv;
};

std::optional<backend::testing::BackendEnv> env;

Fixture& fixture() {
  static Fixture f(*env);
  return f;
}

void BM_CsvSplitAndRawBomRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const auto records = csv::readRecords(f.csv);
    const auto lines = bench::rowTexts(
        f.member,
        "select id, part_id, part_number, description, quantity, drawing_url, drawing_rev from "
        "public.assembly_bom_lines where bom_id = " + f.bom + " order by sequence",
        {"part_number", "quantity"});
    if (records.size() != kRows + 1 || lines.size() != kRows) state.SkipWithError("wrong sizes");
  }
}
BENCHMARK(BM_CsvSplitAndRawBomRead)->Unit(benchmark::kMillisecond);

void BM_ReadAndDiffExport(benchmark::State& state) {
  auto& f = fixture();
  auto& cad = app::CadBomImportService::instance();
  const auto& tmpl = app::CadBomTemplates::byId("fusion360");
  std::size_t changes = 0;
  for (auto _ : state) {
    const auto read = cad.readFile(f.csv, "bench.csv", tmpl);
    const auto diff = bench::wait(cad.diffAgainstBom(std::stoll(f.bom), read.lines));
    changes = 0;
    for (const auto& line : diff) changes += line.action != app::CadBomDiffAction::unchanged;
  }
  // 480 quantity changes, 20 new parts and the 20 they replace.
  if (changes != 520) state.SkipWithError("the diff found the wrong changes");
}
BENCHMARK(BM_ReadAndDiffExport)->Unit(benchmark::kMillisecond);

// Where the read and diff's time goes: the export read alone, and the BOM's lines read and diffed
// against an empty export.
void BM_ReadExportOnly(benchmark::State& state) {
  auto& f = fixture();
  const auto& tmpl = app::CadBomTemplates::byId("fusion360");
  for (auto _ : state)
    benchmark::DoNotOptimize(app::CadBomImportService::instance().readFile(f.csv, "bench.csv", tmpl));
}
BENCHMARK(BM_ReadExportOnly)->Unit(benchmark::kMillisecond);

void BM_BomReadOnly(benchmark::State& state) {
  auto& f = fixture();
  std::size_t lines = 0;
  for (auto _ : state)
    lines = bench::wait(app::CadBomImportService::instance().diffAgainstBom(std::stoll(f.bom), {})).size();
  if (lines != kRows) state.SkipWithError("the BOM's lines were not all read");
}
BENCHMARK(BM_BomReadOnly)->Unit(benchmark::kMillisecond);

// The cut-in's writes set-based in one transaction: both snapshots with the revision moves, the
// quantities, the order applied.
void BM_RawCutInTransaction(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    std::string bom;
    const std::string eco = f.newCutIn(bom);
    const std::string snapshot =
        "insert into public.assembly_bom_revision_snapshots (organization_id, bom_id, revision, "
        "notes, lines_json, operations_json) select b.organization_id, b.id, b.revision, 'x', "
        "coalesce((select jsonb_agg(jsonb_build_object('sequence', l.sequence, 'part_id', "
        "l.part_id, 'part_number', l.part_number, 'description', l.description, 'quantity', "
        "l.quantity, 'unit', l.unit) order by l.sequence, l.id) from public.assembly_bom_lines l "
        "where l.bom_id = b.id), '[]'), '[]' from public.assembly_boms b where b.id = " + bom +
        "; update public.assembly_boms set revision = revision || '_2' where id = " + bom + ";";
    const std::string sql =
        "begin; select 1 from public.engineering_change_orders where id = " + eco +
        " for update; " + snapshot +
        "update public.assembly_bom_lines l set quantity = e.qty_per from "
        "public.engineering_change_lines e where e.eco_id = " + eco +
        " and l.bom_id = " + bom + " and l.part_number = e.part_number; " + snapshot +
        "update public.engineering_change_orders set status = 'applied', applied_at = now() "
        "where id = " + eco + "; commit;";
    state.ResumeTiming();
    bench::check(PQexec(f.member, sql.c_str()), PGRES_COMMAND_OK);
  }
}
BENCHMARK(BM_RawCutInTransaction)->Unit(benchmark::kMillisecond);

void BM_CutIn(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    std::string bom;
    const std::string eco = f.newCutIn(bom);
    state.ResumeTiming();
    const auto refusal = bench::wait(app::EcoService::instance().applyCutIn(std::stoll(eco)));
    if (refusal) state.SkipWithError(refusal->c_str());
  }
}
BENCHMARK(BM_CutIn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  env = bench::backendEnvOrSay();
  if (!env) return 0;
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {bench::forInformation(
                                  "BM_ReadAndDiffExport", "BM_CsvSplitAndRawBomRead",
                                  "the BOM's REST read and its JSON against raw libpq text rows"),
                                  {"BM_CutIn", "BM_RawCutInTransaction", 2.0}},
                             5);
}
