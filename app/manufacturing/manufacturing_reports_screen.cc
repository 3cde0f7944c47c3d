/*
 * Shows material shortages, yield per build order and build counts per status in three tabs, and
 * shares the chosen one as a CSV. The state fills in any source it was not given from the report
 * service, then loads all three lists and swaps them in together, and build draws from those lists
 * alone. Export passes on the same lists without fetching again, so the file agrees with the
 * screen. The loading and exporting flags keep the two jobs from being started twice from the
 * buttons. The order of the tabs is fixed in several places that must agree.
 */
#include "app/manufacturing/manufacturing_reports_screen.h"

#include <cstdio>
#include <exception>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kTune{0xe429};
const IconData kBarChart{0xe26b};
const Color kAmber{0xffb45309};
const Color kBlue{0xff1d4ed8};

// Rounds to one place, so 12.34 becomes "12.3" and 0 becomes "0.0". snprintf never writes past the
// buffer; a number of more than 47 characters would be cut short.
std::string oneDecimal(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Amber is the answer for "draft" and for any status not listed. The match is exact, so the
// spelling must be the stored one, in lower case with underscores.
Color statusColour(const WexloomTheme& theme, const std::string& status) {
  if (status == "planned") return kBlue;
  if (status == "in_progress") return theme.primary();
  if (status == "complete") return theme.success();
  if (status == "cancelled") return theme.secondaryText();
  return kAmber;
}

// A flat card with an accent bar along its left edge, a bold title, an optional subtitle and an optional
// element at the right.
Widget reportCard(const WexloomTheme& theme, Key key, Color accent, std::string title,
                  std::string subtitle, Widget trailing, std::function<void()> onTap = {}) {
  std::vector<Widget> texts{Text(std::move(title), {.style = theme.titleSmall().merge({.fontWeight = 700})})};
  if (!subtitle.empty())
    texts.push_back(Text(std::move(subtitle),
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  std::vector<Widget> row{
      Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                 .spacing = 2,
                                 .children = std::move(texts)})}),
  };
  // An empty widget tests as false, which is how a shortage that is not overdue asks for no chip.
  if (trailing) row.push_back(std::move(trailing));
  // The accent is the card's left edge, as tall as the card.
  Widget body = Container(
      {.padding = EdgeInsets::fromLTRB(12, 10, 12, 10),
       .decoration = BoxDecoration{.border = Border{.left = BorderSide{.color = accent, .width = 4}}},
       .child = Row({.spacing = 12, .children = std::move(row)})});
  // Only a card with an action gets the ink, so the others do not react to a press.
  if (onTap) body = InkWell({.onTap = std::move(onTap), .child = std::move(body)});
  return Card({.key = std::move(key), .elevation = 0, .child = std::move(body)});
}

// A list even for a single sentence, because the refresh indicator around each tab needs something
// scrollable to be pulled.
Widget emptyTab(const WexloomTheme& theme, IconData icon, const std::string& sentence) {
  return ListView({.padding = EdgeInsets::all(32),
                   .children = {Icon(icon, {.size = 48, .color = theme.secondaryText()}),
                                SizedBox({.height = 12}),
                                Text(sentence, {.textAlign = TextAlign::center})}});
}

}  // namespace

// Known statuses have fixed labels; others are split at underscores and each word gets a capital,
// so "on_hold" becomes "On Hold". "in_progress" has to be listed, as the rule would give "In
// Progress". An empty status gives an empty label.
std::string buildStatusLabel(const std::string& status) {
  if (status == "draft") return "Draft";
  if (status == "planned") return "Planned";
  if (status == "in_progress") return "In progress";
  if (status == "complete") return "Complete";
  if (status == "cancelled") return "Cancelled";
  std::string out, piece;
  // Empty pieces are dropped, so leading, trailing or doubled underscores leave no stray spaces:
  // "_a__b" becomes "A B".
  const auto flush = [&] {
    if (piece.empty()) return;
    // Only a to z is changed, which leaves digits and the bytes of non-English letters as they
    // are.
    if (piece[0] >= 'a' && piece[0] <= 'z') piece[0] = static_cast<char>(piece[0] - 'a' + 'A');
    out += (out.empty() ? "" : " ") + piece;
    piece.clear();
  };
  for (const char c : status) {
    if (c == '_')
      flush();
    else
      piece += c;
  }
  // The last word has no underscore after it and would be lost without this call.
  flush();
  return out;
}

class ManufacturingReportsScreenState : public State<ManufacturingReportsScreen> {
 public:
  void initState() override {
    // A copy, so that filling the gaps does not touch the widget. After these lines all three
    // sources can be called without a check.
    sources_ = widget().sources;
    auto& reports = ManufacturingReportService::instance();
    if (!sources_.shortages) sources_.shortages = [&reports] { return reports.shortageAging(); };
    if (!sources_.yields) sources_.yields = [&reports] { return reports.scrapYieldSummary(); };
    if (!sources_.throughput) sources_.throughput = [&reports] { return reports.throughputByStatus(); };
    // The length must match the labels and the tab views in build and the cases in _export.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    // While a switch is under way the controller also notifies; the redraw waits until the index
    // has settled.
    listener_ = tabs_->addListener([this] {
      if (mounted() && !tabs_->indexIsChanging()) setState();
    });
    (void)_load();
  }

  void dispose() override {
    // The listener holds a bare this, so it has to go before the state does.
    tabs_->removeListener(listener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget exportIcon = exporting_ ? Widget(SizedBox({.width = 18,
                                                      .height = 18,
                                                      .child = CircularProgressIndicator({.strokeWidth = 2})}))
                                   : Icon(Icons::share);
    // An empty function leaves a button without an action. Export is off during a load as well as
    // during another export, so it is not started on lists about to be replaced; refresh is off
    // only during a load.
    std::vector<Widget> actions{
        IconButton({.key = ValueKey("mfg-reports-builder"),
                    .onPressed = [&context] { (void)Router::of(context).push("/shop-report-builder"); },
                    .tooltip = "Shop report builder",
                    .child = Icon(kTune)}),
        IconButton({.key = ValueKey("mfg-reports-export"),
                    .onPressed = loading_ || exporting_ ? std::function<void()>()
                                                        : [this] { (void)_export(); },
                    .tooltip = "Export CSV",
                    .child = std::move(exportIcon)}),
        IconButton({.key = ValueKey("mfg-reports-refresh"),
                    .onPressed = loading_ ? std::function<void()>() : [this] { (void)_load(); },
                    .tooltip = "Refresh",
                    .child = Icon(Icons::refresh)}),
    };
    // Only the shortages tab carries a count, which is 0 until the first load is done.
    const std::vector<std::string> labels{
        "Shortages (" + std::to_string(shortages_.size()) + ")", "Yield", "Throughput"};
    std::vector<Tab> tabs;
    for (std::size_t i = 0; i < labels.size(); ++i)
      tabs.push_back(Tab{.child = Center(Text(labels[i], {.key = ValueKey("mfg-reports-tab-" + std::to_string(i))}))});
    // Every load, a refresh too, puts the spinner in place of the tab views. The chosen tab
    // survives because the controller belongs to the state, not to the view.
    Widget body = loading_
                      ? Center(CircularProgressIndicator({.key = ValueKey("mfg-reports-loading")}))
                      : TabBarView({.controller = tabs_,
                                    .children = {refreshable(shortagesTab(theme)),
                                                 refreshable(yieldTab(context, theme)),
                                                 refreshable(throughputTab(theme))}});
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Manufacturing reports",
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context)}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.controller = tabs_, .tabs = std::move(tabs)}),
                                     Expanded({.child = std::move(body)})}}),
    });
  }

 private:
  Widget refreshable(Widget child) {
    // The indicator may call back after the screen has closed, so it holds a weak pointer. Once
    // locked, the strong one keeps the state alive until the load it awaits has finished.
    std::weak_ptr<ManufacturingReportsScreenState> weak = selfAs<ManufacturingReportsScreenState>();
    return RefreshIndicator({.onRefresh = [weak]() -> base::Future<void> {
                               if (auto s = weak.lock(); s && s->mounted()) co_await s->_load().future();
                             },
                             .child = std::move(child)});
  }

  Widget shortagesTab(const WexloomTheme& theme) {
    if (shortages_.empty()) return emptyTab(theme, Icons::inventory_2, "No open material shortages.");
    std::vector<Widget> cards;
    for (std::size_t i = 0; i < shortages_.size(); ++i) {
      const ShortageAgingLine& l = shortages_[i];
      std::string subtitle;
      // Puts the line break in front of each line but the first, so a part without a description
      // does not start with an empty line.
      const auto line = [&](const std::string& text) { subtitle += (subtitle.empty() ? "" : "\n") + text; };
      if (!l.description.empty()) line(l.description);
      line("Short " + oneDecimal(l.shortQty) + " \u00b7 On hand " + oneDecimal(l.onHand));
      if (l.buildOrder) line(*l.buildOrder);
      if (l.orderByDate) line("Order by " + intl::formatDate("yMMMd", *l.orderByDate));
      // A shortage due today has 0 days and one due later may be negative; both stay amber and get
      // no chip. From 1 day on the card turns to the error colour.
      const bool overdue = l.daysOverdue >= 1;
      Widget chip;
      if (overdue)
        chip = Chip({.label = Text(std::to_string(l.daysOverdue) + "d overdue",
                                   {.style = TextStyle{.color = theme.error()}}),
                     .borderColor = theme.error()});
      cards.push_back(reportCard(theme, ValueKey("mfg-shortage-" + std::to_string(i)),
                                 overdue ? theme.error() : kAmber, l.partNumber, subtitle,
                                 std::move(chip)));
    }
    return ListView({.padding = EdgeInsets::all(12), .children = std::move(cards)});
  }

  Widget yieldTab(BuildContext& context, const WexloomTheme& theme) {
    if (yields_.empty()) return emptyTab(theme, Icons::precision_manufacturing, "No build orders yet.");
    std::vector<Widget> cards;
    // The tap comes after build has returned, so it keeps the address of the context, which has to
    // outlive the cards.
    BuildContext* ctx = &context;
    for (const ScrapYieldRow& r : yields_) {
      const Color colour = statusColour(theme, r.status);
      // The test is for a missing value, not for zero: a yield of 0 reads "0.0% yield".
      const std::string yield = r.yieldPct ? oneDecimal(*r.yieldPct) + "% yield" : "No yield yet";
      // Copied for the tap, because r refers into a list that the next load replaces.
      const std::int64_t id = r.id;
      cards.push_back(reportCard(
          theme, ValueKey("mfg-yield-" + std::to_string(id)), colour, r.orderNumber + " \u00b7 " + r.bom,
          "Good " + oneDecimal(r.qtyGood) + " \u00b7 Scrap " + oneDecimal(r.qtyScrap) + " \u00b7 " + yield,
          Chip({.label = Text(buildStatusLabel(r.status), {.style = TextStyle{.color = colour}}),
                .borderColor = colour}),
          [ctx, id] { (void)Router::of(*ctx).push("/build-orders/" + std::to_string(id)); }));
    }
    return ListView({.padding = EdgeInsets::all(12), .children = std::move(cards)});
  }

  Widget throughputTab(const WexloomTheme& theme) {
    if (throughput_.empty()) return emptyTab(theme, kBarChart, "No build orders yet.");
    int total = 0;
    // The heading adds up the rows, so 3 planned and 2 complete give "(5 total)".
    for (const auto& r : throughput_) total += r.count;
    std::vector<Widget> cards{Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
         .child = Text("Build orders by status (" + std::to_string(total) + " total)",
                       {.style = theme.titleMedium()})})};
    // The status is the key of the card, so the source should give one row for each status.
    for (const BuildThroughputRow& r : throughput_)
      cards.push_back(reportCard(theme, ValueKey("mfg-status-" + r.status), statusColour(theme, r.status),
                                 buildStatusLabel(r.status), "",
                                 Text(std::to_string(r.count),
                                      {.style = theme.titleMedium().merge({.fontWeight = 700})})));
    return ListView({.padding = EdgeInsets::all(12), .children = std::move(cards)});
  }

  // The sources are awaited one after another into locals. If the third fails, the results of the
  // first two are dropped and the earlier lists stay whole, so the tabs never mix two loads.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto shortages = co_await sources_.shortages();
      auto yields = co_await sources_.yields();
      auto throughput = co_await sources_.throughput();
      // The screen may have closed during the waits, and setState must not be called on it then.
      if (!mounted()) co_return;
      setState([&] {
        shortages_ = std::move(shortages);
        yields_ = std::move(yields);
        throughput_ = std::move(throughput);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      // Ends the spinner without touching the lists, so a failed refresh brings back what was
      // shown before.
      setState([&] { loading_ = false; });
      notice("Could not load manufacturing reports.", std::chrono::seconds(4));
    }
  }

  Task<> _export() {
    // Checked here as well as at the button, since a second press can arrive before the redraw
    // that disables it.
    if (loading_ || exporting_) co_return;
    setState([&] { exporting_ = true; });
    auto& exports = ManufacturingReportExportService::instance();
    try {
      // The tab is read once, before the wait, so switching tabs during an export does not change
      // what is shared. The default case is the throughput tab, index 2.
      switch (tabs_->index()) {
        case 0: co_await exports.shareShortageAging(shortages_); break;
        case 1: co_await exports.shareScrapYield(yields_); break;
        default: co_await exports.shareThroughput(throughput_); break;
      }
    } catch (...) {
      // The exception can be fetched only inside the handler, so it is turned into text here.
      const std::string failure = base::describeError(std::current_exception());
      if (mounted()) notice("Export failed: " + failure);
    }
    // Reached after success and after failure, so the export button comes back either way.
    if (mounted()) setState([&] { exporting_ = false; });
  }

  // Call only while mounted, as both callers check, because the messenger is found through the
  // context. Without a duration the snack bar keeps its default time.
  void notice(const std::string& text, std::optional<base::Duration> duration = std::nullopt) {
    SnackBarProps props{.content = Text(text)};
    if (duration) props.duration = *duration;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(std::move(props))));
  }

  ManufacturingReportsSources sources_;
  std::shared_ptr<TabController> tabs_;
  base::Listenable::ListenerId listener_ = 0;
  // Starts as true, so the first picture is the spinner and not the sentence for an empty tab.
  bool loading_ = true, exporting_ = false;
  std::vector<ShortageAgingLine> shortages_;
  std::vector<ScrapYieldRow> yields_;
  std::vector<BuildThroughputRow> throughput_;
};

std::shared_ptr<StateBase> ManufacturingReportsScreen::createState() const {
  return std::make_shared<ManufacturingReportsScreenState>();
}

}  // namespace app
