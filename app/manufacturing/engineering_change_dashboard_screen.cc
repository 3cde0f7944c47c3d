/*
 * Shows how many change orders and change requests were raised, completed and rejected over a
 * chosen number of months, as cards, a bar chart and a table for copying or export. _load reads
 * one summary from the report service for months_ and stores it in summary_, from which the body
 * and the table are made. Picking another window changes months_ first and then loads again. The
 * percentage, the chart scale and the table come from free functions that need no widget. Month by
 * month, the orders' list leads and the requests are matched to it by position.
 */
#include "app/manufacturing/engineering_change_dashboard_screen.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/charts.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kDateRange{0xe916};
const Color kGreen{0xff16a34a}, kAmber{0xffd97706}, kRed{0xffdc2626};

// The field is a pointer to member, so one function serves raised, completed and rejected. A
// requests list shorter than the orders list reads as 0 past its end. Months are paired by index
// and not by date, so both lists have to start at the same month and run in the same order.
int requestMonthValue(const EngineeringChangeSummary& s, std::size_t i, int ChangeMonth::*field) {
  return i < s.requests.months.size() ? s.requests.months[i].*field : 0;
}

}  // namespace

// Nothing decided gives no value, which also keeps the division away from zero. The 100.0 makes
// the division floating point and lround rounds halves up here: 2 completed and 1 rejected give
// 67, 1 and 7 give 12.5 and so 13.
std::optional<int> decidedPercent(int completed, int rejected) {
  if (completed + rejected <= 0) return std::nullopt;
  return static_cast<int>(std::lround(100.0 * completed / (completed + rejected)));
}

// The largest monthly sum of orders and requests raised. A month with 4 orders and 3 requests
// gives 7, so its bar of 4 reaches four sevenths of a full one. Starting at 1 keeps the scale
// above zero when the window is empty or nothing was raised.
int changeTrendScale(const EngineeringChangeSummary& s) {
  int scale = 1;
  for (std::size_t i = 0; i < s.orders.months.size(); ++i)
    scale = std::max(scale, s.orders.months[i].raised + requestMonthValue(s, i, &ChangeMonth::raised));
  return scale;
}

// A null summary gives a table with a title but no headers or rows, so the export actions have
// something to ask for before the first load is done. The months argument is used for the subtitle
// alone; the number of rows follows the summary.
ReportTable changeDashboardTable(const EngineeringChangeSummary* s, int months) {
  if (!s) return {.title = "Engineering change"};
  ReportTable table{.title = "Engineering change activity",
                    .subtitle = "Last " + std::to_string(months) + " months",
                    .headers = {"Month", "Change orders raised", "Orders completed",
                                "Orders rejected", "Requests raised", "Requests actioned",
                                "Requests rejected"}};
  const auto n = [](int v) { return std::to_string(v); };
  for (std::size_t i = 0; i < s->orders.months.size(); ++i) {
    const ChangeMonth& m = s->orders.months[i];
    // The cells must stay in the order of the headers above. The requests' completed figure goes
    // under "Requests actioned".
    table.rows.push_back({intl::formatDate("MMM yyyy", m.month), n(m.raised), n(m.completed),
                          n(m.rejected), n(requestMonthValue(*s, i, &ChangeMonth::raised)),
                          n(requestMonthValue(*s, i, &ChangeMonth::completed)),
                          n(requestMonthValue(*s, i, &ChangeMonth::rejected))});
  }
  // The totals are the rollups' own fields and are not added up from the rows above.
  table.rows.push_back({"Total", n(s->orders.raised), n(s->orders.completed), n(s->orders.rejected),
                        n(s->requests.raised), n(s->requests.completed), n(s->requests.rejected)});
  return table;
}

// loading_ decides first: while it is set the spinner replaces the body, whatever summary_ holds.
// The app bar is built either way, so the window menu is there during a load and after a failed
// one.
class EngineeringChangeDashboardScreenState : public State<EngineeringChangeDashboardScreen> {
 public:
  // The task can be dropped because _load catches its own failures and shows them in a snack bar.
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions{PopupMenuButton(
        {.key = ValueKey("ecd-window"),
         .itemBuilder =
             [this](BuildContext&) {
               // The items are made inside the builder, so the check mark follows months_ as it is
               // then. The others get an empty box of the icon's width to keep the labels in line.
               std::vector<PopupMenuItem> items;
               for (const int n : {3, 6, 12, 24})
                 items.push_back(
                     {.value = std::to_string(n),
                      .child = Row({.key = ValueKey("ecd-window-" + std::to_string(n)),
                                    .spacing = 8,
                                    .children = {n == months_ ? Widget(Icon(Icons::check, {.size = 18}))
                                                              : Widget(SizedBox({.width = 18})),
                                                 Text("Last " + std::to_string(n) + " months")}})});
               return items;
             },
         .onSelected =
             [this](const std::string& value) {
               // The value is one of the numbers turned into text above, so stoi can read it. It
               // has to be stored before _load, which takes its window from months_. No setState
               // is needed here since _load begins with one.
               months_ = std::stoi(value);
               (void)_load();
             },
         .tooltip = "Window",
         .icon = Icon(kDateRange)})};
    // The closure reads summary_ and months_ when an action calls it, not when the bar is built.
    for (Widget& w : ReportExport::actions(
             context,
             [this] { return changeDashboardTable(summary_ ? &*summary_ : nullptr, months_); },
             widget().share))
      actions.push_back(std::move(w));
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Engineering change",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = _build(context),
    });
  }

 private:
  Widget _build(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("ecd-loading")}));
    // Reached when no load has succeeded yet, such as after a failed first one.
    if (!summary_) return Center(Text("No data.", {.key = ValueKey("ecd-none")}));
    const auto& theme = WexloomTheme::of(context);
    const EngineeringChangeSummary& s = *summary_;
    // The refresh waits for the whole read. A failed read ends it normally too, since _load lets
    // no exception out.
    return RefreshIndicator(
        {.onRefresh = [this]() -> base::Future<void> { co_await _load(); },
         .child = SingleChildScrollView(
             {.padding = EdgeInsets::all(16),
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 12,
                   .children = {
                       Text("Last " + std::to_string(months_) + " months",
                            {.key = ValueKey("ecd-caption"),
                             .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                       _rollupCard(theme, s.orders, "Change orders", "ecd-orders"),
                       _rollupCard(theme, s.requests, "Change requests", "ecd-requests"),
                       _conversionCard(theme, s),
                       Text("By month", {.style = theme.titleMedium()}),
                       _trend(theme, s),
                       Text("Copy takes this as a table you can paste straight into Excel, Word "
                            "or a slide. Export writes a CSV.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                   }})})});
  }

  // Expanded gives the stats in a row equal widths, however long their numbers are.
  Widget _stat(const WexloomTheme& theme, const std::string& label, int value, Color color) {
    return Expanded({.child = Column({.spacing = 2,
                                      .children = {Text(std::to_string(value),
                                                        {.style = theme.headlineSmall().merge(
                                                             {.color = color})}),
                                                   Text(label, {.style = theme.bodySmall(),
                                                                .textAlign = TextAlign::center})}})});
  }

  // Serves orders and requests alike. The key names the card and, with "-note" added, its
  // percentage line.
  Widget _rollupCard(const WexloomTheme& theme, const ChangeRollup& r, const std::string& title,
                     const std::string& key) {
    std::vector<Widget> children{
        Text(title, {.style = theme.titleMedium()}),
        Row({.children = {_stat(theme, "Raised", r.raised, theme.primaryText()),
                          _stat(theme, "Completed", r.completed, kGreen),
                          _stat(theme, "Still open", r.stillOpen, kAmber),
                          _stat(theme, "Rejected", r.rejected, kRed)}}),
    };
    // The line is left out when nothing was decided. With 10 raised, 3 completed, 1 rejected and 6
    // still open it says 75%, not 30%.
    if (const auto p = decidedPercent(r.completed, r.rejected))
      children.push_back(Text(std::to_string(*p) +
                                  "% of the ones that were decided went ahead. Open items are left "
                                  "out of that — counting them as failures would make a busy month "
                                  "look like a bad one.",
                              {.key = ValueKey(key + "-note"), .style = theme.bodySmall()}));
    return Card({.key = ValueKey(key),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 10,
                                                    .children = std::move(children)})})});
  }

  Widget _conversionCard(const WexloomTheme& theme, const EngineeringChangeSummary& s) {
    // With 5 raised and 2 converted the card reads "2 of 5". With none raised the count line gives
    // way to a sentence.
    const int r = s.requests.raised, c = s.convertedRequests;
    const std::string count = r != 0 ? std::to_string(c) + " of " + std::to_string(r) +
                                           " requests became a change order."
                                     : "Nobody on the floor has raised a request in this window.";
    // The harsher note needs at least one request raised and none converted. Without the first
    // condition a window with no requests would also be told that none of them went anywhere.
    const std::string note =
        r >= 1 && c == 0
            ? "None of them went anywhere. That is usually why people stop reporting problems."
            : "A low number here is worth looking at: it is what tells the floor whether raising "
              "one is worth their time.";
    return Card(
        {.key = ValueKey("ecd-conversion"),
         .child = Padding(
             {.padding = EdgeInsets::all(16),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                               .spacing = 6,
                               .children = {Text("What the floor raised", {.style = theme.titleMedium()}),
                                            Text(count, {.key = ValueKey("ecd-conversion-count")}),
                                            Text(note, {.key = ValueKey("ecd-conversion-note"),
                                                        .style = theme.bodySmall()})}})})});
  }

  Widget _trend(const WexloomTheme& theme, const EngineeringChangeSummary& s) {
    std::vector<ValueBar> bars;
    // Bars are drawn for orders alone; requests affect this chart only through the scale.
    for (const auto& m : s.orders.months)
      bars.push_back({intl::formatDate("MMM", m.month), static_cast<double>(m.raised)});
    // Orders and requests together make the scale, so a full bar is only a month of orders alone.
    const double scale = changeTrendScale(s);
    return Card({.key = ValueKey("ecd-trend"),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.spacing = 8,
                                                    .children = {ColumnBarChart({.bars = std::move(bars),
                                                                                 .formatValue = [](double v) {
                                                                                   // The values started as ints, so the cast loses
                                                                                   // nothing, and the label reads 4 where to_string on
                                                                                   // the double would give 4.000000.
                                                                                   return std::to_string(static_cast<int>(v));
                                                                                 },
                                                                                 .bandHeight = 120,
                                                                                 .fullHeight = 80,
                                                                                 .scale = scale,
                                                                                 .labelZero = true,
                                                                                 .color = theme.primary()}),
                                                                 Text("Change orders raised per month",
                                                                      {.style = theme.bodySmall()})}})})});
  }

  // Runs at start, on a new window and on a pull to refresh. It shows the spinner, reads, and then
  // ends in one of two ways: a new summary, or the old state with a message.
  Task<> _load() {
    setState([&] { loading_ = true; });
    const int months = months_;
    try {
      EngineeringChangeSummary summary =
          co_await EngineeringChangeReportService::instance().summary(months);
      // The screen may have been left during the read. Its state must not be touched then, and
      // context() below relies on the same check.
      if (!mounted()) co_return;
      // Both fields change in one setState, so no build sees the spinner gone while the new
      // summary is still missing.
      setState([&] {
        summary_ = std::move(summary);
        loading_ = false;
      });
    } catch (...) {
      const std::string failure = base::describeError(std::current_exception());
      if (!mounted()) co_return;
      // summary_ is left alone, so a failed reload brings back the figures read before it.
      setState([&] { loading_ = false; });
      // Nothing here depends on when the message closes, so its future is not waited for.
      base::unawaited(
          ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(failure)})));
    }
  }

  std::optional<EngineeringChangeSummary> summary_;
  // Starts true so that the first build shows the spinner and not "No data."
  bool loading_ = true;
  // Should stay one of the numbers the menu offers, or no item gets the check mark at first.
  int months_ = 12;
};

std::shared_ptr<StateBase> EngineeringChangeDashboardScreen::createState() const {
  return std::make_shared<EngineeringChangeDashboardScreenState>();
}

}  // namespace app
