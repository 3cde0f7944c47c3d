/*
 * Loads a business report and draws it as a scrolling page of figures, charts and client rankings.
 * The state object picks its data source once, then each load awaits that source and stores either
 * a report or an error text through setState. From those two fields build chooses between the
 * report, a full-page failure and a spinner. reportBody turns a report into a flat list of widgets
 * with the small helpers above it, and holds no state. A test source has to be set before the
 * screen's state is initialised.
 */
#include "app/finance/business_report_screen.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/charts.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

// Fixed accents that do not follow the theme. They are used at full strength for icons and
// figures, and faded with withOpacity for pill backgrounds and the unfilled part of a ring.
const Color kBlue{0xff1e88e5}, kGreen{0xff2e9d57}, kOrange{0xffef8c1a}, kRed{0xffd64545};

// One slot for the whole process, created on first use and returned by reference, so that
// BusinessReportSource::current and setForTesting work on the same value. Empty means the real
// service is used.
std::optional<BusinessReportSource>& testSource() {
  static std::optional<BusinessReportSource> source;
  return source;
}

Widget panel(const WexloomTheme& theme, Widget child, EdgeInsets padding = EdgeInsets::all(16)) {
  return Container({.padding = padding,
                    .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                .border = Border::all(BorderSide{
                                                    .color = theme.alternate(), .width = 1}),
                                                .borderRadius = BorderRadius::circular(12)},
                    .child = std::move(child)});
}

Widget sectionHeader(const WexloomTheme& theme, const std::string& title) {
  return Padding({.padding = EdgeInsets::fromLTRB(0, 20, 0, 10),
                  .child = Text(title, {.style = theme.titleMedium().merge({.fontWeight = 700})})});
}

// The result is an Expanded, so it has to sit directly in a Row or another flex parent; the three
// cards in reportBody share the width equally. The key is on the value text, not on the card, so a
// lookup by key reaches the figure itself.
Widget kpiCard(const WexloomTheme& theme, const std::string& key, const std::string& label,
               const std::string& value, IconData icon, Color accent) {
  return Expanded(
      {.child = panel(theme,
                      Column({.crossAxisAlignment = CrossAxisAlignment::start,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 6,
                              .children = {Icon(icon, {.size = 22, .color = accent}),
                                           Text(value, {.key = ValueKey(key),
                                                        .style = theme.titleLarge().merge(
                                                            {.color = accent, .fontWeight = 700}),
                                                        .maxLines = 1,
                                                        .overflow = TextOverflow::ellipsis}),
                                           Text(label, {.style = theme.bodySmall().merge(
                                                            {.color = theme.secondaryText()})})}}),
                      EdgeInsets::all(14))});
}

// The ring is drawn from fraction while the text in its middle is value as given, so the two can
// differ: a fraction of 1.2 fills the ring completely, yet the text still reads 120%.
Widget circleStat(const WexloomTheme& theme, const std::string& key, const std::string& label,
                  double fraction, const std::string& value, Color accent) {
  // The finite check must come before the clamp, because NaN compares false with both bounds and
  // would pass through std::clamp unchanged. The two segments below then add up to 1, for example
  // 0.75 in the accent and 0.25 in its pale tint.
  const double shown = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
  return Column(
      {.mainAxisSize = MainAxisSize::min,
       .spacing = 8,
       .children = {
           SizedBox(
               {.width = 76,
                .height = 76,
                .child = Stack(
                    {.children = {DonutChart(
                                      {.segments = {{"", shown, accent},
                                                    {"", 1 - shown, accent.withOpacity(0.15)}},
                                       .size = 76,
                                       .thickness = 8,
                                       .showLegend = false}),
                                  PositionedFill(Center(Text(
                                      value, {.key = ValueKey(key),
                                              .style = theme.titleSmall().merge(
                                                  {.color = accent, .fontWeight = 700})})))}})}),
           Text(label, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}});
}

Widget statPill(const WexloomTheme& theme, const std::string& key, IconData icon,
                const std::string& text, Color accent) {
  return Container(
      {.padding = EdgeInsets::symmetric(10, 6),
       .decoration = BoxDecoration{.color = accent.withOpacity(0.12),
                                   .borderRadius = BorderRadius::circular(20)},
       .child = Row({.mainAxisSize = MainAxisSize::min,
                     .spacing = 6,
                     .children = {Icon(icon, {.size = 16, .color = accent}),
                                  Text(text, {.key = ValueKey(key),
                                              .style = theme.bodySmall().merge(
                                                  {.color = accent, .fontWeight = 600})})}})});
}

// Shortens a name for a chart label: "Field Crew" gives "Field", and a name without a space is
// kept whole. A leading space would give an empty label.
std::string firstWord(const std::string& name) {
  const auto space = name.find(' ');
  return space == std::string::npos ? name : name.substr(0, space);
}

// Builds the sections from top to bottom, in the order they appear on the page. The figures, the
// monthly chart and the health section are added even when their values are zero; the technician
// and client sections are left out when their lists are empty.
std::vector<Widget> reportBody(const WexloomTheme& theme, const BusinessReport& r) {
  const InvoiceSummary& s = r.invoiceSummary;
  std::vector<Widget> items;
  // Outstanding is worked out here and not read from the summary: 1000 invoiced, 700 collected and
  // 50 written off leave 250. It is not held at zero, so collecting more than was invoiced shows a
  // negative amount.
  items.push_back(
      Row({.crossAxisAlignment = CrossAxisAlignment::start,
           .spacing = 10,
           .children = {kpiCard(theme, "report-avg-ticket", "Avg ticket", reportMoney(r.avgTicket),
                                Icons::receipt, kBlue),
                        kpiCard(theme, "report-collected", "Total collected",
                                reportMoney(s.totalCollected), Icons::payment, kGreen),
                        kpiCard(theme, "report-outstanding", "Outstanding",
                                reportMoney(s.totalInvoiced - s.totalCollected - s.totalWrittenOff),
                                Icons::account_balance_wallet, kOrange)}}));

  items.push_back(sectionHeader(theme, "Revenue — Last 6 months"));
  std::vector<ValueBar> months;
  // Bars keep the order of monthlyIncome; nothing here sorts the months or limits them to six, so
  // the heading relies on what the report holds.
  for (const auto& m : r.monthlyIncome) months.push_back({m.label(), m.amount});
  items.push_back(panel(theme, ColumnBarChart({.key = ValueKey("report-monthly-chart"),
                                               .bars = std::move(months),
                                               .formatValue = reportMoney,
                                               .color = theme.primary()})));

  items.push_back(sectionHeader(theme, "Invoice Health"));
  // With nothing invoiced both rates are 0 instead of a division by zero. Otherwise 700 collected
  // of 1000 invoiced gives 0.7, and 50 written off gives 0.05.
  const double collection = s.totalInvoiced > 0 ? s.totalCollected / s.totalInvoiced : 0;
  const double writeOff = s.totalInvoiced > 0 ? s.totalWrittenOff / s.totalInvoiced : 0;
  const JobCompletionStats& jobs = r.jobCompletion;
  // The cast makes this a floating-point division; with whole counts, 3 of 4 jobs would otherwise
  // give 0 and not 0.75.
  const double completion = jobs.totalJobs >= 1 ? double(jobs.completedJobs) / jobs.totalJobs : 0;
  // Each rate goes in twice, as a number for the ring and as text for its middle. The write-off
  // text asks for one decimal, so that a small rate such as 0.4% does not show as 0%.
  items.push_back(panel(
      theme, Row({.mainAxisAlignment = MainAxisAlignment::spaceEvenly,
                  .children = {circleStat(theme, "report-collection-rate", "Collection rate",
                                          collection, reportPercent(collection, 0), kGreen),
                               circleStat(theme, "report-write-off-rate", "Write-off rate",
                                          writeOff, reportPercent(writeOff, 1), kOrange),
                               circleStat(theme, "report-completion-rate", "Completion rate",
                                          completion, reportPercent(completion, 0), kBlue)}})));
  // Wrap moves pills that do not fit onto another line, where a Row would overflow on a narrow
  // screen; runSpacing is the gap between those lines.
  items.push_back(Padding(
      {.padding = EdgeInsets::fromLTRB(0, 10, 0, 0),
       .child =
           Wrap({.spacing = 8,
                 .runSpacing = 8,
                 .children = {statPill(theme, "report-paid", Icons::check_circle,
                                       std::to_string(s.paidCount) + " paid", kGreen),
                              statPill(theme, "report-overdue", Icons::warning,
                                       std::to_string(s.overdueCount) + " overdue", kRed),
                              statPill(theme, "report-jobs", Icons::work,
                                       std::to_string(jobs.totalJobs) + " jobs total", kBlue)}})}));

  // The heading and its chart are added under the same check, so an empty list leaves no heading
  // standing alone.
  if (!r.techRevenue.empty()) {
    items.push_back(sectionHeader(theme, "Revenue by Technician"));
    std::vector<ValueBar> techs;
    // Two technicians who share a first word get bars with the same label, though each keeps its
    // own revenue.
    for (const auto& t : r.techRevenue) techs.push_back({firstWord(t.name), t.revenue});
    items.push_back(panel(theme, HorizontalBarChart({.key = ValueKey("report-tech-chart"),
                                                     .bars = std::move(techs),
                                                     .formatValue = reportMoney,
                                                     .color = theme.primary()})));
  }

  if (!r.topClients.empty()) {
    items.push_back(sectionHeader(theme, "Top Clients by Revenue"));
    // The first client sets the scale for the bars, and front is valid because the list was just
    // found not empty. The rows are not sorted here, so both the rank numbers and the scale depend
    // on the list arriving with the highest revenue first.
    const double top = r.topClients.front().revenue;
    std::vector<Widget> rows;
    for (std::size_t i = 0; i < r.topClients.size(); ++i) {
      const ClientRevenue& c = r.topClients[i];
      // With a first client at 800, one at 200 gets a bar of 0.25. The clamp keeps a negative
      // revenue at 0 and a later, larger one at 1; a first revenue of 0 or less leaves the bars
      // empty instead of dividing by it.
      const double share = top > 0 ? std::clamp(c.revenue / top, 0.0, 1.0) : 0;
      // Keys count from 0 while the rank shown counts from 1, so report-client-0 is the row marked
      // 1.
      rows.push_back(Row(
          {.key = ValueKey("report-client-" + std::to_string(i)),
           .spacing = 10,
           .children = {
               SizedBox({.width = 24,
                         .child = Text(std::to_string(i + 1), {.style = theme.bodyMedium().merge(
                                                                   {.color = theme.secondaryText(),
                                                                    .fontWeight = 700})})}),
               Expanded({.child = Column(
                             {.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 4,
                              .children = {Text(c.name, {.style = theme.bodyMedium(),
                                                         .maxLines = 1,
                                                         .overflow = TextOverflow::ellipsis}),
                                           LinearProgressIndicator(
                                               {.key = ValueKey("report-client-bar-" +
                                                                std::to_string(i)),
                                                .value = share,
                                                .color = theme.primary(),
                                                .backgroundColor = theme.alternate(),
                                                .minHeight = 4})}})}),
               Text(reportMoney(c.revenue),
                    {.style = theme.bodyMedium().merge({.fontWeight = 600})})}}));
    }
    items.push_back(panel(theme, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 12,
                                         .children = std::move(rows)})));
  }
  return items;
}

// report_ and error_ are independent: both are set when a refresh fails after an earlier success,
// and neither is set during the first load.
class BusinessReportState : public State<BusinessReportScreen> {
 public:
  void initState() override {
    // Must be set before _load, which calls it. It is kept for the life of the screen, so a later
    // change of the test source does not reach a page already open.
    source_ = BusinessReportSource::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // The report is checked before the error, so a failed refresh keeps the old figures on screen
    // under a banner. The full-page failure appears only when there is no report to show.
    if (report_) {
      std::vector<Widget> items;
      if (error_) items.push_back(failureBanner(theme));
      for (auto& w : reportBody(theme, *report_)) items.push_back(std::move(w));
      // Adds the system inset at the bottom edge to the page's own 32, so the last panel can
      // scroll clear of it.
      const double bottom = MediaQuery::of(context).padding.bottom + 32;
      body =
          SingleChildScrollView({.key = ValueKey("business-report-page"),
                                 .padding = EdgeInsets::fromLTRB(16, 16, 16, bottom),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .children = std::move(items)})});
    } else if (error_) {
      body = BaltruneLoadFailure(
          "Could not load the report.", *error_, [this] { _load(); }, "business-report-retry");
    } else {
      // Reached with neither a report nor an error, which is the state during a first load or a
      // retry after one failed.
      body = Center(CircularProgressIndicator({.key = ValueKey("business-report-loading")}));
    }
    // The refresh button stays active while a load is running, so loads can overlap; the run
    // number in _load settles which one counts.
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "Business Reports",
             .actions = {IconButton({.key = ValueKey("business-report-refresh"),
                                     .onPressed = [this] { _load(); },
                                     .tooltip = "Refresh",
                                     .child = Icon(Icons::refresh)})},
             .leading = IconButton({.key = ValueKey("business-report-back"),
                                    .onPressed =
                                        [this] {
                                          // The router is looked up at the moment of the tap, and
                                          // without one the button does nothing.
                                          if (Router* router = Router::maybeOf(this->context()))
                                            router->safePop();
                                        },
                                    .tooltip = "Back",
                                    .child = Icon(Icons::arrow_back)})}),
        .body = std::move(body),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // A report still shown while a reload failed: the error above it, with Retry.
  Widget failureBanner(const WexloomTheme& theme) {
    // Reads *error_ without a check, so it may be called only while an error is set, as build
    // does. The retry name matches the one given to the full-page failure; build shows one or the
    // other, so they do not meet.
    return Container(
        {.key = ValueKey("business-report-failure"),
         .padding = EdgeInsets::symmetric(12, 8),
         .decoration = BoxDecoration{.color = theme.error().withOpacity(0.1),
                                     .borderRadius = BorderRadius::circular(10)},
         .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
         .child =
             Row({.spacing = 10,
                  .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                               Expanded({.child = Text("Could not refresh the report: " + *error_,
                                                       {.style = theme.bodySmall()})}),
                               TextButton({.key = ValueKey("business-report-retry"),
                                           .onPressed = [this] { _load(); },
                                           .child = Text("Retry")})}})});
  }

  // Callers ignore the returned task, so a failed load is caught here and kept as text for the
  // page to show.
  Task<> _load() {
    // Numbers this load so that it can tell later whether it is still the newest. If run 1 is slow
    // and Refresh starts run 2, run 1 finds runs_ at 2 when it ends and drops its result, whether
    // report or error.
    const int run = ++runs_;
    // Clearing the error with no report brings the spinner back for a retry. With a report on
    // screen the old banner stays until the new load ends.
    if (report_ == std::nullopt) setState([&] { error_.reset(); });
    std::optional<BusinessReport> report;
    std::optional<std::string> failure;
    // The outcome goes into locals first, because the screen may be gone by the time the await
    // resumes; the fields are written only after the check below.
    try {
      report = co_await source_.loadReport();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Only the newest load speaks; leaving the screen drops its result.
    if (!mounted() || run != runs_) co_return;
    setState([&] {
      // On success failure is empty, so this also clears an earlier error. On failure report_ is
      // left alone, which keeps the last good figures.
      error_ = failure;
      if (report) report_ = std::move(report);
    });
  }

  BusinessReportSource source_;
  // The last report loaded with success; it is replaced by a newer one but never cleared.
  std::optional<BusinessReport> report_;
  std::optional<std::string> error_;
  int runs_ = 0;
};

}  // namespace

// Passes through Money to a two-decimal text before the currency formatter sees it. Both charts
// take this function as formatValue, so a change to its signature affects them too.
std::string reportMoney(double amount) {
  return intl::formatCurrency(Money::fromDouble(amount).toString(2), "USD");
}

// Takes a fraction, not a percentage: 0.05 with one decimal becomes 5.0%. Infinity and NaN count
// as 0, but finite values are not clamped, so 1.2 gives 120%.
std::string reportPercent(double fraction, int decimals) {
  return Money::fromDouble(std::isfinite(fraction) ? fraction * 100 : 0).toString(decimals) + "%";
}

// Returns a copy of the test source when one is set. Otherwise the service instance is fetched
// inside the lambda, when a load runs and not when the source is made.
BusinessReportSource BusinessReportSource::current() {
  if (testSource()) return *testSource();
  return {.loadReport = [] { return BusinessReportService::instance().loadReport(); }};
}

// Passing std::nullopt brings the real service back. The value outlasts a single test, so a test
// that sets it has to reset it.
void BusinessReportSource::setForTesting(std::optional<BusinessReportSource> source) {
  testSource() = std::move(source);
}

BusinessReportScreen::BusinessReportScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> BusinessReportScreen::createState() const {
  return std::make_shared<BusinessReportState>();
}

}  // namespace app
