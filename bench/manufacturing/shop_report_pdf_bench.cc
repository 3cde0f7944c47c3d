// The report builder's PDF of 2,000 shortage rows against the same cells laid out as one plain
// table on the same pages, in the same run: the header, the typographic mapping and the cell
// styling should cost little beyond the table itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/services/reports/shop_report_pdf_service.h"
#include "base/testing/build_paths.h"
#include "bench/bench_ratio.h"
#include "platform/pdf/pdf.h"

namespace {

using app::ShopReportBuilderService;
using app::ShopReportResult;

constexpr int kRows = 2000;

const pdf::FontSet& fonts() {
  static const std::shared_ptr<pdf::FontSet> set =
      pdf::FontSet::load({base::testing::sourcePath("assets/fonts")});
  return *set;
}

const ShopReportResult& result() {
  static const ShopReportResult r = [] {
    ShopReportResult out{.reportTemplate = &ShopReportBuilderService::templateById(
                             app::ShopReportTemplateId::shortageAging)};
    out.columnIds = out.reportTemplate->defaultColumnIds();
    for (int i = 0; i < kRows; ++i) {
      char part[16];
      std::snprintf(part, sizeof part, "PN-%05d", i);
      out.rows.push_back({{"part_number", part},
                          {"description", "Hinge pin \u00b7 zinc plated, 3/8 in"},
                          {"short_qty", "12.50"},
                          {"on_hand", "3"},
                          {"order_by", "2026-03-05"},
                          {"days_overdue", std::to_string(i % 30)},
                          {"source", "Build order"},
                          {"build_order", "BO-2026-" + std::to_string(1000 + i % 40)}});
    }
    return out;
  }();
  return r;
}

const base::DateTime kAt = base::DateTime::local(2026, 3, 5, 14, 7);

void BM_ShopReportPdf2000(benchmark::State& state) {
  for (auto _ : state) {
    pdf::Bytes bytes = app::ShopReportPdfService::buildPdf(result(), fonts(), kAt);
    benchmark::DoNotOptimize(bytes);
  }
}

// The same cells and headings in one default table on the same pages, nothing else.
void BM_PlainTablePdf2000(benchmark::State& state) {
  const ShopReportResult& r = result();
  pdf::Table table{.columns = std::vector<pdf::TableColumn>(r.columnIds.size())};
  pdf::TableRow heading;
  for (const std::string& h : r.headers()) heading.cells.push_back(pdf::Text{h});
  table.header.push_back(std::move(heading));
  for (const auto& row : r.rows) {
    pdf::TableRow line;
    for (const std::string& id : r.columnIds) line.cells.push_back(pdf::Text{row.at(id)});
    table.rows.push_back(std::move(line));
  }
  pdf::Document doc{.page = pdf::PageFormat::letterLandscape(),
                    .margins = pdf::Insets::all(28),
                    .body = {table},
                    .creationDate = "2026-03-05T14:07:00"};
  for (auto _ : state) {
    pdf::Bytes bytes = pdf::render(doc, fonts());
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK(BM_ShopReportPdf2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTablePdf2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAlternating({"BM_ShopReportPdf2000", "BM_PlainTablePdf2000", 1.2}, 7);
}
