// The lead board over 5,000 quote requests: its first frame, the rows handed over ready so that
// only the building counts, against the same rows as plain text in five lazy columns.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>

#include "app/portal/quote_requests_list_widget.h"
#include "app/services/quotes/quote_portal_service.h"
#include "bench/bench_ratio.h"
#include "bench/pump_until_shown.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using base::Json;
using bench::pumpUntilShown;

constexpr int kRequests = 5'000;
const char* const kStatuses[] = {"new", "reviewing", "quoted", "won", "lost"};

const Json& requests() {
  static const Json all = [] {
    Json out = Json::array();
    for (int i = 0; i < kRequests; ++i) {
      Json row = {{"id", kRequests - i},
                  {"status", kStatuses[i % 5]},
                  {"requester_name", "Requester " + std::to_string(i)},
                  {"company_name", i % 2 ? "Company " + std::to_string(i) : ""},
                  {"project_description", "Washdown frame, stainless, option " + std::to_string(i)},
                  {"machine_quantity", 1 + i % 4},
                  {"created_at", "2026-12-01T10:00:00Z"}};
      if (i % 3 == 0) row["per_unit_amount"] = 1250.5;
      if (i % 4 == 0) row["deal_value"] = 5000;
      out.push_back(std::move(row));
    }
    return out;
  }();
  return all;
}

// What a card shows, as one plain text of the same lines.
std::string plainCard(const Json& row) {
  std::string text = row["requester_name"].get<std::string>();
  for (const char* key : {"company_name", "project_description", "created_at"})
    if (row[key].is_string() && !row[key].get_ref<const std::string&>().empty())
      text += "\n" + row[key].get<std::string>();
  text += "\n" + std::to_string(row["machine_quantity"].get<int>()) + " machines";
  if (row.contains("per_unit_amount")) text += " · $1,250.50 ea";
  if (row.contains("deal_value")) text += "\n$5000";
  return text;
}

class ReadyRows : public app::QuotePortalService {
 public:
  base::Future<std::vector<app::QuoteRequestsRow>> listQuoteRequests() override {
    std::vector<app::QuoteRequestsRow> rows = std::move(ready.front());
    ready.pop_front();
    co_return rows;
  }
  base::Future<std::vector<std::string>> pipelineStages() override {
    co_return std::vector<std::string>{"new", "reviewing", "quoted", "won", "lost"};
  }
  std::deque<std::vector<app::QuoteRequestsRow>> ready;
};

// The same rows as plain text (a card's lines in one text), each in a card-high row, in the
// board's five lazy columns side by side.
void BM_BarePlainRows(benchmark::State& state) {
  WidgetTester t({.size = {1600, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = std::make_shared<Json>(requests());
    // Grouped before the clock runs: the baseline is the drawing alone.
    auto columns = std::make_shared<std::vector<std::vector<const Json*>>>(5);
    for (const Json& row : *rows)
      for (int s = 0; s < 5; ++s)
        if (row["status"].get_ref<const std::string&>() == kStatuses[s])
          (*columns)[s].push_back(&row);
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    std::vector<Widget> lists;
    for (int s = 0; s < 5; ++s) {
      lists.push_back(SizedBox(
          {.width = 280,
           .child = ListViewBuilder({
               .itemCount = static_cast<int>((*columns)[s].size()),
               .itemBuilder =
                   [rows, columns, s](BuildContext&, int i) {
                     const Json& row = *(*columns)[s][static_cast<std::size_t>(i)];
                     // As tall as a card, so as many rows show as cards do.
                     return SizedBox(
                         {.key = ValueKey("bare-" + std::to_string(s) + "-" + std::to_string(i)),
                          .height = 140,
                          .child = Text(plainCard(row))});
                   },
               .itemExtent = 140,
           })}));
    }
    t.pumpWidget(App({.home = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = std::move(lists)})}));
    pumpUntilShown(t, find::byKey(ValueKey("bare-0-0")));
  }
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
}
BENCHMARK(BM_BarePlainRows)->Unit(benchmark::kMillisecond);

void BM_LeadBoardFirstFrame(benchmark::State& state) {
  static ReadyRows service;
  const Finder first = find::byKey(ValueKey("lead-card-" + std::to_string(kRequests)));
  WidgetTester t({.size = {1600, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    // As a read hands them on: every row a view into one parsed page.
    std::vector<app::QuoteRequestsRow> rows;
    for (const supabase::Row& row : supabase::parseRows(requests().dump())) rows.emplace_back(row);
    service.ready.push_back(std::move(rows));
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(App({.home = make<app::QuoteRequestsListWidget>(
                          app::QuoteRequestsListProps{.service = &service})}));
    pumpUntilShown(t, first);
  }
  state.counters["rows"] = static_cast<double>(t.count(find::byKind("ListItem")));
  if (t.exists(find::byKey(ValueKey("lead-card-1"))))
    state.SkipWithError("the board built cards out of view");
}
BENCHMARK(BM_LeadBoardFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({},
                             {bench::forInformation("BM_LeadBoardFirstFrame", "BM_BarePlainRows",
                                                    "request cards against plain text rows")},
                             7);
}
