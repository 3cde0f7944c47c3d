// The schedules list's first frame with 1,000 schedules, against the same titles as plain text in
// a lazy list: what the cards, their describing lines and the client names cost on top.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/jobs/recurring/recurring_job_editor_screen.h"
#include "app/jobs/recurring/recurring_jobs_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using base::Json;

// The row count for both benchmarks, so the cards and the bare titles are built from lists of the
// same length.
constexpr int kSchedules = 1000;

// Varies the rows by index so that the cards differ: schedule 7 is monthly_weekday, belongs to
// client 7, has month_day 8, 7 visits created and a generated_through date. Even indexes have a
// null date, and every tenth schedule, starting with 0, is inactive.
std::vector<app::JobRecurrence> schedules() {
  std::vector<app::JobRecurrence> all;
  const char* const frequencies[] = {"weekly", "monthly_day", "monthly_weekday", "yearly", "daily"};
  for (int i = 0; i < kSchedules; ++i) {
    all.push_back(app::JobRecurrence::fromJson(
        {{"id", "r" + std::to_string(i)},
         {"client_id", i % 200},
         {"title", "Schedule " + std::to_string(i)},
         {"frequency", frequencies[i % 5]},
         {"weekdays", {1, 4}},
         {"month_day", 1 + i % 31},
         {"starts_on", "2027-03-05"},
         {"visits_created", i % 13},
         {"generated_through", i % 2 ? Json("2027-06-30") : Json(nullptr)},
         {"active", i % 10 != 0}}));
  }
  return all;
}

// Hands over rows made while the clock was stopped, as the titles of the baseline are; the client
// names' rows likewise.
class ReadyRecurrences : public app::RecurrenceService {
 public:
  // The master copy, kept whole for the entire run; next is refilled from it before each timed
  // mount.
  const std::vector<app::JobRecurrence> source = schedules();
  std::vector<app::JobRecurrence> next;
  base::Future<std::vector<app::JobRecurrence>> listForOrganization() override {
    // Moves the rows out, so the timed part pays for no copy of 1,000 schedules. Each call uses
    // next up, which is why it has to be filled again before the screen is mounted anew.
    co_return std::move(next);
  }
};

// Ids 0 to 199 cover every client_id that schedules() produces through i % 200, so each card's
// client has a row: schedule 207 points at client 7, "Client 7 LLC".
Json clientRows() {
  Json rows = Json::array();
  for (int i = 0; i < 200; ++i)
    rows.push_back({{"id", i}, {"company_name", "Client " + std::to_string(i) + " LLC"}});
  return rows;
}

// Both benchmarks mount through this wrapper, so the cost of the app shell and its localizations
// falls on both sides of the ratio.
Widget inApp(Widget home) {
  return App({.localizationsDelegates = app::AppLocalizations::delegates(), .home = std::move(home)});
}

void BM_SchedulesListFirstFrame(benchmark::State& state) {
  ReadyRecurrences service;
  const Json clients = clientRows();
  Json nextClients;
  auto& o = app::RecurringScreenServices::overrides();
  // The overrides hold a pointer to this local service and a reference to nextClients, so they are
  // cleared before the function returns.
  o.recurrence = &service;
  o.clientsById = [&nextClients](std::vector<std::int64_t>) -> base::Future<Json> {
    co_return std::move(nextClients);
  };
  app::AuthService::instance().setOrganizationContext(app::OrganizationContext{.organizationId = "o"});
  // Row 1 is the first active schedule, as row 0 is inactive; the baseline waits for the title of
  // the same row.
  const Finder first = find::byKey(ValueKey("recurring-card-r1"));
  WidgetTester t({.size = {480, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    // Swapping in an empty box takes the previous screen down off the clock, so every iteration
    // times a mount from nothing rather than an update.
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    service.next = service.source;
    nextClients = clients;
    state.ResumeTiming();
    t.pumpWidget(inApp(std::make_shared<app::RecurringJobsScreen>(false)));
    t.pumpUntil([&] { return t.exists(first); }, "the first card");
  }
  // The last schedule's card must not exist even offstage. If it did, the list would have built
  // all 1,000 cards and the time would no longer be that of a first frame.
  if (t.exists(find::byKey(ValueKey("recurring-card-r999")).includingOffstage()))
    state.SkipWithError("the list built cards out of view");
  o = {};
}
BENCHMARK(BM_SchedulesListFirstFrame)->Unit(benchmark::kMillisecond);

void BM_TitlesLazyList(benchmark::State& state) {
  // Declared before the tester and so destroyed after it, which keeps the reference held by the
  // item builder valid while the tree is mounted.
  const auto rows = schedules();
  const Finder first = find::text(rows[1].title);
  WidgetTester t({.size = {480, 900}});
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBox({}));
    t.pumpAndSettle();
    state.ResumeTiming();
    t.pumpWidget(inApp(ListViewBuilder(
        {.itemCount = static_cast<int>(rows.size()),
         .itemBuilder = [&rows](BuildContext&, int i) {
           return Text(rows[static_cast<std::size_t>(i)].title);
         }})));
    t.pumpUntil([&] { return t.exists(first); }, "the first title");
  }
}
BENCHMARK(BM_TitlesLazyList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {bench::forInformation("BM_SchedulesListFirstFrame", "BM_TitlesLazyList",
                             "cards with their describing lines against bare titles")});
}
