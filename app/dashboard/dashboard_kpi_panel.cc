/*
 * Draws the key figures as wrapping cards, with a short list of today's jobs below them. The state
 * loads the figures when it is created, and again on a finance refresh event or a press of the
 * refresh button. A finished load stores its result through setState, which rebuilds the panel
 * from data_. While loading_ is set, a spinner replaces the whole panel, earlier figures included.
 */
#include "app/dashboard/dashboard_kpi_panel.h"

#include <vector>

#include "app/services/dashboard/dashboard_data_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/utils/money.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/element.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kMoneyIcon{0xe227};  // attach_money
const IconData kTodayIcon{0xe8df};

// True for a missing text, an empty one and one made of whitespace alone, since the search finds
// no other character in any of them.
bool blank(const std::optional<std::string>& text) {
  return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

// One figure; not tappable.
Widget kpiCard(BuildContext& context, const std::string& label, const std::string& value,
               const IconData& icon, Color colour) {
  const auto& theme = WexloomTheme::of(context);
  // The styles are copies, so the weight and colour set here leave the shared theme as it is.
  TextStyle valueStyle = theme.titleLarge();
  valueStyle.fontWeight = 700;
  TextStyle labelStyle = theme.bodySmall();
  labelStyle.color = theme.secondaryText();
  // The label is also part of the key, as in "kpi-Active Jobs", so rewording a label changes the
  // key that finds the card.
  return Container(
      {.key = ValueKey("kpi-" + label),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = colour.withOpacity(0.1),
                                   .borderRadius = BorderRadius::circular(12)},
       .width = 160,
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::start,
            .mainAxisSize = MainAxisSize::min,
            .children = {Icon(icon, {.size = 24, .color = colour}), SizedBox({.height = 8}),
                         Text(value, {.style = valueStyle, .maxLines = 1}), SizedBox({.height = 2}),
                         Text(label, {.style = labelStyle, .maxLines = 2})}})});
}

// Holds the last loaded figures and the loading flag, and stays registered on the finance bus from
// initState to dispose.
class DashboardKpiPanelState : public State<DashboardKpiPanel> {
 public:
  void initState() override {
    // The callback captures this, so the id is kept for dispose to take it off the bus again.
    financeListener_ = FinanceRefreshBus::instance().addListener([this] { _reload(); });
    // Calls _load and not _reload, because loading_ already starts as true.
    _load();
  }
  void dispose() override {
    // The bus outlives this state; a listener left on it would call _reload on an object that is
    // gone.
    FinanceRefreshBus::instance().removeListener(financeListener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    // The check of data_ also guards the dereference below.
    if (loading_ || !data_) {
      return Padding(
          {.padding = EdgeInsets::all(24),
           .child = Center(CircularProgressIndicator({.key = ValueKey("kpi-loading")}))});
    }
    const DashboardKpiData& d = *data_;
    const auto& theme = WexloomTheme::of(context);
    TextStyle heading = theme.titleMedium();
    heading.fontWeight = 700;

    std::vector<Widget> cards{
        kpiCard(context, "Income This Month", d.incomeThisMonthFormatted(), kMoneyIcon,
                Color(0xff43a047)),
        kpiCard(context, "Outstanding Balance", d.outstandingBalanceFormatted(),
                Icons::account_balance_wallet, Color(0xfffb8c00)),
        kpiCard(context, "Active Jobs", std::to_string(d.activeJobs), Icons::work,
                Color(0xff1e88e5)),
        kpiCard(context, "Today's Jobs", std::to_string(d.todaysJobs), kTodayIcon,
                Color(0xff8e24aa)),
    };
    // Pushed between the fixed cards and the invoices card to keep its place in the order: the
    // panel has six cards with it and five without.
    if (d.showLowStock) {
      cards.push_back(kpiCard(context, "Low Stock Parts", std::to_string(d.lowStockParts),
                              Icons::inventory_2, Color(0xffe53935)));
    }
    cards.push_back(kpiCard(context, "Outstanding Invoices", std::to_string(d.outstandingInvoices),
                            Icons::receipt, Color(0xff00acc1)));

    // The Wrap decides how many cards share a line. With 868 available, five cards take 5 * 160 +
    // 4 * 12 = 848, and a sixth moves to the next line.
    std::vector<Widget> children{
        Row({.children = {Expanded({.child = Text("Live Overview", {.style = heading})}),
                          IconButton({.key = ValueKey("kpi-refresh"),
                                      .onPressed = [this] { _reload(); },
                                      .tooltip = "Refresh",
                                      .child = Icon(Icons::refresh)})}}),
        SizedBox({.height = 8}),
        Wrap({.spacing = 12, .runSpacing = 12, .children = std::move(cards)}),
    };
    // The heading comes with at least one row under it; an empty list leaves out both.
    if (d.showTodaysJobs && !d.todaysJobRows.empty()) {
      TextStyle subheading = theme.titleSmall();
      subheading.fontWeight = 600;
      children.push_back(SizedBox({.height = 16}));
      children.push_back(Text("Today's Jobs", {.style = subheading}));
      // Rows past kMaxJobRows are left out without a note; the card above shows d.todaysJobs,
      // which this limit does not touch.
      const std::size_t shown =
          std::min<std::size_t>(d.todaysJobRows.size(), DashboardKpiPanel::kMaxJobRows);
      for (std::size_t i = 0; i < shown; ++i) {
        const GetJobsCopyRow& row = d.todaysJobRows[i];
        const auto subtitle = DashboardKpiPanel::jobRowSubtitle(row);
        // Keys go by position, starting at "kpi-job-0", so they don't follow a job when the order
        // changes.
        children.push_back(ListTile({.key = ValueKey("kpi-job-" + std::to_string(i)),
                                     .leading = Icon(Icons::build, {.size = 20}),
                                     .title = Text(DashboardKpiPanel::jobRowTitle(row)),
                                     .subtitle = subtitle ? Text(*subtitle) : Widget(),
                                     .dense = true}));
      }
    }
    return Padding({.padding = EdgeInsets::all(16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(children)})});
  }

 private:
  // Sets the flag before loading so that the spinner shows at once; data_ keeps the old figures
  // but they are not drawn meanwhile.
  void _reload() {
    setState([&] { loading_ = true; });
    _load();
  }

  // Loads that overlap are not cancelled: the last to finish is shown.
  Task<> _load() {
    DashboardKpiData data = co_await DashboardDataService::instance().loadKpis();
    // Both fields change in one setState, so a build triggered by it finds the flag cleared and
    // the figures present together.
    setState([&] {
      data_ = std::move(data);
      loading_ = false;
    });
  }

  bool loading_ = true;
  std::optional<DashboardKpiData> data_;
  base::Listenable::ListenerId financeListener_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> DashboardKpiPanel::createState() const {
  return std::make_shared<DashboardKpiPanelState>();
}

// Prefers the display name, then the job id, then the plain word "Job". The chosen text is
// returned as stored, with outer spaces kept.
std::string DashboardKpiPanel::jobRowTitle(const GetJobsCopyRow& row) {
  if (const auto name = row.displayName(); !blank(name)) return *name;
  if (const auto id = row.jobId(); !blank(id)) return *id;
  return "Job";
}

std::optional<std::string> DashboardKpiPanel::jobRowSubtitle(const GetJobsCopyRow& row) {
  const auto hours = row.estimatedHours();
  if (!hours) return std::nullopt;
  // One decimal, an exact half rounded away from zero as the amounts are.
  return "Est: " + Money::fromDouble(*hours).toString(1) + "h";
}

}  // namespace app
