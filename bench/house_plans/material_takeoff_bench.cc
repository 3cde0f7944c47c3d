// A 5,000-line CSV take-off parsed, merged and matched against 5,000 catalog parts, as the
// add-materials sheet imports it, against reading the same file with the bare CSV reader and
// looking each row's part number up in a hash map.
//
// The take-off is a builder's mix: 60% of the rows carry a part number of the catalog (written in
// another case and with other punctuation), 20% name a catalog description exactly, 10% a
// description that contains one, 10% nothing in inventory.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/material_inventory_matcher.h"
#include "app/services/material_line_parser.h"
#include "bench/bench_ratio.h"
#include "platform/csv/csv_reader.h"

namespace {

constexpr int kLines = 5000;
constexpr int kParts = 5000;

const char* const kMaterials[] = {
    "Drywall screw", "Joist hanger",  "PEX tubing", "Copper elbow",
    "Roofing nail",  "OSB sheathing", "Stud",       "Wire nut",
    "Caulk tube",    "Primer",        "Deck board", "Anchor bolt",
    "Hinge",         "Shingle",       "Rebar",      "Insulation batt"};
const char* const kSizes[] = {"1/2\"", "3/4\"", "2x4x8", "1-5/8", "4x8", "10 ft", "#8", "2 in"};

std::string description(int i) {
  return std::string(kMaterials[i % 16]) + " " + kSizes[(i / 16) % 8] + " grade " +
         std::to_string(i);
}

const app::MaterialCatalog& catalogParts() {
  static const auto* parts = [] {
    auto* out = new std::vector<app::MaterialCatalogPart>();
    for (int i = 0; i < kParts; ++i) {
      app::MaterialCatalogPart p;
      p.id = i + 1;
      p.partNumber = "PN-" + std::to_string(100000 + i);
      if (i % 3 == 0) p.mfgPartNumber = "MFG" + std::to_string(i);
      p.description = description(i);
      p.barcode = std::to_string(7000000000 + i);
      p.cost = 1 + i % 50;
      p.quantity = i % 9;
      out->push_back(std::move(p));
    }
    return out;
  }();
  static const app::MaterialCatalog catalog(*parts);
  return catalog;
}

const std::string& takeoff() {
  static const std::string text = [] {
    std::string out = "Description,Part #,Qty,Unit,Unit Price,Store\n";
    for (int i = 0; i < kLines; ++i) {
      const int part = (i * 7919) % kParts;
      const int kind = i % 10;
      std::string title, number;
      if (kind < 6) {
        title = description(part);
        number = "pn " + std::to_string(100000 + part);
      } else if (kind < 8) {
        title = description(part);
      } else if (kind < 9) {
        title = description(part) + " galvanized";
      } else {
        title = "Custom trim piece " + std::to_string(i);
      }
      out += "\"" + title + "\"," + number + "," + std::to_string(1 + i % 12) + "," +
             (i % 2 ? "box" : "") + "," + (i % 4 ? "$12.50" : "") + ",Lumber yard\n";
    }
    return out;
  }();
  return text;
}

using PartsByNumber = std::unordered_map<std::string, const app::MaterialCatalogPart*>;

PartsByNumber partsByNumber() {
  PartsByNumber byNumber;
  for (const auto& p : catalogParts().parts()) byNumber.emplace(*p.partNumber, &p);
  return byNumber;
}

std::size_t readAndLookUp(const PartsByNumber& byNumber) {
  std::size_t found = 0;
  const auto rows = csv::readRecords(takeoff());
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (rows[r].size() > 1 && byNumber.count(rows[r][1])) ++found;
  return found;
}

void parseAndMatch(benchmark::State& state, const app::MaterialCatalog& catalog) {
  auto lines =
      app::MaterialLineParser::merge(app::MaterialLineParser::parse(takeoff(), "takeoff.csv"));
  std::size_t matched = 0;
  // Each line moves into its review row, as the sheet keeps them.
  for (auto& line : lines)
    if (app::MaterialInventoryMatcher::match(std::move(line), catalog).part) ++matched;
  benchmark::DoNotOptimize(matched);
  if (lines.size() != kLines) state.SkipWithError("the take-off lost lines");
  if (matched != kLines * 9 / 10) state.SkipWithError("unexpected number of matches");
}

// An import into the sheet, whose catalog was loaded (and its lookups built) when it opened.
void BM_CsvAndHashLookup(benchmark::State& state) {
  const PartsByNumber byNumber = partsByNumber();
  for (auto _ : state) benchmark::DoNotOptimize(readAndLookUp(byNumber));
}
BENCHMARK(BM_CsvAndHashLookup)->Unit(benchmark::kMillisecond);

void BM_ParseAndMatch(benchmark::State& state) {
  const auto& catalog = catalogParts();
  for (auto _ : state) parseAndMatch(state, catalog);
}
BENCHMARK(BM_ParseAndMatch)->Unit(benchmark::kMillisecond);

// The same with the lookups built from the loaded parts each time (the copy of the parts is not
// counted).
void BM_CsvAndHashLookupWithBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readAndLookUp(partsByNumber()));
}
BENCHMARK(BM_CsvAndHashLookupWithBuild)->Unit(benchmark::kMillisecond);

void BM_ParseAndMatchWithBuild(benchmark::State& state) {
  const auto& parts = catalogParts().parts();
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = parts;
    state.ResumeTiming();
    parseAndMatch(state, app::MaterialCatalog(std::move(loaded)));
  }
}
BENCHMARK(BM_ParseAndMatchWithBuild)->Unit(benchmark::kMillisecond);

// Where the time goes: each stage alone.
void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(app::MaterialLineParser::parse(takeoff(), "takeoff.csv"));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_MergeOnly(benchmark::State& state) {
  const auto parsed = app::MaterialLineParser::parse(takeoff(), "takeoff.csv");
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = parsed;
    state.ResumeTiming();
    benchmark::DoNotOptimize(app::MaterialLineParser::merge(std::move(lines)));
  }
}
BENCHMARK(BM_MergeOnly)->Unit(benchmark::kMillisecond);

void BM_MatchOnly(benchmark::State& state) {
  const auto parsed = app::MaterialLineParser::parse(takeoff(), "takeoff.csv");
  const auto& catalog = catalogParts();
  for (auto _ : state)
    for (const auto& line : parsed)
      benchmark::DoNotOptimize(app::MaterialInventoryMatcher::match(line, catalog));
}
BENCHMARK(BM_MatchOnly)->Unit(benchmark::kMillisecond);

void BM_CatalogLookupsOnly(benchmark::State& state) {
  const auto& parts = catalogParts().parts();
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = parts;
    state.ResumeTiming();
    const app::MaterialCatalog catalog(std::move(loaded));
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_CatalogLookupsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string why =
      "the noise check, merging and matched parts against a bare reader and one lookup a row";
  return bench::runAndReport({},
                             {bench::forInformation("BM_ParseAndMatch", "BM_CsvAndHashLookup", why),
                              bench::forInformation("BM_ParseAndMatchWithBuild",
                                                    "BM_CsvAndHashLookupWithBuild", why)},
                             5);
}
