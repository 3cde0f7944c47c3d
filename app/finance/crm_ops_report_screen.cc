/*
 * Shows the CRM report as one scrolling page: lead pipeline, receivables by age, message traffic
 * and technician utilization. The state takes its source once, when it is created, and loads
 * through it on opening, on refresh and on retry. Each load ends in a report or a failure text,
 * and build chooses between page, failure and spinner from those two fields. A report once loaded
 * stays on screen while later loads run or fail. A test has to set its source before the screen is
 * created.
 */
#include "app/finance/crm_ops_report_screen.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kKanban{0xeb7f}, kWallet{0xe850}, kMessage{0xe0c9}, kEngineer{0xea3d};

// Returned by reference so that the setter can write through it. As a local static it is built on
// first use, whatever the order in which other globals are set up.
std::optional<CrmOpsReportSource>& crmTestSource() {
  static std::optional<CrmOpsReportSource> source;
  return source;
}

std::string money(const Money& amount) { return intl::formatCurrency(amount.toString(2), "USD"); }

// Just adds an "s", so it suits regular nouns: 1 gives "1 lead", 0 gives "0 leads".
std::string plural(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

Widget sectionHeading(const WexloomTheme& theme, IconData icon, const std::string& title) {
  return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                  .child = Row({.spacing = 8,
                                .children = {Icon(icon, {.color = theme.primary()}),
                                             Text(title, {.style = theme.titleMedium()})}})});
}

Widget valueRow(const WexloomTheme& theme, const std::string& key, const std::string& caption,
                const std::string& value) {
  return ListTile({.key = ValueKey(key),
                   .title = Text(caption),
                   .trailing = Text(value, {.style = theme.titleSmall()}),
                   .dense = true});
}

Widget note(const WexloomTheme& theme, const std::string& key, const std::string& text) {
  return Padding({.padding = EdgeInsets::symmetric(8, 16),
                  .child = Text(text, {.key = ValueKey(key),
                                       .style = theme.bodyMedium().merge({.color = theme.secondaryText()})})});
}

// Lays out the sections in a fixed order, headings included even when a section has no data. It
// reads nothing but its arguments, so the same report gives the same rows.
std::vector<Widget> reportBody(const WexloomTheme& theme, const CrmOpsReport& r) {
  std::vector<Widget> items;
  items.push_back(sectionHeading(theme, kKanban, "Lead pipeline"));
  if (r.pipeline.empty()) items.push_back(note(theme, "crm-pipeline-empty", "No quote requests yet"));
  // Keys use the position, so two buckets with the same status do not clash.
  for (std::size_t i = 0; i < r.pipeline.size(); ++i) {
    const PipelineBucket& b = r.pipeline[i];
    std::string subtitle = plural(b.count, "lead");
    // Left out when the weighted value is zero or below, so the subtitle is then just the count.
    if (b.weightedValue > Money()) subtitle += " · weighted " + money(b.weightedValue);
    items.push_back(ListTile({.key = ValueKey("crm-pipeline-" + std::to_string(i)),
                              .title = Text(b.status),
                              .subtitle = Text(subtitle),
                              .trailing = Text(money(b.totalValue), {.style = theme.titleMedium()}),
                              .dense = true}));
  }

  items.push_back(sectionHeading(theme, kWallet, "AR aging"));
  // Unlike the pipeline there is no note for an empty list: the heading would stand alone.
  for (std::size_t i = 0; i < r.arAging.size(); ++i) {
    const ArBucket& b = r.arAging[i];
    items.push_back(ListTile({.key = ValueKey("crm-aging-" + std::to_string(i)),
                              .title = Text(b.label),
                              .subtitle = Text(plural(b.count, "invoice")),
                              .trailing = Text(money(b.amount), {.style = theme.titleSmall()}),
                              .dense = true}));
  }

  items.push_back(sectionHeading(theme, kMessage, "SMS & marketing (90 days)"));
  items.push_back(valueRow(theme, "crm-sms-traffic", "SMS outbound / inbound",
                           std::to_string(r.sms.outbound) + " / " + std::to_string(r.sms.inbound)));
  items.push_back(valueRow(theme, "crm-sms-failed", "SMS failed", std::to_string(r.sms.failed)));
  items.push_back(valueRow(theme, "crm-campaigns", "Campaigns sent / failed",
                           std::to_string(r.sms.campaignsSent) + " / " + std::to_string(r.sms.campaignsFailed)));
  if (!r.sms.byMessageType.empty()) {
    items.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 8, 16, 0),
                             .child = Text("By message type", {.style = theme.labelMedium()})}));
    // These rows are keyed by the type itself, so a type must not occur twice in the breakdown.
    for (const auto& [type, count] : r.sms.byMessageType)
      items.push_back(valueRow(theme, "crm-type-" + type, type, std::to_string(count)));
  }

  items.push_back(sectionHeading(theme, kEngineer, "Tech utilization (90 days)"));
  if (r.techUtilization.empty())
    items.push_back(note(theme, "crm-utilization-empty", "No time cards or job sessions yet"));
  // The bar stops at full while the text beside it may go higher: a pct() of 1.3 draws a full bar
  // labelled "130%".
  for (std::size_t i = 0; i < r.techUtilization.size(); ++i) {
    const TechUtilization& tech = r.techUtilization[i];
    items.push_back(ListTile({
        .key = ValueKey("crm-tech-" + std::to_string(i)),
        .title = Text(tech.name),
        .subtitle = Padding({.padding = EdgeInsets::fromLTRB(0, 6, 0, 0),
                             .child = LinearProgressIndicator(
                                 {.key = ValueKey("crm-tech-bar-" + std::to_string(i)),
                                  .value = std::clamp(tech.pct(), 0.0, 1.0),
                                  .minHeight = 4})}),
        .trailing = Text(crmUtilizationText(tech), {.style = theme.titleSmall()}),
        .dense = true,
    }));
  }
  return items;
}

class CrmOpsReportState : public State<CrmOpsReportScreen> {
 public:
  void initState() override {
    // Kept for the life of this state, so changing the test source later does not affect a screen
    // that is already open.
    source_ = CrmOpsReportSource::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // A report takes precedence over an error. With both, the old figures stay under a banner; an
    // error alone fills the page; with neither, the first load is still running.
    if (report_) {
      std::vector<Widget> items;
      if (error_) items.push_back(failureBanner(theme));
      for (auto& w : reportBody(theme, *report_)) items.push_back(std::move(w));
      body = ListView({.key = ValueKey("crm-report-page"),
                       .padding = EdgeInsets::fromLTRB(16, 8, 16, 32),
                       .children = std::move(items)});
    } else if (error_) {
      body = BaltruneLoadFailure("Could not load the report.", *error_, [this] { _load(); },
                                 "crm-report-retry");
    } else {
      body = Center(CircularProgressIndicator({.key = ValueKey("crm-report-loading")}));
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "CRM & collections",
                                  .actions = {IconButton({.key = ValueKey("crm-report-refresh"),
                                                          .onPressed = [this] { _load(); },
                                                          .tooltip = "Refresh",
                                                          .child = Icon(Icons::refresh)})},
                                  .leading = baltruneAppBarBack(context, "/")}),
        .body = std::move(body),
    });
  }

 private:
  // Reads *error_ without a check, so call it only while an error is set. Its retry key is the
  // same as the full-page failure's, which works because build shows one or the other.
  Widget failureBanner(const WexloomTheme& theme) {
    return Container({.key = ValueKey("crm-report-failure"),
                      .padding = EdgeInsets::symmetric(12, 8),
                      .decoration = BoxDecoration{.color = theme.error().withOpacity(0.1),
                                                  .borderRadius = BorderRadius::circular(10)},
                      .margin = EdgeInsets::fromLTRB(0, 8, 0, 4),
                      .child = Row({.spacing = 10,
                                    .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                                                 Expanded({.child = Text("Could not refresh the report: " + *error_,
                                                                         {.style = theme.bodySmall()})}),
                                                 TextButton({.key = ValueKey("crm-report-retry"),
                                                             .onPressed = [this] { _load(); },
                                                             .child = Text("Retry")})}})});
  }

  Task<> _load() {
    // Numbers each load so that a late answer can be told apart. If refresh is pressed twice,
    // loads 2 and 3 run together; when 2 ends it finds runs_ at 3 and is dropped, whether it
    // succeeded or failed.
    const int run = ++runs_;
    // Without a report, clearing the error brings the spinner back during a retry. With one, page
    // and banner stay as they are until the answer comes.
    if (!report_) setState([&] { error_.reset(); });
    std::optional<CrmOpsReport> report;
    std::optional<std::string> failure;
    // The await is inside the try, so a failed load becomes text here and does not escape the
    // coroutine, whose task the callers do not look at.
    try {
      report = co_await source_.loadReport();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Only the newest load speaks.
    if (run != runs_) co_return;
    // Success leaves failure empty, which clears an earlier error. Failure sets the error and
    // leaves the previous report in place.
    setState([&] {
      error_ = failure;
      if (report) report_ = std::move(report);
    });
  }

  CrmOpsReportSource source_;
  std::optional<CrmOpsReport> report_;
  std::optional<std::string> error_;
  int runs_ = 0;
};

}  // namespace

std::string crmUtilizationText(const TechUtilization& tech) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1fh · ", tech.hours);
  // pct() is a fraction, 1.0 being fully used. The text is capped at 200, so 0.8 reads "80%" and
  // 2.5 reads "200%".
  const double percent = std::clamp(tech.pct() * 100, 0.0, 200.0);
  // Money serves here just to round to a whole number; no currency is involved. Twelve hours at
  // 0.8 give "12.0h · 80%".
  return buffer + Money::fromDouble(percent).toString(0) + "%";
}

// Returns a copy of the test source if one is set. Otherwise the service instance is looked up
// when the report is loaded, not when the source is made.
CrmOpsReportSource CrmOpsReportSource::current() {
  if (crmTestSource()) return *crmTestSource();
  return {.loadReport = [] { return CrmOpsReportService::instance().load(); }};
}

// Passing nullopt puts the real service back for screens created afterwards.
void CrmOpsReportSource::setForTesting(std::optional<CrmOpsReportSource> source) {
  crmTestSource() = std::move(source);
}

std::shared_ptr<StateBase> CrmOpsReportScreen::createState() const {
  return std::make_shared<CrmOpsReportState>();
}

}  // namespace app
